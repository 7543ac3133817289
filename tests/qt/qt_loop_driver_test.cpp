#include "qt/qt_loop_driver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <thread>

#include "platform/ui_loop.h"

namespace calvorn::qt {
namespace {

using platform::Millis;
using platform::UiLoop;

// Counts the queued calls (the pumps a wake-up queues) the driver receives.
class QueuedCalls final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::MetaCall ? 1 : 0;
        return false;
    }
};

struct Handler final : platform::MessageHandler {
    std::function<void(platform::MessageId)> on_message;
    platform::LResult HandleMessage(platform::WindowHandle, platform::MessageId message,
                                    platform::WParam, platform::LParam) override {
        on_message(message);
        return 0;
    }
};

// Runs the Qt loop until `done` or five seconds have passed.
void RunUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// A timer callback that sets the next timer, as each light frame does, and a message posted
// by a handler are seen to by the pump that runs them: no queued call per timer. Work queued
// from another thread still wakes the loop.
TEST(QtLoopDriverTest, WorkTheHandlersQueueIsDoneWithoutAQueuedCallForEachTimer) {
    UiLoop loop;
    QtLoopDriver driver(loop);
    QueuedCalls calls;
    QCoreApplication::processEvents();  // the driver's first pump
    driver.installEventFilter(&calls);

    Handler handler;
    int messages = 0;
    handler.on_message = [&messages](platform::MessageId) { ++messages; };
    const platform::WindowHandle window = loop.CreateWindow(&handler);
    int frames = 0;
    std::function<void()> frame = [&] {
        ++frames;
        if (frames == 3) {
            loop.PostMessage(window, 1, 0, 0);
        }
        if (frames < 10) {
            loop.SetTimer(&frame, 1, Millis(1), frame, UiLoop::TimerMode::kOnce);
        }
    };
    loop.SetTimer(&frame, 1, Millis(1), frame, UiLoop::TimerMode::kOnce);
    RunUntil([&] { return frames == 10 && messages == 1; });
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(messages, 1);
    // One call for the first timer, set outside a pump, and one for the posted message.
    EXPECT_EQ(calls.count, 2);

    std::thread([&loop, window] { loop.PostMessage(window, 2, 0, 0); }).join();
    RunUntil([&] { return messages == 2; });
    EXPECT_EQ(messages, 2);
    loop.DestroyWindow(window);
}

// A modal window's event loop, run from a handler inside a pump, must still see timers set
// and messages posted meanwhile.
TEST(QtLoopDriverTest, AnEventLoopNestedInAHandlerStillRunsTheLoopsWork) {
    UiLoop loop;
    QtLoopDriver driver(loop);
    Handler handler;
    bool message_seen = false;
    bool timer_seen = false;
    handler.on_message = [&](platform::MessageId) { message_seen = true; };
    const platform::WindowHandle window = loop.CreateWindow(&handler);
    bool nested_ran = false;
    loop.SetTimer(
        &loop, 1, Millis(1),
        [&] {
            QEventLoop nested;
            QTimer::singleShot(0, [&] {
                loop.SetTimer(
                    &loop, 2, Millis(1),
                    [&] {
                        timer_seen = true;
                        std::thread([&loop, window] { loop.PostMessage(window, 1, 0, 0); }).join();
                    },
                    UiLoop::TimerMode::kOnce);
            });
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (message_seen) {
                    nested.quit();
                }
            });
            poll.start(1);
            QTimer::singleShot(5000, &nested, &QEventLoop::quit);
            nested.exec();
            nested_ran = true;
        },
        UiLoop::TimerMode::kOnce);
    RunUntil([&] { return nested_ran; });
    EXPECT_TRUE(nested_ran);
    EXPECT_TRUE(timer_seen);
    EXPECT_TRUE(message_seen);
    loop.DestroyWindow(window);
}

}  // namespace
}  // namespace calvorn::qt

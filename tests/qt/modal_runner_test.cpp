// The message window shown for real: a native window with its own event loop that ends when
// the user answers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "app/qt_modal_runner.h"
#include "dui/builder.h"
#include "dui/paint_manager.h"
#include "dui/ui_context.h"
#include "platform/ui_loop.h"
#include "shell/msg_wnd.h"

namespace calvorn::app {
namespace {

// The shown message window, or null.
qt::HostWindow* MessageWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* host = dynamic_cast<qt::HostWindow*>(widget);
        if (host != nullptr && host->isVisible() && host->windowTitle() == "msgwnd") {
            return host;
        }
    }
    return nullptr;
}

class ModalRunnerTest : public ::testing::Test {
protected:
    ModalRunnerTest() { context.Resources().LoadIndex("res.xml"); }

    // Runs `user` on the message window once it is on screen.
    void WhenShown(std::function<void(qt::HostWindow&)> user) {
        // The zero-delay timer fires only once an event loop runs, which here is the modal loop
        // that ShowMessage or RunModal enters below, so `user` acts on the window while the caller
        // is still blocked.
        QTimer::singleShot(0, [user = std::move(user)] {
            qt::HostWindow* window = nullptr;
            // Polls up to 200 times at 10 ms, about two seconds in all; qWait keeps processing
            // events meanwhile, so the modal loop can create and show the window.
            for (int i = 0; i < 200 && window == nullptr; ++i) {
                QTest::qWait(10);
                window = MessageWindow();
            }
            ASSERT_NE(window, nullptr) << "no message window";
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            user(*window);
        });
    }

    platform::UiLoop loop;
    // Members are built in declaration order: the context needs `loop`, and the message window
    // needs both `context` and `runner`, so these four fields must keep this order.
    dui::UiContext context{loop, std::filesystem::path(CALVORN_SOURCE_DIR) / "skin"};
    QtModalRunner runner;
    shell::CMsgWnd message{context, runner};
};

TEST_F(ModalRunnerTest, ClickingConfirmAnswersOneAndClosesTheWindow) {
    WhenShown([](qt::HostWindow& window) {
        // Lays the window out first, so that GetPos returns the button's laid-out place rather
        // than a stale one.
        window.Manager().UpdateLayout();
        const dui::Rect rect = window.Manager().FindControl("confirm_btn")->GetPos();
        // The button's centre, e.g. a rect of left 100, right 180, top 200 and bottom 230 gives
        // (140, 215).
        const QPoint centre((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        QTest::mouseMove(&window, centre);
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre);
    });
    shell::MessageRequest request;
    request.text = "KB_Update_Text";
    // Blocks until the window closes; the click made by WhenShown is what answers 1.
    EXPECT_EQ(message.ShowMessage(request), 1);
    EXPECT_EQ(MessageWindow(), nullptr);
}

TEST_F(ModalRunnerTest, ClosingTheWindowOrEscapeAnswersZero) {
    const std::function<void(qt::HostWindow&)> closes[] = {
        [](qt::HostWindow& window) { window.close(); },
        [](qt::HostWindow& window) { QTest::keyClick(&window, Qt::Key_Escape); },
    };
    for (const auto& close : closes) {
        // WhenShown is armed again on each pass, because its single-shot timer fires only once.
        WhenShown(close);
        shell::MessageRequest request;
        request.text = "KB_Update_Text";
        request.buttons = 1;
        EXPECT_EQ(message.ShowMessage(request), 0);
        EXPECT_EQ(MessageWindow(), nullptr);
    }
}

TEST_F(ModalRunnerTest, AWindowThatRefusesToCloseStaysOpen) {
    int asked = 0;
    // At this point the close query has run once and returned false, so close() is refused; Escape
    // then asks the query a second time, which now returns true and closes the window.
    WhenShown([&asked](qt::HostWindow& window) {
        window.close();
        QTest::qWait(20);
        EXPECT_TRUE(window.isVisible()) << "refused";
        EXPECT_EQ(asked, 1);
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    dui::PaintManager window(context);
    window.SetRoot(dui::Builder(window).Build("XML_MSG"));
    // The query returns false on its first call (asked becomes 1) and true on each later call,
    // which is why exactly two calls are expected below.
    runner.SetCloseQuery(window, [&asked] { return ++asked > 1; });
    runner.RunModal(window, "msgwnd");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(MessageWindow(), nullptr);
}

}  // namespace
}  // namespace calvorn::app

/*
 * Checks how UiLoop delivers messages to handlers. A send from another thread blocks until the UI
 * thread dispatches it, while a send on the UI thread calls the handler at once and a post waits
 * for RunUntilIdle. It also covers replacing queued "latest" messages, shutdown, destroyed
 * windows, timers driven through a FakeClock by AdvanceBy, and registered message ids shared
 * across threads. Each fixture creates one window bound to a Recorder, which logs every call and
 * whether it ran on the UI thread.
 */
#include "platform/ui_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace calvorn::platform {
namespace {

struct Recorder : MessageHandler {
    struct Entry {
        MessageId message;
        WParam wparam;
        LParam lparam;
        bool on_ui_thread;
    };
    UiLoop* loop = nullptr;
    std::vector<Entry> entries;
    LResult HandleMessage(WindowHandle, MessageId message, WParam wparam, LParam lparam) override {
        entries.push_back({message, wparam, lparam, loop->IsUiThread()});
        // Returning twice wparam lets a test see the result travel back to the sender: wparam 21
        // gives 42 and wparam 5 gives 10.
        return static_cast<LResult>(wparam) * 2;
    }
};

class UiLoopTest : public ::testing::Test {
protected:
    FakeClock clock;
    UiLoop loop{clock};
    Recorder recorder;
    WindowHandle window = 0;
    void SetUp() override {
        // Must be set before any message arrives, because HandleMessage dereferences loop to ask
        // IsUiThread.
        recorder.loop = &loop;
        window = loop.CreateWindow(&recorder);
    }
};

TEST_F(UiLoopTest, SendFromWorkerIsHandledOnUiThreadBeforeItReturns) {
    std::atomic<LResult> result{-1};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        result = loop.SendMessage(window, 3090, 21, 7);
        returned = true;
    });
    // The worker stays blocked until the UI thread pumps.
    while (loop.DispatchSentMessages() == 0) {
        std::this_thread::yield();
    }
    // The loop only ends after a dispatch handled the worker's message, so the join cannot hang
    // and the worker's send has already returned.
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(result, 42);
    ASSERT_EQ(recorder.entries.size(), 1u);
    EXPECT_EQ(recorder.entries[0].message, 3090u);
    EXPECT_TRUE(recorder.entries[0].on_ui_thread);
}

TEST_F(UiLoopTest, SendOnUiThreadIsDirectAndPostWaitsForThePump) {
    // On the UI thread the handler runs inside SendMessage: wparam 5 comes back as 10 and the
    // entry is recorded before the call returns.
    EXPECT_EQ(loop.SendMessage(window, 1, 5, 0), 10);
    EXPECT_EQ(recorder.entries.size(), 1u);
    EXPECT_TRUE(loop.PostMessage(window, 2, 0, 0));
    EXPECT_EQ(recorder.entries.size(), 1u);
    loop.RunUntilIdle();
    ASSERT_EQ(recorder.entries.size(), 2u);
    EXPECT_EQ(recorder.entries[1].message, 2u);
}

TEST_F(UiLoopTest, LatestMessagesReplaceTheirQueuedEntryInPlace) {
    const WindowHandle other = loop.CreateWindow(&recorder);
    EXPECT_FALSE(loop.ReplaceQueuedMessage(window, 10, 1, 1, 7)) << "nothing queued yet";
    EXPECT_TRUE(loop.PostLatestMessage(window, 10, 1, 1, 7));
    EXPECT_TRUE(loop.PostMessage(window, 2, 0, 0));
    // The expectations treat the last argument as the group: every post on this window with group
    // 7, whether message 10 or 11, lands on the one entry queued first, which stays ahead of
    // message 2.
    for (int i = 2; i <= 1000; ++i) {
        EXPECT_TRUE(loop.PostLatestMessage(window, 10 + i % 2, 0, i, 7));
    }
    EXPECT_TRUE(loop.ReplaceQueuedMessage(window, 12, 9, 1001, 7));
    EXPECT_TRUE(loop.PostLatestMessage(window, 20, 0, 5, 8));  // another group
    EXPECT_TRUE(loop.PostLatestMessage(other, 10, 0, 6, 7));   // another window
    // Window 12345 was never created, so the post is refused.
    EXPECT_FALSE(loop.PostLatestMessage(12345, 10, 0, 6, 7));  // no such window
    loop.RunUntilIdle();
    ASSERT_EQ(recorder.entries.size(), 4u);
    // Expected order is the replaced entry in its first position, then message 2, then group 8,
    // then the other window's entry.
    EXPECT_EQ(recorder.entries[0].message, 12u) << "the latest, where the first was queued";
    EXPECT_EQ(recorder.entries[0].wparam, 9u);
    EXPECT_EQ(recorder.entries[0].lparam, 1001);
    EXPECT_EQ(recorder.entries[1].message, 2u);
    EXPECT_EQ(recorder.entries[2].lparam, 5);
    EXPECT_EQ(recorder.entries[3].lparam, 6);

    // Once handled, the next one queues a new entry.
    EXPECT_TRUE(loop.PostLatestMessage(window, 10, 0, 7, 7));
    loop.RunUntilIdle();
    ASSERT_EQ(recorder.entries.size(), 5u);
    EXPECT_EQ(recorder.entries[4].lparam, 7);
}

// The wake callback runs once the worker's send is queued, so Shutdown happens while the sender is
// blocked. Shutdown releases it with 0 and no handler call, and later sends and posts are refused
// without blocking.
TEST_F(UiLoopTest, ShutdownReleasesBlockedSenderAndRefusesNewMessages) {
    std::atomic<bool> queued{false};
    loop.SetWakeCallback([&] { queued = true; });
    std::atomic<LResult> result{-1};
    std::thread worker([&] { result = loop.SendMessage(window, 1, 5, 0); });
    while (!queued) {
        std::this_thread::yield();
    }
    loop.Shutdown();
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(recorder.entries.empty());
    EXPECT_FALSE(loop.PostMessage(window, 1, 0, 0));
    std::thread late([&] { result = loop.SendMessage(window, 1, 5, 0); });
    late.join();
    EXPECT_EQ(result, 0);
}

TEST_F(UiLoopTest, MessagesToDestroyedWindowAreDropped) {
    loop.PostMessage(window, 1, 0, 0);
    // The message was posted before the destroy, but it is discarded by the pump rather than
    // delivered.
    loop.DestroyWindow(window);
    loop.RunUntilIdle();
    EXPECT_TRUE(recorder.entries.empty());
    EXPECT_FALSE(loop.PostMessage(window, 1, 0, 0));
}

TEST_F(UiLoopTest, OneShotAndRepeatingTimersFireAtFakeClockTimes) {
    const Millis start = clock.Now();
    std::vector<Millis> once, repeat;
    int owner = 0;
    loop.SetTimer(
        &owner, 1, Millis(500), [&] { once.push_back(clock.Now() - start); },
        UiLoop::TimerMode::kOnce);
    loop.SetTimer(&owner, 2, Millis(50), [&] {
        repeat.push_back(clock.Now() - start);
        if (repeat.size() == 3) {
            loop.KillTimer(&owner, 2);
        }
    });
    // Within 1000 ms the one-shot timer fires at 500 and is removed. The repeating timer fires at
    // 50, 100 and 150, and its third call kills it.
    loop.AdvanceBy(Millis(1000));
    EXPECT_EQ(once, std::vector<Millis>{Millis(500)});
    EXPECT_EQ(repeat, (std::vector<Millis>{Millis(50), Millis(100), Millis(150)}));
    EXPECT_FALSE(loop.HasTimer(&owner, 1));
    EXPECT_FALSE(loop.HasTimer(&owner, 2));
    EXPECT_EQ(clock.Now() - start, Millis(1000));
}

TEST_F(UiLoopTest, SettingATimerAgainReArmsIt) {
    int owner = 0;
    int fired = 0;
    loop.SetTimer(&owner, 7, Millis(100), [&] { ++fired; });
    loop.AdvanceBy(Millis(90));
    // Setting the same owner and id again restarts the 100 ms period at 90 ms and replaces the
    // callback. It therefore fires at 190 with the new callback, giving 10 rather than 1 or 11.
    loop.SetTimer(&owner, 7, Millis(100), [&] { fired += 10; });
    loop.AdvanceBy(Millis(90));
    EXPECT_EQ(fired, 0);
    loop.AdvanceBy(Millis(10));
    EXPECT_EQ(fired, 10);
    loop.KillTimers(&owner);
    loop.AdvanceBy(Millis(1000));
    EXPECT_EQ(fired, 10);
}

TEST_F(UiLoopTest, WindowTimerDeliversTimerMessageUntilKilled) {
    loop.SetWindowTimer(window, 1001, Millis(500));
    // With a 500 ms period, 1499 ms gives two firings, at 500 and 1000.
    loop.AdvanceBy(Millis(1499));
    ASSERT_EQ(recorder.entries.size(), 2u);
    EXPECT_EQ(recorder.entries[0].message, kMsgTimer);
    EXPECT_EQ(recorder.entries[0].wparam, 1001u);
    EXPECT_TRUE(loop.KillWindowTimer(window, 1001));
    loop.AdvanceBy(Millis(1000));
    EXPECT_EQ(recorder.entries.size(), 2u);
}

TEST(RegisterWindowMessageTest, SameNameSameIdAcrossThreads) {
    const MessageId id = RegisterWindowMessage("Calvorn");
    MessageId from_thread = 0;
    // The same name registered on another thread must map to the same id.
    std::thread([&] { from_thread = RegisterWindowMessage("Calvorn"); }).join();
    EXPECT_EQ(id, from_thread);
    EXPECT_GE(id, kFirstRegisteredMessage);
    EXPECT_NE(id, RegisterWindowMessage("{4695579F-999A-41d4-9FAF-EFFCE93EBF15}"));
    EXPECT_EQ(RegisteredMessageName(id), "Calvorn");
    EXPECT_EQ(RegisteredMessageName(3090), "");
}

}  // namespace
}  // namespace calvorn::platform

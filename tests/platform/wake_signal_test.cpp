/*
 * Checks that WakeSignal remembers a Notify made before Wait, and that several of them collapse
 * into one that a single Wait consumes. It also checks the handle returned by
 * ManualResetEvent::OnSet: while the handle lives, each Set calls the callback, and linking to an
 * already-set event calls it at once.
 */
#include "platform/wake_signal.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/manual_reset_event.h"

namespace calvorn::platform {
namespace {

TEST(WakeSignalTest, ANotificationBeforeTheWaitIsKeptAndTheWaitClearsIt) {
    WakeSignal signal;
    EXPECT_FALSE(signal.Wait(0));
    signal.Notify();
    signal.Notify();
    EXPECT_TRUE(signal.Wait(0));
    EXPECT_FALSE(signal.Wait(0));
}

TEST(WakeSignalTest, SettingAStopEventWakesASleeperLinkedToIt) {
    ManualResetEvent stop;
    WakeSignal signal;
    const std::shared_ptr<void> link = stop.OnSet([&signal] { signal.Notify(); });
    std::thread sleeper([&signal] { signal.Wait(-1); });
    stop.Set();
    sleeper.join();

    // Linked after the event was set: woken at once.
    WakeSignal late;
    const std::shared_ptr<void> late_link = stop.OnSet([&late] { late.Notify(); });
    EXPECT_TRUE(late.Wait(0));
}

TEST(WakeSignalTest, ADroppedLinkNoLongerWakes) {
    ManualResetEvent stop;
    int wakes = 0;
    std::shared_ptr<void> link = stop.OnSet([&wakes] { ++wakes; });
    link.reset();
    stop.Set();
    EXPECT_EQ(wakes, 0);
    stop.Reset();
    link = stop.OnSet([&wakes] { ++wakes; });
    stop.Set();
    stop.Set();
    // Linking after Reset does not call the callback; each of the two Sets then calls it once, so
    // a repeated Set fires again.
    EXPECT_EQ(wakes, 2);
}

}  // namespace
}  // namespace calvorn::platform

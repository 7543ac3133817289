#pragma once

// A manual-reset event: once set it stays set, releasing every waiter, until Reset(). Worker
// threads poll or wait on one as their stop event. A thread that sleeps on something else
// (a WakeSignal, a file descriptor) asks the event to wake it too with OnSet.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace calvorn::platform {

class ManualResetEvent {
public:
    explicit ManualResetEvent(bool initially_set = false) : set_(initially_set) {}
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    // Sets the event and wakes every waiter. Any thread.
    void Set();
    // Clears the event. Any thread.
    void Reset();
    bool IsSet() const;

    // Waits until the event is set or `timeout_ms` milliseconds have passed; -1 waits forever
    // and 0 only tests. Returns whether the event is set.
    bool Wait(int timeout_ms) const;

    // Calls `wake` whenever the event is set, on the setting thread and under the event's lock
    // (so `wake` must not use the event), and once at once when it is already set. Stays in
    // force while the returned handle lives.
    [[nodiscard]] std::shared_ptr<void> OnSet(std::function<void()> wake) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::vector<std::weak_ptr<std::function<void()>>> wakes_;
    bool set_;
};

}  // namespace calvorn::platform

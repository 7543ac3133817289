#pragma once

// `WakeSignal`: wakes one sleeping thread from another. Notify() before the sleeper waits is
// kept, so a wake-up between the sleeper's last look and its wait is not lost; a wait that
// returns for a notification clears it. Threads that have nothing to do until something
// happens sleep on one instead of waking on a timer to look.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace calvorn::platform {

class WakeSignal {
public:
    // Any thread.
    void Notify() {
        std::lock_guard lock(mutex_);
        notified_ = true;
        changed_.notify_all();
    }

    // Waits until notified or `timeout_ms` milliseconds have passed (negative: no limit).
    // Returns whether it was notified, and clears the notification.
    bool Wait(int timeout_ms) {
        std::unique_lock lock(mutex_);
        if (timeout_ms < 0) {
            changed_.wait(lock, [this] { return notified_; });
        } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                      [this] { return notified_; })) {
            return false;
        }
        notified_ = false;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool notified_ = false;
};

}  // namespace calvorn::platform

/*
 * The event is a flag guarded by one mutex, with a condition variable for Wait and a list of weak
 * references to wake callbacks that Set calls and OnSet adds; a callback lapses once the caller
 * drops the handle OnSet returned.
 */
#include "platform/manual_reset_event.h"

#include <chrono>

namespace calvorn::platform {

void ManualResetEvent::Set() {
    // Notified under the lock: a waiter that sees the event set may destroy it at once.
    std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
    for (const std::weak_ptr<std::function<void()>>& entry : wakes_) {
        // A callback whose handle is gone is skipped here; expired entries are only pruned in
        // OnSet.
        if (const std::shared_ptr<std::function<void()>> wake = entry.lock()) {
            (*wake)();
        }
    }
}

void ManualResetEvent::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool ManualResetEvent::Wait(int timeout_ms) const {
    std::unique_lock lock(mutex_);
    if (timeout_ms < 0) {
        // A negative timeout waits without limit; the predicate makes a spurious wakeup go back to
        // waiting.
        changed_.wait(lock, [this] { return set_; });
        return true;
    }
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return set_; });
}

}  // namespace calvorn::platform

namespace calvorn::platform {

std::shared_ptr<void> ManualResetEvent::OnSet(std::function<void()> wake) const {
    auto handle = std::make_shared<std::function<void()>>(std::move(wake));
    std::lock_guard lock(mutex_);
    // Pruning on each registration keeps the list from growing with dropped handles.
    std::erase_if(wakes_, [](const auto& entry) { return entry.expired(); });
    wakes_.push_back(handle);
    // Called under the lock, like the calls in Set, so the callback must not touch the event.
    if (set_) {
        (*handle)();
    }
    return handle;
}

}  // namespace calvorn::platform

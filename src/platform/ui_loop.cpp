/*
 * Runs one thread's message loop: windows map handles to handlers, sent and posted messages wait
 * in two queues under one mutex, and timers sit in an ordered map keyed by owner or window plus
 * id. Any thread queues work and calls Wake, which rouses Run and the host's wake callback. The UI
 * thread then drains sent messages before posted ones and fires due timers one at a time. A
 * cross-thread sender blocks on its SentCall until Dispatch, DestroyWindow or Shutdown marks it
 * done.
 */
#include "platform/ui_loop.h"

#include <algorithm>
#include <vector>

namespace calvorn::platform {

namespace {

// Process-wide name table shared by all loops; names grows with ids, so names[k] holds the name of
// id kFirstRegisteredMessage + k.
struct MessageRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, MessageId> ids;
    std::vector<std::string> names;  // index = id - kFirstRegisteredMessage
};

MessageRegistry& Registry() {
    static MessageRegistry registry;
    return registry;
}

}  // namespace

MessageId RegisterWindowMessage(std::string_view name) {
    MessageRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    // The candidate id is the current name count past the base; for a known name try_emplace keeps
    // the stored id and the candidate is dropped. Example: with two names registered, a new third
    // name gets 0xC002 and lands in names[2].
    auto [it, inserted] = registry.ids.try_emplace(
        std::string(name), kFirstRegisteredMessage + static_cast<MessageId>(registry.names.size()));
    if (inserted) {
        registry.names.emplace_back(name);
    }
    return it->second;
}

std::string RegisteredMessageName(MessageId id) {
    MessageRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    // The first test keeps the unsigned subtraction from wrapping for ids below the base.
    if (id < kFirstRegisteredMessage || id - kFirstRegisteredMessage >= registry.names.size()) {
        return {};
    }
    return registry.names[id - kFirstRegisteredMessage];
}

// Shared by the blocked sender and its queued Message; done and result are written under mutex_,
// the mutex the sender waits with.
struct UiLoop::SentCall {
    std::condition_variable done_signal;
    bool done = false;
    LResult result = 0;
};

UiLoop::UiLoop(Clock& clock) : clock_(clock), ui_thread_(std::this_thread::get_id()) {}

UiLoop::~UiLoop() {
    Shutdown();
}

WindowHandle UiLoop::CreateWindow(MessageHandler* handler) {
    std::lock_guard lock(mutex_);
    const WindowHandle window = next_window_++;
    windows_.emplace(window, handler);
    return window;
}

void UiLoop::DestroyWindow(WindowHandle window) {
    std::lock_guard lock(mutex_);
    windows_.erase(window);
    auto for_window = [window](const Message& m) { return m.window == window; };
    // Blocked senders to this window are released before their entries go, with result still 0;
    // once the entries are erased, nothing else would set done.
    for (Message& m : sent_) {
        if (m.window == window) {
            m.sent->done = true;
            m.sent->done_signal.notify_all();
        }
    }
    std::erase_if(sent_, for_window);
    std::erase_if(posted_, for_window);
    std::erase_if(timers_, [window](const auto& entry) { return entry.first.window == window; });
}

bool UiLoop::IsWindow(WindowHandle window) const {
    std::lock_guard lock(mutex_);
    return windows_.contains(window);
}

bool UiLoop::PostMessage(WindowHandle window, MessageId message, WParam wparam, LParam lparam) {
    {
        std::lock_guard lock(mutex_);
        if (shut_down_ || !windows_.contains(window)) {
            return false;
        }
        // group stays 0, so ReplaceQueuedLocked never merges a plain post.
        posted_.push_back(Message{window, message, wparam, lparam, nullptr});
    }
    Wake();
    return true;
}

bool UiLoop::ReplaceQueuedLocked(const Message& message) {
    if (message.group == 0) {
        return false;
    }
    // Only posted_ is searched, front first, and the match is rewritten in place, keeping its
    // queue position. Example: posting A then B in group 7 for window 3 leaves one entry, at A's
    // place, carrying B's values.
    for (Message& queued : posted_) {
        if (queued.group == message.group && queued.window == message.window) {
            queued.message = message.message;
            queued.wparam = message.wparam;
            queued.lparam = message.lparam;
            return true;
        }
    }
    return false;
}

bool UiLoop::ReplaceQueuedMessage(WindowHandle window, MessageId message, WParam wparam,
                                  LParam lparam, std::uint32_t group) {
    std::lock_guard lock(mutex_);
    return !shut_down_ &&
           ReplaceQueuedLocked(Message{window, message, wparam, lparam, nullptr, group});
}

bool UiLoop::PostLatestMessage(WindowHandle window, MessageId message, WParam wparam, LParam lparam,
                               std::uint32_t group) {
    {
        std::lock_guard lock(mutex_);
        if (shut_down_ || !windows_.contains(window)) {
            return false;
        }
        Message entry{window, message, wparam, lparam, nullptr, group};
        if (ReplaceQueuedLocked(entry)) {
            return true;
        }
        posted_.push_back(std::move(entry));
    }
    Wake();
    return true;
}

LResult UiLoop::SendMessage(WindowHandle window, MessageId message, WParam wparam, LParam lparam) {
    // Queuing here would deadlock, since only this thread drains the queue, so the handler runs at
    // once, nested in whatever is dispatching.
    if (IsUiThread()) {
        return Dispatch(Message{window, message, wparam, lparam, nullptr});
    }
    auto call = std::make_shared<SentCall>();
    std::unique_lock lock(mutex_);
    if (shut_down_ || !windows_.contains(window)) {
        return 0;
    }
    sent_.push_back(Message{window, message, wparam, lparam, call});
    // The lock is dropped around Wake, which calls the host callback; if the UI thread handles the
    // call before the wait begins, done is already true and the predicate returns at once.
    lock.unlock();
    Wake();
    lock.lock();
    call->done_signal.wait(lock, [&call] { return call->done; });
    return call->result;
}

LResult UiLoop::Dispatch(const Message& message) {
    // The handler is found under the lock but called without it, so it may post, send or destroy
    // windows on this loop; a window gone by now yields 0.
    MessageHandler* handler = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(message.window);
        if (it != windows_.end()) {
            handler = it->second;
        }
    }
    const LResult result = handler != nullptr
                               ? handler->HandleMessage(message.window, message.message,
                                                        message.wparam, message.lparam)
                               : 0;
    if (message.sent) {
        std::lock_guard lock(mutex_);
        message.sent->result = result;
        message.sent->done = true;
        message.sent->done_signal.notify_all();
    }
    return result;
}

void UiLoop::SetTimer(const void* owner, std::uint32_t id, Millis period, TimerCallback callback,
                      TimerMode mode) {
    period = std::max(period, Millis(1));  // a zero period would starve the loop
    {
        std::lock_guard lock(mutex_);
        // Owner timers use window 0, keeping them apart from window timers with the same id. The
        // new generation ranks this timer after timers set earlier that fall due at the same
        // moment.
        timers_[TimerKey{owner, 0, id}] =
            Timer{period, clock_.Now() + period, mode, ++timer_generation_,
                  std::make_shared<TimerCallback>(std::move(callback))};
    }
    Wake();
}

bool UiLoop::KillTimer(const void* owner, std::uint32_t id) {
    std::lock_guard lock(mutex_);
    return timers_.erase(TimerKey{owner, 0, id}) > 0;
}

void UiLoop::KillTimers(const void* owner) {
    std::lock_guard lock(mutex_);
    std::erase_if(timers_, [owner](const auto& entry) {
        // window == 0 limits this to owner timers; window timers go only through KillWindowTimer
        // or DestroyWindow.
        return entry.first.window == 0 && entry.first.owner == owner;
    });
}

bool UiLoop::HasTimer(const void* owner, std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    return timers_.contains(TimerKey{owner, 0, id});
}

void UiLoop::SetWindowTimer(WindowHandle window, std::uint32_t id, Millis period) {
    period = std::max(period, Millis(1));
    {
        std::lock_guard lock(mutex_);
        if (!windows_.contains(window)) {
            return;
        }
        // Timers fire on the UI thread, so this SendMessage calls the window's handler directly.
        auto deliver = [this, window, id] { SendMessage(window, kMsgTimer, id, 0); };
        timers_[TimerKey{nullptr, window, id}] =
            Timer{period, clock_.Now() + period, TimerMode::kRepeat, ++timer_generation_,
                  std::make_shared<TimerCallback>(std::move(deliver))};
    }
    Wake();
}

bool UiLoop::KillWindowTimer(WindowHandle window, std::uint32_t id) {
    std::lock_guard lock(mutex_);
    return timers_.erase(TimerKey{nullptr, window, id}) > 0;
}

bool UiLoop::PopMessage(Message& out, bool sent_only) {
    std::lock_guard lock(mutex_);
    // Sent messages go first, so a blocked sender never waits behind a posted backlog.
    if (!sent_.empty()) {
        out = std::move(sent_.front());
        sent_.pop_front();
        return true;
    }
    if (sent_only || posted_.empty()) {
        return false;
    }
    out = std::move(posted_.front());
    posted_.pop_front();
    return true;
}

bool UiLoop::FireOneDueTimer() {
    // Holding its own shared_ptr keeps the callback alive when it erases or re-sets its own timer,
    // since it runs after the lock is released.
    std::shared_ptr<TimerCallback> callback;
    {
        std::lock_guard lock(mutex_);
        const Millis now = clock_.Now();
        auto due = timers_.end();
        // Picks the earliest timer due at or before now; ties go to the lower generation. Example:
        // now 120, two timers due at 100 with generations 5 and 3: generation 3 fires, and 5 fires
        // on the next call.
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.due <= now &&
                (due == timers_.end() || it->second.due < due->second.due ||
                 (it->second.due == due->second.due &&
                  it->second.generation < due->second.generation))) {
                due = it;
            }
        }
        if (due == timers_.end()) {
            return false;
        }
        callback = due->second.callback;
        if (due->second.mode == TimerMode::kOnce) {
            timers_.erase(due);
        } else {
            // Re-armed from now, not from the missed deadline: a late timer fires once.
            due->second.due = std::max(now, due->second.due) + due->second.period;
            due->second.generation = ++timer_generation_;
        }
    }
    (*callback)();
    return true;
}

int UiLoop::ProcessPending() {
    int handled = 0;
    size_t budget;
    {
        std::lock_guard lock(mutex_);
        // The budget is the queue length on entry, so messages queued by handlers during this pass
        // wait for the next pass instead of keeping this one running.
        budget = sent_.size() + posted_.size();
    }
    Message message;
    while (budget > 0 && PopMessage(message, false)) {
        --budget;
        ++handled;
        Dispatch(message);
    }
    // Each due timer fires at most once per pass; a repeating timer is re-armed into the
    // future before its callback runs, so this loop ends.
    while (FireOneDueTimer()) {
        ++handled;
    }
    return handled;
}

int UiLoop::DispatchSentMessages() {
    int handled = 0;
    Message message;
    while (PopMessage(message, true)) {
        Dispatch(message);
        ++handled;
    }
    return handled;
}

std::optional<Millis> UiLoop::NextTimerDue() const {
    std::lock_guard lock(mutex_);
    std::optional<Millis> next;
    for (const auto& [key, timer] : timers_) {
        if (!next || timer.due < *next) {
            next = timer.due;
        }
    }
    return next;
}

bool UiLoop::HasQueuedMessages() const {
    std::lock_guard lock(mutex_);
    return !sent_.empty() || !posted_.empty();
}

void UiLoop::SetWakeCallback(std::function<void()> wake) {
    std::lock_guard lock(wake_mutex_);
    wake_ = std::move(wake);
}

void UiLoop::Wake() {
    work_.notify_all();
    // The callback runs under wake_mutex_, so once SetWakeCallback(nullptr) has returned no
    // thread is still inside the old callback and its target may be destroyed.
    std::lock_guard lock(wake_mutex_);
    if (wake_) {
        wake_();
    }
}

int UiLoop::Run() {
    while (!QuitRequested()) {
        ProcessPending();
        std::unique_lock lock(mutex_);
        // Work that arrived while ProcessPending ran loops again instead of sleeping. Because this
        // check and the wait share mutex_, a message pushed after the check can only be pushed
        // once the wait has released the lock, so its Wake reaches the sleeper.
        if (quit_ || shut_down_ || !sent_.empty() || !posted_.empty()) {
            continue;
        }
        std::optional<Millis> next;
        for (const auto& [key, timer] : timers_) {
            if (!next || timer.due < *next) {
                next = timer.due;
            }
        }
        if (next) {
            // Example: next due 1500, now 1420: sleeps up to 80 ms; a delay at or below 0 skips
            // the wait so the timer fires on the next pass.
            const Millis delay = *next - clock_.Now();
            if (delay > Millis(0)) {
                work_.wait_for(lock, delay);
            }
        } else {
            work_.wait(lock);
        }
    }
    return ExitCode();
}

void UiLoop::Quit(int exit_code) {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        exit_code_ = exit_code;
    }
    Wake();
}

bool UiLoop::QuitRequested() const {
    std::lock_guard lock(mutex_);
    return quit_ || shut_down_;
}

int UiLoop::ExitCode() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

void UiLoop::Shutdown() {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    for (Message& m : sent_) {
        m.sent->done = true;
        m.sent->done_signal.notify_all();
    }
    sent_.clear();
    posted_.clear();
    timers_.clear();
    work_.notify_all();
}

void UiLoop::RunUntilIdle() {
    // Ends at the first pass that handles nothing; a repeating timer cannot keep it going on a
    // fixed clock, since re-arming moves the timer past now.
    while (ProcessPending() > 0) {
    }
}

void UiLoop::AdvanceBy(Millis by) {
    auto* fake = dynamic_cast<FakeClock*>(&clock_);
    if (fake == nullptr) {
        return;
    }
    const Millis target = fake->Now() + by;
    RunUntilIdle();
    // Steps the fake clock to each deadline inside the target in turn, so timers fire at their own
    // times and re-armed ones fire again if still inside. Example: by 250 from 0 with a 100 ms
    // repeating timer: it fires at 100 and 200, then the clock is set to 250.
    for (std::optional<Millis> next = NextTimerDue(); next && *next <= target;
         next = NextTimerDue()) {
        if (*next > fake->Now()) {
            fake->Set(*next);
        }
        RunUntilIdle();
    }
    fake->Set(target);
    RunUntilIdle();
}

}  // namespace calvorn::platform

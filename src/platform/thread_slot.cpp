/*
 * Runs one worker thread per slot with a shared block of three events that the thread co-owns, so
 * an abandoned thread still finds its events alive. The body waits on the installed event until
 * the slot has stored that block. Stop sets the stop event, runs the release callback once, then
 * waits on the finished event: plainly, or on the pump's UI thread in 1 ms slices that dispatch
 * sent messages. It then joins or detaches the thread, drops its reference to the block and traces
 * the outcome.
 */
#include "platform/thread_slot.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "platform/trace.h"
#include "platform/ui_loop.h"

namespace calvorn::platform {

namespace {

// How long the UI thread waits between two looks at the sent-message queue while it waits
// for a worker to end.
constexpr Millis kPumpSlice{1};

}  // namespace

void NameCurrentThread(const char* name) {
    // At most 15 bytes plus the zero terminator fit Linux's 16-byte thread-name limit, so a long
    // name is cut instead of being refused.
    char kept[16] = {};
    std::copy_n(name, std::min<std::size_t>(std::char_traits<char>::length(name), 15), kept);
    ::pthread_setname_np(::pthread_self(), kept);
}

ThreadSlot::ThreadSlot(StopTexts texts, UiLoop* pump) : texts_(texts), pump_(pump) {}

ThreadSlot::~ThreadSlot() {
    Stop();
}

bool ThreadSlot::Start(Body body, Release release) {
    // A thread still in the slot goes through the full stop protocol before the new one starts.
    Stop();
    auto shared = std::make_shared<Shared>();
    try {
        thread_ = std::thread([shared, body = std::move(body)] {
            // The slot is complete before the body runs, even if the body uses the slot.
            shared->installed.Wait(-1);
            body(shared->stop);
            shared->finished.Set();
        });
    } catch (const std::system_error&) {
        // The slot stays empty after a failed creation, and `release` is not kept.
        return false;
    }
    shared_ = shared;
    release_ = std::move(release);
    // Set only after shared_ and release_ are stored, so the body never runs against a half-filled
    // slot.
    shared->installed.Set();
    return true;
}

void ThreadSlot::SignalStop() {
    if (!shared_) {
        return;
    }
    shared_->stop.Set();
    if (release_) {
        // Moved out and cleared before the call, so a later SignalStop or Stop does not call it
        // again.
        Release release = std::move(release_);
        release_ = nullptr;
        release();
    }
}

StopOutcome ThreadSlot::Stop(Millis timeout) {
    if (!thread_.joinable()) {
        return StopOutcome::kNotRunning;
    }
    SignalStop();
    StopOutcome outcome;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Joining itself would dead-lock; the thread ends on its own once it returns.
        thread_.detach();
        outcome = StopOutcome::kError;
    } else if (WaitForEnd(timeout)) {
        thread_.join();
        outcome = StopOutcome::kEnded;
    } else {
        thread_.detach();
        outcome = StopOutcome::kTimedOut;
    }
    // A detached thread keeps the block alive through its own reference.
    shared_.reset();
    TraceOutcome(outcome);
    return outcome;
}

bool ThreadSlot::WaitForEnd(Millis timeout) {
    const ManualResetEvent& finished = shared_->finished;
    // Without a pump, or off the UI thread, nothing needs dispatching and one plain wait suffices.
    if (pump_ == nullptr || !pump_->IsUiThread()) {
        return finished.Wait(static_cast<int>(timeout.count()));
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pump_->DispatchSentMessages();
        const auto left =
            std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        // Each wait lasts at most 1 ms, and zero once the deadline has passed, so a 1000 ms
        // timeout gives about 1000 rounds, each preceded by a dispatch.
        if (finished.Wait(static_cast<int>(std::clamp(left, Millis(0), kPumpSlice).count()))) {
            return true;
        }
        // Tested after the wait, so a thread that finishes right at the deadline still counts as
        // ended.
        if (left <= Millis(0)) {
            return false;
        }
    }
}

void ThreadSlot::TraceOutcome(StopOutcome outcome) const {
    struct Texts {
        const char* ended;
        const char* timed_out;
        const char* error;
    };
    static constexpr Texts kWorkerTexts{"线程退出：：对象处于激发状态\n",
                                        "线程退出：：对象处于非激发状态，超时\n",
                                        "线程退出：：错误\n"};
    static constexpr Texts kShutdownTexts{"所有对象处于激发状态\n",
                                          "所有对象处于非激发状态，超时\n", "错误\n"};
    // kSilent slots write nothing for any outcome.
    if (texts_ == StopTexts::kSilent) {
        return;
    }
    const Texts& texts = texts_ == StopTexts::kWorker ? kWorkerTexts : kShutdownTexts;
    switch (outcome) {
        case StopOutcome::kEnded:
            Trace(texts.ended);
            break;
        case StopOutcome::kTimedOut:
            Trace(texts.timed_out);
            break;
        case StopOutcome::kError:
            Trace(texts.error);
            break;
        // An empty slot has no trace line in either set.
        case StopOutcome::kNotRunning:
            break;
    }
}

}  // namespace calvorn::platform

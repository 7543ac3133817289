/*
 * Relays the platform input tap's key and button events to the sink while started, registering
 * itself as the tap's sink in Start and dropping that registration in Stop. A key release is
 * parked in held_release_ under a one-shot timer; FlushRelease delivers it, and every later event
 * flushes it first, so the sink sees events in the order they came. Button events are never
 * swallowed.
 */
#include "macro/window_input_source.h"

namespace calvorn::macro {

// Buttons are converted by a plain cast, which holds only while both enums share these values.
static_assert(
    static_cast<int>(platform::TapButton::kLeft) == static_cast<int>(MouseButton::kLeft) &&
    static_cast<int>(platform::TapButton::kRight) == static_cast<int>(MouseButton::kRight) &&
    static_cast<int>(platform::TapButton::kMiddle) == static_cast<int>(MouseButton::kMiddle) &&
    static_cast<int>(platform::TapButton::kBack) == static_cast<int>(MouseButton::kBack) &&
    static_cast<int>(platform::TapButton::kForward) == static_cast<int>(MouseButton::kForward));

namespace {
// Timer identifier for the parked release, kept apart from other timers by the owner pointer
// passed with it.
constexpr std::uint32_t kTimerRelease = 1;
}  // namespace

WindowInputSource::~WindowInputSource() {
    Stop();
}

bool WindowInputSource::Start(IInputSink& sink, bool swallow_keys) {
    // Stopping first drops a parked release and its timer left from an earlier session before the
    // new sink takes over.
    Stop();
    sink_ = &sink;
    swallow_keys_ = swallow_keys;
    platform::SetInputTapSink(this);
    return true;
}

void WindowInputSource::Stop() {
    // The tap is cleared only while it still points here, so a sink registered since then is left
    // alone.
    if (platform::CurrentInputTapSink() == this) {
        platform::SetInputTapSink(nullptr);
    }
    held_release_.reset();
    loop_.KillTimer(this, kTimerRelease);
    sink_ = nullptr;
}

void WindowInputSource::FlushRelease() {
    loop_.KillTimer(this, kTimerRelease);
    if (held_release_ && sink_ != nullptr) {
        // Copied and cleared before delivery, because the sink may call Stop or Flush from inside
        // OnKeyInput and must not see the same release twice.
        const KeyInput release = *held_release_;
        held_release_.reset();
        sink_->OnKeyInput(release);
    }
    held_release_.reset();
}

bool WindowInputSource::OnTapKey(const platform::TapKeyEvent& event) {
    if (sink_ == nullptr) {
        return false;
    }
    const bool swallow = swallow_keys_;
    // Marked repeats and keys without a Linux code are dropped but still swallowed as asked.
    if (event.auto_repeat || event.linux_code == 0) {
        return swallow;
    }
    if (held_release_) {
        if (event.press && held_release_->linux_code == event.linux_code) {
            // The desktop's repeat of a key still held: neither half happened.
            held_release_.reset();
            loop_.KillTimer(this, kTimerRelease);
            return swallow;
        }
        FlushRelease();
        if (sink_ == nullptr) {
            return swallow;  // the release stopped the hook
        }
    }
    // Stamped when seen, so a parked release keeps the time it arrived rather than the time it is
    // flushed.
    KeyInput key{event.linux_code, event.press, loop_.GetClock().Now()};
    // Example: release A then press A within 30 ms cancels both; release A then press B delivers
    // release A first, then press B.
    if (!event.press) {
        held_release_ = key;
        loop_.SetTimer(
            this, kTimerRelease, kRepeatPairWindow, [this] { FlushRelease(); },
            platform::UiLoop::TimerMode::kOnce);
        return swallow;
    }
    sink_->OnKeyInput(key);
    return swallow;
}

bool WindowInputSource::OnTapButton(const platform::TapButtonEvent& event) {
    if (sink_ == nullptr) {
        return false;
    }
    // A button event ends the repeat window, so a parked release goes out ahead of it; the sink
    // may stop the source during that delivery.
    FlushRelease();
    if (sink_ == nullptr) {
        return false;
    }
    ButtonInput input;
    input.button = static_cast<MouseButton>(event.button);
    input.press = event.press;
    input.has_position = true;
    input.x = event.screen_x;
    input.y = event.screen_y;
    sink_->OnButtonInput(input);
    // Always false, so the windows still see every button.
    return false;
}

}  // namespace calvorn::macro

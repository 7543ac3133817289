#include "macro/window_input_source.h"

namespace calvorn::macro {

static_assert(
    static_cast<int>(platform::TapButton::kLeft) == static_cast<int>(MouseButton::kLeft) &&
    static_cast<int>(platform::TapButton::kRight) == static_cast<int>(MouseButton::kRight) &&
    static_cast<int>(platform::TapButton::kMiddle) == static_cast<int>(MouseButton::kMiddle) &&
    static_cast<int>(platform::TapButton::kBack) == static_cast<int>(MouseButton::kBack) &&
    static_cast<int>(platform::TapButton::kForward) == static_cast<int>(MouseButton::kForward));

WindowInputSource::~WindowInputSource() {
    Stop();
}

bool WindowInputSource::Start(IInputSink& sink, bool swallow_keys) {
    sink_ = &sink;
    swallow_keys_ = swallow_keys;
    platform::SetInputTapSink(this);
    return true;
}

void WindowInputSource::Stop() {
    if (platform::CurrentInputTapSink() == this) {
        platform::SetInputTapSink(nullptr);
    }
    sink_ = nullptr;
}

bool WindowInputSource::OnTapKey(const platform::TapKeyEvent& event) {
    if (sink_ == nullptr) {
        return false;
    }
    const bool swallow = swallow_keys_;
    if (!event.auto_repeat && event.linux_code != 0) {
        sink_->OnKeyInput({event.linux_code, event.press});
    }
    return swallow;
}

bool WindowInputSource::OnTapButton(const platform::TapButtonEvent& event) {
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
    return false;
}

}  // namespace calvorn::macro

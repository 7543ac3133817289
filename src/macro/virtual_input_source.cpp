/*
 * Delivers hand-injected key and button events to the sink given to Start, at once and on the
 * caller's thread; while stopped, or after a refused start, nothing is delivered and the injectors
 * return false.
 */
#include "macro/virtual_input_source.h"

namespace calvorn::macro {

bool VirtualInputSource::Start(IInputSink& sink, bool swallow_keys) {
    // Clearing the sink first means a refused start leaves the source stopped even if it was
    // running; only successful starts are counted.
    sink_ = nullptr;
    if (start_fails_) {
        return false;
    }
    ++starts_;
    sink_ = &sink;
    swallow_keys_ = swallow_keys;
    return true;
}

void VirtualInputSource::Stop() {
    sink_ = nullptr;
}

bool VirtualInputSource::Key(std::uint16_t linux_code, bool press) {
    if (sink_ == nullptr) {
        return false;
    }
    sink_->OnKeyInput({linux_code, press, std::nullopt});
    return true;
}

bool VirtualInputSource::Button(MouseButton button, bool press, int x, int y) {
    if (sink_ == nullptr) {
        return false;
    }
    ButtonInput input;
    input.button = button;
    input.press = press;
    input.has_position = true;
    input.x = x;
    input.y = y;
    sink_->OnButtonInput(input);
    return true;
}

}  // namespace calvorn::macro

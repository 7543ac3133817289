#include "macro/device_hook.h"

#include "macro/scan_codes.h"
#include "platform/trace.h"

namespace calvorn::macro {
namespace {

bool IsRecordingMode(int mode) {
    return PlacementForMode(mode).has_value();
}

platform::WParam ButtonMessage(MouseButton button, bool press) {
    switch (button) {
        case MouseButton::kLeft:
            return press ? kLeftDown : kLeftUp;
        case MouseButton::kRight:
            return press ? kRightDown : kRightUp;
        case MouseButton::kMiddle:
            return press ? kMiddleDown : kMiddleUp;
        case MouseButton::kBack:
        case MouseButton::kForward:
            break;
    }
    return press ? kExtraDown : kExtraUp;
}

}  // namespace

CDeviceHook::CDeviceHook(platform::UiLoop& loop, std::unique_ptr<IInputSource> window_source,
                         std::unique_ptr<IInputSource> global_source)
    : loop_(loop),
      window_source_(std::move(window_source)),
      global_source_(std::move(global_source)) {}

CDeviceHook::~CDeviceHook() {
    StopHook();
}

bool CDeviceHook::StartHook(int value, int mode, platform::WindowHandle window, bool own_hook,
                            bool use_library) {
    StopHook();
    if (!own_hook && !use_library) {
        return true;
    }
    // The own hook swallows keys; the mouse side only watches.
    const bool swallow = own_hook;
    fell_back_ = false;
    IInputSource* source = nullptr;
    if (IsRecordingMode(mode) && global_source_ != nullptr) {
        if (global_source_->Start(*this, swallow)) {
            source = global_source_.get();
        } else {
            fell_back_ = true;
            fallback_notice_ = global_source_->Notice();
            platform::TraceFormat("input hook: the %s source did not start, using the window's",
                                  std::string(global_source_->Name()).c_str());
        }
    }
    if (source == nullptr) {
        if (!window_source_->Start(*this, swallow)) {
            fell_back_ = false;
            return false;
        }
        source = window_source_.get();
    }
    active_ = source;
    own_hook_ = own_hook;
    library_ = use_library;
    value_ = value;
    mode_ = mode;
    window_ = window;
    return true;
}

void CDeviceHook::StopHook() {
    // What the source still holds back happened while the hook ran: it is reported first.
    if (active_ != nullptr && !flushing_) {
        flushing_ = true;
        active_->Flush();
        flushing_ = false;
    }
    // Cleared first: a source may deliver nothing more once Stop returns, and a message
    // handler that stops the hook from inside a delivery finds it already idle.
    IInputSource* source = active_;
    active_ = nullptr;
    own_hook_ = false;
    library_ = false;
    fell_back_ = false;
    if (source != nullptr) {
        source->Stop();
    }
}

std::string_view CDeviceHook::Notice() const {
    if (active_ == nullptr) {
        return {};
    }
    return fell_back_ && !fallback_notice_.empty() ? fallback_notice_ : active_->Notice();
}

void CDeviceHook::OnKeyInput(const KeyInput& key) {
    if (!own_hook_) {
        return;
    }
    const platform::MessageId message = RegisteredHookMessages().KeyMessageForMode(mode_);
    const std::optional<std::size_t> row = LinuxKeyRowIndex(key.linux_code);
    if (message == 0 || !row) {
        return;
    }
    KeyHookRecord record;
    record.virtual_key = kScanCodes[*row].virtual_key;
    record.scan_code = kScanCodes[*row].scan_code;
    record.flags = kScanCodes[*row].extended ? kKeyFlagExtended : 0;
    record.time = static_cast<std::uint32_t>(key.seen.value_or(loop_.GetClock().Now()).count());
    loop_.SendMessage(window_, message, key.press ? kKeyDown : kKeyUp,
                      reinterpret_cast<platform::LParam>(&record));
}

void CDeviceHook::OnButtonInput(const ButtonInput& button) {
    if (!library_) {
        return;
    }
    const platform::MessageId message = RegisteredHookMessages().MouseMessageForMode(mode_);
    if (message == 0) {
        return;
    }
    MouseHookRecord record;
    if (button.has_position) {
        record.x = button.x;
        record.y = button.y;
    } else if (cursor_) {
        int x = 0;
        int y = 0;
        cursor_(&x, &y);
        record.x = x;
        record.y = y;
    }
    if (button.button == MouseButton::kBack) {
        record.mouse_data = std::uint32_t{kExtraBack} << 16;
    } else if (button.button == MouseButton::kForward) {
        record.mouse_data = std::uint32_t{kExtraForward} << 16;
    }
    loop_.SendMessage(window_, message, ButtonMessage(button.button, button.press),
                      reinterpret_cast<platform::LParam>(&record));
}

}  // namespace calvorn::macro

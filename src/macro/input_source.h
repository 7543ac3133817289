#pragma once

// Where an input hook's events come from. A source delivers every key press and release and
// every mouse-button press and release it can see to its sink, always on the UI thread, from
// Start until Stop. Sources:
//   - WindowInputSource: the events that reach Calvorn's own windows (no privilege needed;
//     recording happens while Calvorn's window has focus);
//   - EvdevInputSource: every keyboard and mouse of the system, for a user who may already
//     read /dev/input/event*;
//   - VirtualInputSource: events a test injects.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/clock.h"

namespace calvorn::macro {

struct KeyInput {
    std::uint16_t linux_code = 0;  // Linux input key code (KEY_*)
    bool press = false;
    // When the source saw the key, by the UI loop's clock, if it hands the key on later.
    std::optional<platform::Millis> seen;
};

enum class MouseButton : std::uint8_t { kLeft, kRight, kMiddle, kBack, kForward };

struct ButtonInput {
    MouseButton button = MouseButton::kLeft;
    bool press = false;
    // The cursor's screen position, when the source knows it; otherwise the hook asks the
    // host where the cursor is.
    bool has_position = false;
    int x = 0;
    int y = 0;
};

// Language keys of what the user is told while a hook runs.
inline constexpr std::string_view kNoticeWindowFocus = "macro_record_focus_notice";
inline constexpr std::string_view kNoticeNoGlobalInput = "macro_record_global_failed_notice";
inline constexpr std::string_view kNoticeKeysNotHeld = "macro_record_no_uinput_notice";

class IInputSink {
public:
    virtual ~IInputSink() = default;
    virtual void OnKeyInput(const KeyInput& key) = 0;
    virtual void OnButtonInput(const ButtonInput& button) = 0;
};

class IInputSource {
public:
    virtual ~IInputSource() = default;

    // A short name for trace lines and the user notice ("window", "evdev", "virtual").
    virtual std::string_view Name() const = 0;
    // Starts delivering to `sink`. With `swallow_keys`, key events reach no other program
    // while the source runs, except Caps Lock, Num Lock and Scroll Lock, which keep working.
    // False when the source cannot run; nothing is delivered then. Starting a running source
    // restarts it.
    virtual bool Start(IInputSink& sink, bool swallow_keys) = 0;
    // Stops delivering and gives back everything Start took (grabs, devices). Safe to call
    // when stopped and from inside a delivery.
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    // Delivers at once what the source still holds back (a key release it waits to tell from a
    // repeat). Called before Stop, so that nothing the user did is lost.
    virtual void Flush() {}
    // A language key the user should read while the source runs, or after Start failed, why
    // (empty: nothing to say).
    virtual std::string_view Notice() const { return {}; }
};

}  // namespace calvorn::macro

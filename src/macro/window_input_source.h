#pragma once

// The input source that needs no privilege: the key and mouse-button events the windowing
// host hands over through the platform's input tap, that is every event that reaches one of
// Calvorn's own windows. With `swallow_keys` the windows do not see the keys.
//
// A held key is reported once. The desktop repeats a held key either as presses marked as
// repeats (dropped) or, on X11, as release-and-press pairs that the host cannot always mark.
// So a release is held back for kRepeatPairWindow: a press of the same key within it makes
// the pair a repeat and both are dropped; any other event, or the end of the window, lets the
// release through first, with the time it was seen.

#include <cstdint>
#include <optional>

#include "macro/input_source.h"
#include "platform/input_tap.h"
#include "platform/ui_loop.h"

namespace calvorn::macro {

inline constexpr platform::Millis kRepeatPairWindow{30};

class WindowInputSource final : public IInputSource, private platform::InputTapSink {
public:
    explicit WindowInputSource(platform::UiLoop& loop) : loop_(loop) {}
    ~WindowInputSource() override;

    std::string_view Name() const override { return "window"; }
    bool Start(IInputSink& sink, bool swallow_keys) override;
    void Stop() override;
    bool IsRunning() const override { return sink_ != nullptr; }
    void Flush() override { FlushRelease(); }
    std::string_view Notice() const override { return kNoticeWindowFocus; }

private:
    bool OnTapKey(const platform::TapKeyEvent& event) override;
    bool OnTapButton(const platform::TapButtonEvent& event) override;
    void FlushRelease();

    platform::UiLoop& loop_;
    IInputSink* sink_ = nullptr;
    bool swallow_keys_ = false;
    std::optional<KeyInput> held_release_;
};

}  // namespace calvorn::macro

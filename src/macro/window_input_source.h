#pragma once

// The input source that needs no privilege: the key and mouse-button events the windowing
// host hands over through the platform's input tap, that is every event that reaches one of
// Calvorn's own windows. Keys the desktop repeats while one is held are dropped (the hook
// reports a held key once); with `swallow_keys` the windows do not see the keys either.

#include "macro/input_source.h"
#include "platform/input_tap.h"

namespace calvorn::macro {

class WindowInputSource final : public IInputSource, private platform::InputTapSink {
public:
    ~WindowInputSource() override;

    std::string_view Name() const override { return "window"; }
    bool Start(IInputSink& sink, bool swallow_keys) override;
    void Stop() override;
    bool IsRunning() const override { return sink_ != nullptr; }
    std::string_view Notice() const override { return kNoticeWindowFocus; }

private:
    bool OnTapKey(const platform::TapKeyEvent& event) override;
    bool OnTapButton(const platform::TapButtonEvent& event) override;

    IInputSink* sink_ = nullptr;
    bool swallow_keys_ = false;
};

}  // namespace calvorn::macro

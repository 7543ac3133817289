#pragma once

// An input source for tests: events are injected by hand and delivered at once while it
// runs. It remembers whether it was asked to swallow keys and can be told to fail to start.

#include <string>

#include "macro/input_source.h"

namespace calvorn::macro {

class VirtualInputSource final : public IInputSource {
public:
    explicit VirtualInputSource(std::string name = "virtual") : name_(std::move(name)) {}

    std::string_view Name() const override { return name_; }
    bool Start(IInputSink& sink, bool swallow_keys) override;
    void Stop() override;
    bool IsRunning() const override { return sink_ != nullptr; }
    std::string_view Notice() const override { return notice_; }

    // Test controls.
    void SetStartFails(bool fails) { start_fails_ = fails; }
    void SetNotice(std::string notice) { notice_ = std::move(notice); }
    bool SwallowsKeys() const { return sink_ != nullptr && swallow_keys_; }
    int StartCount() const { return starts_; }
    // Deliver one event when running; false (nothing delivered) when stopped.
    bool Key(std::uint16_t linux_code, bool press);
    bool Button(MouseButton button, bool press, int x, int y);

private:
    std::string name_;
    std::string notice_;
    IInputSink* sink_ = nullptr;
    bool swallow_keys_ = false;
    bool start_fails_ = false;
    int starts_ = 0;
};

}  // namespace calvorn::macro

#pragma once

// `CDeviceHook`: the owner of the program's input hook. While it runs in a mode, every key
// event of its input source becomes the mode's key message, and in a recording mode every
// mouse-button event becomes the mode's mouse message, sent synchronously to the target
// window on the UI thread (hook_messages.h has the messages and records).
//
// Modes: kModeSingleKey (1) captures keys for the key-setting panel ("WM_HOOK_KEY_SINGLEKEY_MSG"
// with a KeyHookRecord per press and release); the recording modes 4, 8, 16 and 32 append,
// insert before, insert after or replace the selected action row of the macro panel. Only
// keys with a row in the scan-code table (scan_codes.h) are sent.
//
// Starting always stops whatever ran before, so hooks never stack. StopHook (and the
// destructor) stop the input source, which releases every grab it holds.
//
// Sources: key capture uses the window source (the focused edit is Calvorn's own); recording
// uses the global source when there is one and it starts, otherwise the window source.

#include <functional>
#include <memory>
#include <string_view>

#include "macro/hook_messages.h"
#include "macro/input_source.h"
#include "platform/ui_loop.h"

namespace calvorn::macro {

class CDeviceHook final : private IInputSink {
public:
    // `window_source` must not be null; `global_source` may be.
    CDeviceHook(platform::UiLoop& loop, std::unique_ptr<IInputSource> window_source,
                std::unique_ptr<IInputSource> global_source = nullptr);
    ~CDeviceHook() override;
    CDeviceHook(const CDeviceHook&) = delete;
    CDeviceHook& operator=(const CDeviceHook&) = delete;

    // Stops any running hook, then starts one in `mode` reporting to `window`: `own_hook`
    // turns on the key messages, `use_library` the mouse messages. False, with nothing
    // running, when no input source can start. `value` is stored and not used.
    bool StartHook(int value, int mode, platform::WindowHandle window, bool own_hook,
                   bool use_library);
    void StopHook();

    bool IsActive() const { return own_hook_ || library_; }
    bool IsOwnHookInstalled() const { return own_hook_; }
    bool IsLibraryInstalled() const { return library_; }
    int Mode() const { return mode_; }
    int Value() const { return value_; }
    platform::WindowHandle Window() const { return window_; }
    // The source of the running hook, or null.
    const IInputSource* ActiveSource() const { return active_; }
    // The language key the user should read while the hook runs (which keys it sees, that
    // keys are not held back from other programs, or why global input is not used); empty
    // when there is none.
    std::string_view Notice() const;

    // Where the mouse cursor is on the screen, for button events whose source does not say.
    void SetCursorPosition(std::function<void(int* x, int* y)> cursor) {
        cursor_ = std::move(cursor);
    }

private:
    void OnKeyInput(const KeyInput& key) override;
    void OnButtonInput(const ButtonInput& button) override;

    platform::UiLoop& loop_;
    std::unique_ptr<IInputSource> window_source_;
    std::unique_ptr<IInputSource> global_source_;
    IInputSource* active_ = nullptr;
    // Recording wanted the global source and got the window's; what the global source said.
    bool fell_back_ = false;
    std::string_view fallback_notice_;
    std::function<void(int* x, int* y)> cursor_;
    bool flushing_ = false;
    bool own_hook_ = false;
    bool library_ = false;
    int mode_ = 0;
    int value_ = 0;
    platform::WindowHandle window_ = 0;
};

}  // namespace calvorn::macro

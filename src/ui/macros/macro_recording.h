#pragma once

// `MacroRecording`: the main window's recording controller. It starts a recording into the
// current page's macro panel ("macro_btn_starredio", or a recording command of the action
// menu), runs the input hook in the matching mode while it lasts, turns the hook's messages
// into action rows (macro/macro_recorder.h), and stops it ("macro_btn_stopredio", another
// device chosen, the device gone, the window closed, the program ending), saving the macro.
//
// While a recording runs, the device list, the page's profile panel and its key-setting panel
// are disabled, the panel is in its recording state, and the status line says what the hook
// sees (only Calvorn's own window, or every keyboard). UI thread only.

#include <functional>
#include <map>
#include <string_view>

#include "macro/device_hook.h"
#include "macro/macro_recorder.h"
#include "platform/ui_loop.h"

namespace calvorn::device {
class CTalvexUSBDevice;
}

namespace calvorn::ui {

class CMacroControlUI;

inline constexpr std::uint32_t kTimerScrollToRecorded = 4101;  // 50 ms after a recorded row

struct MacroRecordingHost {
    platform::UiLoop* loop = nullptr;
    macro::CDeviceHook* hook = nullptr;
    // The window the hook reports to (the main window).
    platform::WindowHandle window = 0;
    std::function<device::CTalvexUSBDevice*()> current_page;
    // Enables or disables what may not change during a recording: the device list, and the
    // profile and key-setting panels of `page`.
    std::function<void(device::CTalvexUSBDevice& page, bool enabled)> enable_panels;
    // The status line: a language key, or empty to clear it.
    std::function<void(std::string_view key)> notice;
};

class MacroRecording {
public:
    explicit MacroRecording(MacroRecordingHost host);
    ~MacroRecording();
    MacroRecording(const MacroRecording&) = delete;
    MacroRecording& operator=(const MacroRecording&) = delete;

    // "macro_btn_starredio" (append; timing 2 when "macro_check_time" is selected, else 1) and
    // "macro_btn_stopredio".
    void OnRecorderClick(std::string_view name);
    // "redio_previous_*", "redio_later_*" (before and after the selected row, by recorded,
    // constant or ignored time) and "macro_action_edit" (replace the selected row's key).
    void OnRecordCommand(std::string_view command);

    // Starts recording into the current page's panel with the hook in `hook_mode` (4, 8, 16,
    // 32). False when there is no panel or the hook could not start.
    bool Start(macro::TimingMode timing, int hook_mode);
    // Ends the recording, stops the hook and saves the macro. Nothing when none runs.
    void Stop();
    bool IsRecording() const { return panel_ != nullptr; }
    // The panel being recorded into, or null.
    CMacroControlUI* Panel() const { return panel_; }

    // A hook message of a recording mode: true when it was one (handled or dropped).
    bool HandleHookMessage(platform::MessageId message, platform::WParam wparam,
                           platform::LParam lparam);

private:
    MacroRecordingHost host_;
    CMacroControlUI* panel_ = nullptr;
    device::CTalvexUSBDevice* page_ = nullptr;
    // The recording state of each panel, kept while the program runs (a panel's "has
    // recorded" flag is never cleared); only the panel being recorded into is ever used.
    std::map<const CMacroControlUI*, macro::MacroRecorder> recorders_;
    macro::LastRecordedInputs last_;
};

}  // namespace calvorn::ui

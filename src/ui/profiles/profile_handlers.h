#pragma once

// `ProfileHandlers`: the main window's side of the profile panel. It turns the panel's
// notifications into the panel's operations on the current device page and brings the device
// in line with the selected profile:
// - "device_profile_combo" itemselect: timer 1055 (400 ms, re-armed by each selection, so
//   quick changes apply only the last one), then the switch;
// - "device_add_btn", "device_copy_btn", "device_sub_btn" (delete, then the switch to the
//   profile that takes its place), "device_import_btn" and "device_export_btn" (the desktop's
//   file dialog with "Profile Files(*.json)"), "device_reset_btn" (after "message_text_22"),
//   "device_profile_edit_save_btn" (keyboard pages: rename to the text of
//   "device_profile_name_edit"), "profile_fun_spread_btn" (show or hide the button strip).
// Refusals and failures are told in the message window. A switch pending on the timer is
// carried out before any other operation, so the operations always act on the profile the
// device shows. UI thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dui/event.h"
#include "dui/geometry.h"
#include "platform/clock.h"
#include "platform/ui_loop.h"
#include "ui/profiles/device_profile_ui.h"

namespace calvorn::device {
class CTalvexUSBDevice;
}

namespace calvorn::ui {

inline constexpr std::uint32_t kProfileApplyTimer = 1055;
inline constexpr platform::Millis kProfileApplyDelay{400};
inline constexpr std::string_view kProfileFileFilter = "Profile Files(*.json)";

// What the handlers need from the main window.
struct ProfileHost {
    // The device page shown now; null while none is.
    std::function<device::CTalvexUSBDevice*()> current_page;
    // The screen size handed to WriteParameters.
    std::function<dui::Size()> screen_size;
    // Asks the question `key` with OK and Cancel; true when confirmed.
    std::function<bool(std::string_view key)> confirm;
    // Tells the user `key` with one button.
    std::function<void(std::string_view key)> tell;
    // Tells the user the result of a macro upload as the profile apply does (0: nothing).
    std::function<void(int result)> report_macro_upload;
    // The desktop's file dialog with kProfileFileFilter: open (`save` false) or save, the
    // latter offering `suggested_name`. Nothing when cancelled or there is no dialog.
    std::function<std::optional<std::filesystem::path>(bool save,
                                                       const std::string& suggested_name)>
        choose_file;
};

class ProfileHandlers {
public:
    // `loop` runs timer 1055 and must outlive the handlers.
    ProfileHandlers(ProfileHost host, platform::UiLoop& loop);
    ~ProfileHandlers();
    ProfileHandlers(const ProfileHandlers&) = delete;
    ProfileHandlers& operator=(const ProfileHandlers&) = delete;

    // Handles a notification of the profile panel; false when it is not one.
    bool HandleNotify(const dui::Notify& notify);

    // Switches the current page to its panel's selected profile: the panel stores the
    // selection, the device takes the profile's identifier, loads it, checks its macro keys,
    // shows it on the page, and writes settings page, macros and key table, in this order.
    void SwitchToSelected();
    // Whether a selection waits on timer 1055.
    bool SwitchPending() const { return switch_pending_; }

private:
    void OnClick(device::CTalvexUSBDevice& page, CDeviceProfileUI& panel, std::string_view name);
    void OnImport(CDeviceProfileUI& panel);
    void OnExport(CDeviceProfileUI& panel);
    void OnReset(device::CTalvexUSBDevice& page, CDeviceProfileUI& panel);
    void OnRename(device::CTalvexUSBDevice& page, CDeviceProfileUI& panel);
    // Writes the loaded profile to the device: settings page, macros, key table.
    void WriteToDevice(device::CTalvexUSBDevice& page);
    // Tells the user what went wrong with an operation; nothing for kDone and kNothing.
    void TellResult(ProfileResult result, std::string_view write_failed_key);
    void Tell(std::string_view key);
    // Carries out a switch still waiting on the timer.
    void FlushPendingSwitch();

    ProfileHost host_;
    platform::UiLoop& loop_;
    bool switch_pending_ = false;
};

}  // namespace calvorn::ui

/*
 * Routes the profile panel's notifications to the panel on the host's current device page and
 * applies the results to the device. A selection change is debounced through a one-shot timer,
 * tracked by switch_pending_. Once it fires, SwitchToSelected loads, validates, applies and writes
 * the chosen profile. Button clicks run panel operations and report outcomes to the host as
 * language keys. A pending switch is applied before any click except the menu toggle, so
 * operations act on the profile the device already holds.
 */
#include "ui/profiles/profile_handlers.h"

#include "device/keyboard_device.h"
#include "device/usb_device.h"
#include "dui/attributes.h"
#include "dui/control.h"
#include "platform/trace.h"

namespace calvorn::ui {
namespace {

// Compared with the page's Kind() in OnReset and OnRename.
constexpr int kKindKeyboard = 1;
constexpr int kKindMouse = 2;

// Language keys of the panel's messages.
constexpr std::string_view kResetQuestion = "message_text_22";
constexpr std::string_view kNameTaken = "message_text_5";
constexpr std::string_view kNameBlank = "message_text_25";
constexpr std::string_view kLimitReached = "profile_limit_reached";
constexpr std::string_view kImportTooLarge = "profile_import_too_large";
constexpr std::string_view kImportNotAProfile = "profile_import_not_profile";
constexpr std::string_view kListNotSaved = "profile_not_saved";
constexpr std::string_view kExportFailed = "profile_export_failed";

// Control names match without regard to letter case.
bool Named(std::string_view name, std::string_view expected) {
    return dui::EqualsNoCase(name, expected);
}

// The device takes the identifier of its current profile.
void GiveProfile(device::CTalvexUSBDevice& page, const std::string& identifier) {
    // Only keyboard pages take the identifier here; other pages receive none from this path.
    if (auto* keyboard = dynamic_cast<device::CTalvexKeyboardDevice*>(&page)) {
        keyboard->SetProfileIdentifier(identifier);
    }
}

}  // namespace

ProfileHandlers::ProfileHandlers(ProfileHost host, platform::UiLoop& loop)
    : host_(std::move(host)), loop_(loop) {}

ProfileHandlers::~ProfileHandlers() {
    // Kills this object's timers so the pending-switch callback, which captures this, cannot run
    // after destruction.
    loop_.KillTimers(this);
}

bool ProfileHandlers::HandleNotify(const dui::Notify& notify) {
    if (notify.sender == nullptr) {
        return false;
    }
    const std::string name = notify.sender->GetName();
    const bool selection = notify.type == "itemselect" && Named(name, kProfileComboName);
    const bool click =
        notify.type == "click" &&
        (Named(name, "device_add_btn") || Named(name, "device_sub_btn") ||
         Named(name, "device_copy_btn") || Named(name, "device_import_btn") ||
         Named(name, "device_export_btn") || Named(name, "device_reset_btn") ||
         Named(name, "device_profile_edit_save_btn") || Named(name, "profile_fun_spread_btn"));
    // Other notifications return false and are left to the caller.
    if (!selection && !click) {
        return false;
    }
    device::CTalvexUSBDevice* page = host_.current_page ? host_.current_page() : nullptr;
    CDeviceProfileUI* panel = page != nullptr ? CDeviceProfileUI::Of(*page) : nullptr;
    // A handled name with no panel on the current page still counts as handled, with no action.
    if (panel == nullptr) {
        return true;
    }
    if (selection) {
        // Each selection re-arms the timer: only the last of quick changes is applied.
        switch_pending_ = true;
        loop_.SetTimer(
            this, kProfileApplyTimer, kProfileApplyDelay,
            [this] {
                // The flag is cleared before applying, so FlushPendingSwitch cannot apply the same
                // selection again.
                switch_pending_ = false;
                SwitchToSelected();
            },
            platform::UiLoop::TimerMode::kOnce);
        return true;
    }
    // If row 2 is picked and delete is clicked within kProfileApplyDelay, the device first
    // switches to row 2, then the delete runs.
    if (!Named(name, "profile_fun_spread_btn")) {
        FlushPendingSwitch();
    }
    OnClick(*page, *panel, name);
    return true;
}

void ProfileHandlers::FlushPendingSwitch() {
    if (switch_pending_) {
        // The timer is killed before switching so the selection is applied once.
        loop_.KillTimer(this, kProfileApplyTimer);
        switch_pending_ = false;
        SwitchToSelected();
    }
}

void ProfileHandlers::OnClick(device::CTalvexUSBDevice& page, CDeviceProfileUI& panel,
                              std::string_view name) {
    if (Named(name, "device_add_btn")) {
        // Add, copy and import report a failed write with the list message.
        TellResult(panel.AddProfile(), kListNotSaved);
    } else if (Named(name, "device_copy_btn")) {
        TellResult(panel.CopyProfile(), kListNotSaved);
    } else if (Named(name, "device_sub_btn")) {
        const ProfileResult result = panel.DeleteProfile();
        TellResult(result, kListNotSaved);
        if (result == ProfileResult::kDone) {
            // The device showed the deleted profile: it takes the one now selected at once,
            // before any save could bring the deleted file back.
            SwitchToSelected();
        }
    } else if (Named(name, "device_import_btn")) {
        OnImport(panel);
    } else if (Named(name, "device_export_btn")) {
        OnExport(panel);
    } else if (Named(name, "device_reset_btn")) {
        OnReset(page, panel);
    } else if (Named(name, "device_profile_edit_save_btn")) {
        OnRename(page, panel);
    } else if (Named(name, "profile_fun_spread_btn")) {
        panel.ShowProfileMenu(!panel.IsProfileMenuVisible());
    }
}

void ProfileHandlers::OnImport(CDeviceProfileUI& panel) {
    // Nothing happens without a selection or a file chooser; a cancelled chooser returns no path.
    if (panel.GetSelectedIndex() < 0 || !host_.choose_file) {
        return;
    }
    const std::optional<std::filesystem::path> path = host_.choose_file(false, {});
    if (path) {
        TellResult(panel.ImportProfile(*path), kListNotSaved);
    }
}

void ProfileHandlers::OnExport(CDeviceProfileUI& panel) {
    if (panel.GetSelectedIndex() < 0 || !host_.choose_file) {
        return;
    }
    // Export asks with the selected name plus ".json" as the suggested file.
    std::optional<std::filesystem::path> path =
        host_.choose_file(true, panel.GetSelectedName() + ".json");
    if (!path || path->empty()) {
        return;
    }
    // A name typed without an extension gets the profile files' one.
    if (!path->has_extension()) {
        *path += ".json";
    }
    TellResult(panel.ExportProfile(*path), kExportFailed);
}

void ProfileHandlers::OnReset(device::CTalvexUSBDevice& page, CDeviceProfileUI& panel) {
    // The reset runs only after the host confirms; a host without a confirm callback never resets.
    if (panel.GetSelectedIndex() < 0 || !host_.confirm || !host_.confirm(kResetQuestion)) {
        return;
    }
    // The page may have gone while the question was open.
    if (!host_.current_page || host_.current_page() != &page) {
        return;
    }
    const ProfileResult result = panel.ResetProfile();
    TellResult(result, kListNotSaved);
    if (result != ProfileResult::kDone) {
        return;
    }
    // The replaced file is reloaded and applied. Keyboard and mouse pages then get parameters,
    // macros and key list; other kinds get parameters only.
    page.LoadCurrentProfile();
    page.ApplyProfile();
    if (page.Kind() == kKindKeyboard || page.Kind() == kKindMouse) {
        WriteToDevice(page);
    } else {
        // Without a screen-size callback a zero size is passed.
        const dui::Size screen = host_.screen_size ? host_.screen_size() : dui::Size{};
        page.WriteParameters(0, 0, 1, screen.cx, screen.cy);
    }
}

void ProfileHandlers::OnRename(device::CTalvexUSBDevice& page, CDeviceProfileUI& panel) {
    // Only keyboard pages rename, matching ShowSelectedName, which fills the edit only there.
    if (page.Kind() != kKindKeyboard) {
        return;
    }
    dui::Control* edit = page.FindSubControl(kProfileNameEditName);
    if (edit == nullptr) {
        return;
    }
    // kRenameDone shows no message.
    const int result = panel.RenameProfile(edit->GetText());
    if (result == kRenameTaken) {
        Tell(kNameTaken);
    } else if (result == kRenameBlank) {
        Tell(kNameBlank);
    } else if (result == kRenameNotSaved) {
        Tell(kListNotSaved);
    }
}

void ProfileHandlers::SwitchToSelected() {
    device::CTalvexUSBDevice* page = host_.current_page ? host_.current_page() : nullptr;
    CDeviceProfileUI* panel = page != nullptr ? CDeviceProfileUI::Of(*page) : nullptr;
    // No page, panel or selection means nothing is applied.
    if (panel == nullptr || panel->GetSelectedIndex() < 0) {
        return;
    }
    // Reselecting the current row stores profileselect and refreshes the identifier that
    // GiveProfile passes on.
    panel->SelectProfile(panel->GetSelectedIndex(), false);
    panel->ShowSelectedName();
    platform::TraceFormat("profile %d selected", panel->GetSelectedIndex());
    // The identifier is handed over before the page loads, validates, applies and writes its
    // current profile.
    GiveProfile(*page, panel->GetSelectedUUID());
    page->LoadCurrentProfile();
    page->ValidateMacroKeys();
    page->ApplyProfile();
    WriteToDevice(*page);
}

void ProfileHandlers::WriteToDevice(device::CTalvexUSBDevice& page) {
    const dui::Size screen = host_.screen_size ? host_.screen_size() : dui::Size{};
    page.WriteParameters(0, 0, 1, screen.cx, screen.cy);
    // WriteMacros' value goes unchanged to the host's report callback when one is set.
    const int upload = page.WriteMacros();
    if (host_.report_macro_upload) {
        host_.report_macro_upload(upload);
    }
    // The message may have been answered after the page went away.
    if (host_.current_page && host_.current_page() == &page) {
        page.WriteKeyList(0);
    }
}

void ProfileHandlers::TellResult(ProfileResult result, std::string_view write_failed_key) {
    std::string_view key;
    // kDone and kNothing show no message. kWriteFailed uses the caller's key, so export shows its
    // own message.
    switch (result) {
        case ProfileResult::kDone:
        case ProfileResult::kNothing:
            return;
        case ProfileResult::kLimit:
            key = kLimitReached;
            break;
        case ProfileResult::kTooLarge:
            key = kImportTooLarge;
            break;
        case ProfileResult::kNotAProfile:
            key = kImportNotAProfile;
            break;
        case ProfileResult::kWriteFailed:
            key = write_failed_key;
            break;
    }
    Tell(key);
}

void ProfileHandlers::Tell(std::string_view key) {
    if (host_.tell) {
        host_.tell(key);
    }
}

}  // namespace calvorn::ui

#pragma once

// `MacroHandlers`: the main window's side of the macro panel. The notifications routed to the
// macro editor (notify_routes: the "macro_btn_*" buttons, "macro_inset_*" insertions, the
// selection of "macro_name_list", killfocus of a "macro_delay" edit and "itemactivate" of a
// "macro_action" row) reach the current keyboard page's `CMacroControlUI` here:
// - library buttons: add, delete (two confirmations, then the keys that ran macros are
//   repaired, saved and the macros and key table sent again), rename, import, export, save
//   (also sends the macros to the keyboard, so that an edited macro plays at once), cancel;
// - editing buttons and insertions, each followed by a save of the macro file;
// - the action menu ("XML\Menus\macro_action_menu.xml") at the cursor: its mouse commands
//   insert actions, its recording commands go to the recorder (MacroHost::record_command).
// After a change of the library the page's macro names are refreshed (PrepareUserData), which
// the key-assignment side reads. UI thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dui/event.h"
#include "dui/menu.h"

namespace calvorn::device {
class CTalvexUSBDevice;
}

namespace calvorn::ui {

class CMacroControlUI;

inline constexpr std::string_view kMacroFileFilter = "Macro Files(*.mac)";

// What the handlers need from the main window.
struct MacroHost {
    // The device page shown now; null while none is.
    std::function<device::CTalvexUSBDevice*()> current_page;
    // Asks a yes/no question (a language key); true when the user confirmed. Unset: yes.
    std::function<bool(std::string_view key)> confirm;
    // Shows a message (a language key).
    std::function<void(std::string_view key)> tell;
    // The status line: a language key, or empty to clear it.
    std::function<void(std::string_view key)> notice;
    // The file dialog with the filter kMacroFileFilter: an existing file to import (`save`
    // false) or the file to export to (`save` true, `suggested` the file name offered).
    // Nothing when the user cancelled or there is no dialog.
    std::function<std::optional<std::filesystem::path>(bool save, const std::string& suggested)>
        choose_file;
    // Sends the macros to `page` and tells the user when it failed or did not fit (as
    // applying a profile does). Unset: page.WriteMacros() without messages.
    std::function<void(device::CTalvexUSBDevice& page)> write_macros;
    // The recording commands of the action menu ("redio_previous_*", "redio_later_*",
    // "macro_action_edit"), for the recorder. Unset: they do nothing.
    std::function<void(std::string_view command)> record_command;
};

class MacroHandlers {
public:
    explicit MacroHandlers(MacroHost host);
    ~MacroHandlers();
    MacroHandlers(const MacroHandlers&) = delete;
    MacroHandlers& operator=(const MacroHandlers&) = delete;

    // A notification routed to the macro editor.
    void HandleNotify(dui::Notify& notify);
    // A command of the action menu.
    void OnMenuCommand(std::string_view command);
    // Gives the page's macro panel its folder and list, once per page.
    static CMacroControlUI* PreparePanel(device::CTalvexUSBDevice& page);
    // The action menu, while open.
    dui::Menu* ActionMenu() const { return menu_.get(); }
    void SetRecordCommand(std::function<void(std::string_view command)> handler) {
        host_.record_command = std::move(handler);
    }

private:
    CMacroControlUI* CurrentPanel(device::CTalvexUSBDevice** page = nullptr);
    void OnClick(std::string_view name, CMacroControlUI& panel, device::CTalvexUSBDevice& page);
    void Add(CMacroControlUI& panel, device::CTalvexUSBDevice& page);
    void Delete(CMacroControlUI& panel, device::CTalvexUSBDevice& page);
    void Rename(CMacroControlUI& panel, device::CTalvexUSBDevice& page);
    void Import(CMacroControlUI& panel, device::CTalvexUSBDevice& page);
    void Export(CMacroControlUI& panel);
    void OpenActionMenu(dui::Notify& notify);
    // Saves the macro file and tells the user when the save failed (and when it works again).
    void Save(CMacroControlUI& panel);
    void Tell(std::string_view key);
    void WriteMacros(device::CTalvexUSBDevice& page);

    MacroHost host_;
    std::unique_ptr<dui::Menu> menu_;
    bool save_failed_ = false;
};

}  // namespace calvorn::ui

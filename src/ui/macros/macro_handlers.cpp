/*
 * Routes macro-editor notifications and action-menu commands to the current page's macro panel,
 * and follows each change with a save of the macro file or a write to the device. HandleNotify
 * gets the panel through CurrentPanel, which gives a page's panel its folder and list the first
 * time, and then picks a handler by notification type. OnClick tries the editing table first, then
 * mouse insertions, then the library buttons. Operations that change the library refresh the
 * page's macro names with PrepareUserData. Handlers that open a dialog check CurrentPanel again
 * afterwards, because the page may have changed while the dialog was open.
 */
#include "ui/macros/macro_handlers.h"

#include <vector>

#include "device/keyboard_device.h"
#include "device/usb_device.h"
#include "dui/attributes.h"
#include "dui/paint_manager.h"
#include "dui/window_host.h"
#include "macro/macro_store.h"
#include "platform/trace.h"
#include "ui/macros/macro_control_ui.h"

namespace calvorn::ui {

namespace {

// Editing buttons: the operation, then a save of the macro file.
struct EditButton {
    std::string_view name;
    void (CMacroControlUI::*operation)();
};
// Names are matched case-insensitively in OnClick. Each operation is a member with no arguments,
// called through its pointer-to-member and followed by Save.
constexpr EditButton kEditButtons[] = {
    {"macro_btn_up", &CMacroControlUI::MoveActionUp},
    {"macro_btn_down", &CMacroControlUI::MoveActionDown},
    {"macro_btn_uptop", &CMacroControlUI::MoveActionToTop},
    {"macro_btn_downbottom", &CMacroControlUI::MoveActionToBottom},
    {"macro_btn_delete", &CMacroControlUI::DeleteAction},
    {"macro_btn_deleteall", &CMacroControlUI::DeleteAllActions},
};

// The action-menu commands that belong to the recorder. OnMenuCommand passes them on unchanged and
// never inserts an action for them. They are compared case-sensitively.
constexpr std::string_view kRecordCommands[] = {
    "redio_previous_record_time", "redio_previous_constant_time", "redio_previous_ignore_time",
    "redio_later_record_time",    "redio_later_constant_time",    "redio_later_ignore_time",
    "macro_action_edit",
};

}  // namespace

MacroHandlers::MacroHandlers(MacroHost host) : host_(std::move(host)) {}

MacroHandlers::~MacroHandlers() = default;

CMacroControlUI* MacroHandlers::PreparePanel(device::CTalvexUSBDevice& page) {
    CMacroControlUI* panel = FindMacroPanel(&page);
    if (panel == nullptr) {
        return nullptr;
    }
    const std::filesystem::path folder = page.UserDataFolder();
    // The list is reloaded only when the folder differs, so repeated notifications keep the page's
    // list and selection. An empty folder leaves the panel as it is.
    if (!folder.empty() && panel->MacroFolder() != folder) {
        panel->SetMacroFolder(folder);
        panel->LoadMacroList();
    }
    return panel;
}

CMacroControlUI* MacroHandlers::CurrentPanel(device::CTalvexUSBDevice** page_out) {
    // An unset current_page callback counts as no page shown.
    device::CTalvexUSBDevice* page = host_.current_page ? host_.current_page() : nullptr;
    if (page_out != nullptr) {
        *page_out = page;
    }
    return page != nullptr ? PreparePanel(*page) : nullptr;
}

void MacroHandlers::HandleNotify(dui::Notify& notify) {
    device::CTalvexUSBDevice* page = nullptr;
    CMacroControlUI* panel = CurrentPanel(&page);
    // `page` is non-null whenever `panel` is, because CurrentPanel builds a panel only from a
    // page.
    if (panel == nullptr || notify.sender == nullptr) {
        return;
    }
    const std::string name = notify.sender->GetName();
    if (notify.type == "click") {
        OnClick(name, *panel, *page);
    } else if (notify.type == "itemselect" && dui::EqualsNoCase(name, "macro_name_list")) {
        panel->SelectMacro();
    } else if (notify.type == "killfocus") {
        // A typed delay is stored as soon as its edit loses the focus.
        Save(*panel);
    } else if (notify.type == "itemactivate" && !panel->IsRecording()) {
        // Opening the menu is refused during a recording, so rows cannot be edited while the
        // recorder is inserting them.
        OpenActionMenu(notify);
    }
}

void MacroHandlers::OnClick(std::string_view name, CMacroControlUI& panel,
                            device::CTalvexUSBDevice& page) {
    // Every click is ignored while recording, library buttons included.
    if (panel.IsRecording()) {
        return;
    }
    for (const EditButton& button : kEditButtons) {
        if (dui::EqualsNoCase(name, button.name)) {
            (panel.*button.operation)();
            Save(panel);
            return;
        }
    }
    // InsertMouseAction returns false for names it does not know, so the call also tests whether
    // this is an insertion command.
    if (panel.InsertMouseAction(name)) {
        Save(panel);
        panel.EnsureSelectedVisible();
    } else if (name == "macro_btn_name_add") {
        Add(panel, page);
    } else if (name == "macro_btn_name_sub") {
        Delete(panel, page);
    } else if (name == "macro_btn_name_edit") {
        Rename(panel, page);
    } else if (name == "macro_btn_save") {
        Save(panel);
        // save_failed_ was just set by Save, so the macros go to the device only when the file
        // write succeeded.
        if (!save_failed_) {
            WriteMacros(page);
        }
    } else if (name == "macro_btn_cancel") {
        panel.CancelMacroEdit();
    } else if (name == "macro_btn_import") {
        Import(panel, page);
    } else if (name == "macro_btn_export") {
        Export(panel);
    }
}

void MacroHandlers::Tell(std::string_view key) {
    if (host_.tell) {
        host_.tell(key);
    }
}

void MacroHandlers::WriteMacros(device::CTalvexUSBDevice& page) {
    if (host_.write_macros) {
        host_.write_macros(page);
    } else {
        page.WriteMacros();
    }
}

// Example: fail, fail, success gives notice "macro_save_failed" twice and then one clear. Success
// after success sends nothing.
void MacroHandlers::Save(CMacroControlUI& panel) {
    const bool saved = panel.SaveMacro();
    if (!saved) {
        platform::Trace("macro file not saved");
        if (host_.notice) {
            host_.notice("macro_save_failed");
        }
    } else if (save_failed_ && host_.notice) {
        host_.notice({});
    }
    save_failed_ = !saved;
}

void MacroHandlers::Add(CMacroControlUI& panel, device::CTalvexUSBDevice& page) {
    // An empty name means the list is full. Nothing is added, so the names are not refreshed.
    if (panel.AddMacro().empty()) {
        Tell("macro_list_full");
        return;
    }
    page.PrepareUserData();
}

void MacroHandlers::Delete(CMacroControlUI& panel, device::CTalvexUSBDevice& page) {
    // With no confirm callback, the question counts as answered yes.
    if (host_.confirm && !host_.confirm("message_text_4")) {
        return;
    }
    // The question may have been answered after the page or its selection went.
    if (CurrentPanel() != &panel) {
        return;
    }
    const int macro = panel.GetSelectedMacro();
    if (macro < 0) {
        return;
    }
    // On a page that is not a keyboard, `keys` stays empty and the key writes at the end are
    // skipped.
    auto* keyboard = dynamic_cast<device::CTalvexKeyboardDevice*>(&page);
    std::vector<storage::KeyAssignmentPair> keys;
    if (keyboard != nullptr) {
        keys = keyboard->KeyList();
    }
    // The second question is asked only when a key runs this macro.
    if (macro::KeysRunningMacro(keys, macro) > 0 && host_.confirm &&
        !host_.confirm("message_text_2")) {
        return;
    }
    // Checked again after the second dialog: the selection must still be the macro whose keys were
    // counted.
    if (CurrentPanel() != &panel || panel.GetSelectedMacro() != macro) {
        return;
    }
    // The keys are repaired on a copy before the macro is removed. The copy is stored only when it
    // changed, followed by a profile save and a fresh write of the macros and the key table.
    const bool keys_changed = macro::RepairKeysAfterMacroDelete(keys, macro);
    panel.DeleteMacro();
    page.PrepareUserData();
    if (keyboard != nullptr && keys_changed) {
        keyboard->StoreKeyList(std::move(keys));
        keyboard->SaveProfile();
        WriteMacros(page);
        page.WriteKeyList(0);
    }
}

void MacroHandlers::Rename(CMacroControlUI& panel, device::CTalvexUSBDevice& page) {
    dui::Control* edit = panel.FindByName("macro_edit_macroname");
    // A missing edit passes empty text, which RenameMacro refuses without changing anything.
    const RenameResult result = panel.RenameMacro(edit != nullptr ? edit->GetText() : "");
    // A blank name and no selection are both ignored silently.
    if (result.outcome == RenameOutcome::kTaken) {
        Tell("message_text_5");
    } else if (result.outcome == RenameOutcome::kRenamed) {
        page.PrepareUserData();
    }
}

void MacroHandlers::Import(CMacroControlUI& panel, device::CTalvexUSBDevice& page) {
    if (!host_.choose_file) {
        return;
    }
    // `false` asks for an existing file to open, with no suggested name.
    const std::optional<std::filesystem::path> path = host_.choose_file(false, {});
    if (!path || CurrentPanel() != &panel) {
        return;
    }
    const ImportResult result = panel.ImportMacro(*path);
    // The name and the problem are checked separately, so both a refresh and a message can follow
    // one import.
    if (!result.name.empty()) {
        page.PrepareUserData();
    }
    if (result.problem) {
        Tell(*result.problem);
    }
}

void MacroHandlers::Export(CMacroControlUI& panel) {
    const int selected = panel.GetSelectedMacro();
    if (selected < 0 || !host_.choose_file) {
        return;
    }
    // The offered file name is the macro's name plus the macro file extension.
    const std::string name = panel.MacroNames()[static_cast<std::size_t>(selected)];
    const std::optional<std::filesystem::path> path =
        host_.choose_file(true, name + std::string(macro::kMacroFileExtension));
    if (!path || CurrentPanel() != &panel) {
        return;
    }
    if (!panel.ExportMacro(*path)) {
        Tell("macro_export_failed");
    }
}

void MacroHandlers::OpenActionMenu(dui::Notify& notify) {
    dui::PaintManager* manager = notify.sender->GetManager();
    dui::IWindowHost* host = manager != nullptr ? manager->GetHost() : nullptr;
    if (host == nullptr) {
        return;
    }
    // The old menu is destroyed before the new one is created, so at most one action menu exists.
    menu_.reset();
    menu_ =
        dui::Menu::Create(*manager, kMacroActionMenuLayout, host->CursorScreenPos(),
                          dui::kMenuAlignLeft | dui::kMenuAlignTop,
                          [this](const dui::MenuCommand& command) { OnMenuCommand(command.name); });
}

void MacroHandlers::OnMenuCommand(std::string_view command) {
    // The panel is looked up again because the menu can outlive the page that opened it.
    CMacroControlUI* panel = CurrentPanel();
    if (panel == nullptr || panel->IsRecording()) {
        return;
    }
    // Recording commands are only forwarded; the recorder decides what to do with them.
    for (const std::string_view record : kRecordCommands) {
        if (command == record) {
            if (host_.record_command) {
                host_.record_command(command);
            }
            return;
        }
    }
    // Any other command is tried as a mouse insertion and saved only when it inserted rows.
    if (panel->InsertMouseAction(command)) {
        Save(*panel);
        panel->EnsureSelectedVisible();
    }
}

}  // namespace calvorn::ui

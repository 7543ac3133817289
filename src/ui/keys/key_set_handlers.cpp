/*
 * Routes the key tab's input to the keyboard page shown now: panel notifications, key presses
 * captured by the key edit, and key picks by list row, click or rubber band. Each entry point
 * first resolves the page and its key-set panel through Current, which asks the host for the page
 * on every call, so no page pointer is kept between events. Edits go through Apply, which builds
 * the code from the panel's inputs, assigns it to the page's picked keys and then enables the edit
 * buttons. Picking keys needs the key function tab and a readable profile.
 */
#include "ui/keys/key_set_handlers.h"

#include <vector>

#include "device/keyboard_device.h"
#include "dui/attributes.h"
#include "dui/container.h"
#include "dui/option.h"
#include "macro/scan_codes.h"
#include "storage/json_file.h"
#include "ui/controls/device_key_button.h"
#include "ui/keys/key_set_control_ui.h"

namespace calvorn::ui {

namespace {

// Names are matched ignoring case, so a control named with other capitals still reaches its
// handler.
bool Named(std::string_view name, std::string_view expected) {
    return dui::EqualsNoCase(name, expected);
}

// The profile a page names must read as a document before its keys are edited: edits to a
// profile that cannot be read could not be kept. A page that names none has nothing to lose.
bool ProfileReadable(device::CTalvexUSBDevice& page) {
    const std::string path = page.GetProfileName();
    return path.empty() || !storage::ReadJsonFile(path).isNull();
}

}  // namespace

// Resolves the target fresh on each call. A host without current_page, no page, or a page that is
// not a keyboard leaves both fields null. The panel is looked up only for a keyboard page and may
// itself be null.
KeySetHandlers::Target KeySetHandlers::Current() const {
    Target target;
    device::CTalvexUSBDevice* page = host_.current_page ? host_.current_page() : nullptr;
    target.page = dynamic_cast<device::CTalvexKeyboardDevice*>(page);
    if (target.page != nullptr) {
        target.panel = CKeySetControlUI::Of(*target.page);
    }
    return target;
}

// Callers must have checked both pointers. The code is built first so the assignment uses the
// panel's current inputs; the buttons are then enabled because the page now holds an unsaved edit.
void KeySetHandlers::Apply(const Target& target) {
    target.page->AssignSelectedKeys(target.panel->BuildCode());
    target.panel->EnableEditButtons(true);
}

bool KeySetHandlers::HandleNotify(const dui::Notify& notify) {
    const Target target = Current();
    // Without a keyboard page and its panel nothing here can act, so returning false leaves the
    // notification to other handlers.
    if (target.page == nullptr || target.panel == nullptr || notify.sender == nullptr) {
        return false;
    }
    const std::string& name = notify.sender->GetName();
    // A row of the key-info list picks its key, as a click on the picture does.
    if (notify.type == "itemselect" && Named(name, kKeyInfoListName)) {
        const auto row = static_cast<int>(notify.wparam);
        // Picking again is skipped only when the row's key is already the sole picked key, e.g.
        // row 5 with {5} picked; any other selection, including several keys, goes through
        // PickKey.
        if (target.page->SelectedKeys() != std::vector<int>{row}) {
            PickKey(row);
        }
        return true;
    }
    // Any other itemselect is treated as a panel combo. The function and macro-mode combos update
    // the panel first, and every such selection, named or not, then applies the code.
    if (notify.type == "itemselect") {
        if (Named(name, "keyset_function_combo")) {
            target.panel->OnFunctionSelected();
        } else if (Named(name, "keyset_macro_over_combo")) {
            target.panel->OnMacroModeSelected();
        }
        Apply(target);
        return true;
    }
    // A field losing the focus commits its value the same way a combo choice does.
    if (notify.type == "killfocus") {
        Apply(target);
        return true;
    }
    if (notify.type == "selectchanged") {
        // The sender's name must split into a prefix and an index, and the sender must be an
        // option; the index chooses the modifier.
        const std::optional<dui::IndexedName> option = dui::SplitIndexedName(name);
        const auto* check = dynamic_cast<const dui::Option*>(notify.sender);
        if (!option || check == nullptr) {
            return false;
        }
        // One option at a time: checking one unchecks the others.
        if (check->IsSelected()) {
            target.panel->SelectModifier(option->index);
        }
        // Unchecking also applies, so the built code reflects the cleared option.
        Apply(target);
        return true;
    }
    if (notify.type != "click") {
        return false;
    }
    if (Named(name, "key_butt_keysave")) {
        Apply(target);
    } else if (Named(name, "key_butt_keydefalut")) {
        // The panel shows the default first, so the following Apply assigns that default to the
        // picked keys.
        target.panel->ShowDefault();
        Apply(target);
    } else if (Named(name, "key_butt_keycancel")) {
        // Unsaved edits are dropped and the buttons disabled without building any code.
        target.page->CancelKeyEdits();
        target.panel->EnableEditButtons(false);
    } else if (Named(name, "key_butt_prosave")) {
        // Macros are written first and the result handed to the host, which may show a message
        // before the key list and profile are saved.
        const int upload = target.page->WriteMacros();
        if (host_.report_macro_upload) {
            host_.report_macro_upload(upload);
        }
        // The message may have been answered after the page went away.
        const Target now = Current();
        if (now.page == target.page) {
            // Edits are saved only while the same page is still shown; otherwise the earlier page
            // pointer is not used again.
            target.page->SaveKeyEdits();
            target.panel->EnableEditButtons(false);
        }
    } else {
        // Clicks on other controls are not the key tab's, so they are left to other handlers.
        return false;
    }
    return true;
}

bool KeySetHandlers::OnCapturedKey(bool pressed, std::uint32_t scan_code, bool extended) {
    const Target target = Current();
    // Only presses are taken. Scan codes above 0xFF are refused before the cast to the single byte
    // the row lookup takes.
    if (!pressed || target.page == nullptr || target.panel == nullptr || scan_code > 0xFF) {
        return false;
    }
    const std::optional<std::size_t> row =
        macro::ScanCodeRowIndex({static_cast<std::uint8_t>(scan_code), extended});
    // The key must have a row in the keyboard table, and that row must hold an ordinary keyboard
    // key code.
    if (!row || device::kKeyboardKeys[*row].code.type != device::kCodeKeyboardKey) {
        return false;
    }
    // The panel fills its key edit or modifier from the row first, so Apply builds the code from
    // it.
    target.panel->TakeCapturedRow(*row);
    Apply(target);
    return true;
}

bool KeySetHandlers::PickKey(int key) {
    device::CTalvexUSBDevice* page = host_.current_page ? host_.current_page() : nullptr;
    // False only when no page is shown or it is not on its key tab, so the caller can handle the
    // click some other way.
    if (page == nullptr || page->GetFunctionTab() != device::kKeyFunctionTab) {
        return false;
    }
    // An out-of-range key or an unreadable profile still returns true: the click belongs to the
    // key tab but picks nothing. For example, key 104 on a page with 104 keys is dropped.
    if (key < 0 || key >= page->KeyCount() || !ProfileReadable(*page)) {
        return true;
    }
    page->SetSelectedKey(key);
    // After the pick the buttons follow whether the page still holds unsaved edits. The panel is
    // looked up through Current because this path began from the base page type.
    if (const Target target = Current(); target.page != nullptr && target.panel != nullptr) {
        target.panel->EnableEditButtons(target.page->HasKeyEdits());
    }
    return true;
}

bool KeySetHandlers::PickBandedKeys(dui::Control& picture) {
    const Target target = Current();
    auto* container = dynamic_cast<dui::Container*>(&picture);
    if (target.page == nullptr || container == nullptr ||
        target.page->GetFunctionTab() != device::kKeyFunctionTab ||
        !ProfileReadable(*target.page)) {
        return false;
    }
    std::vector<int> keys;
    // Only key buttons the band marked count; a child named key_ n adds n, and other names add
    // nothing.
    for (int i = 0; i < container->GetCount(); ++i) {
        auto* button = dynamic_cast<CDeviceKeyButtonUI*>(container->GetItemAt(i));
        if (button == nullptr || button->GetRubberBandSelected() == 0) {
            continue;
        }
        const std::optional<dui::IndexedName> name = dui::SplitIndexedName(button->GetName());
        if (name && dui::EqualsNoCase(name->prefix, "key_")) {
            keys.push_back(name->index);
        }
    }
    // The band's marks give way to the marks of the keys actually picked.
    const bool picked = target.page->SetSelectedKeys(keys);
    // When the page refuses the set, the panel redraws the page's own assignments. When it
    // accepts, the buttons follow the page's unsaved edits.
    if (!picked && target.panel != nullptr) {
        target.panel->ShowAssignments(*target.page);
    }
    if (picked && target.panel != nullptr) {
        target.panel->EnableEditButtons(target.page->HasKeyEdits());
    }
    return picked;
}

}  // namespace calvorn::ui

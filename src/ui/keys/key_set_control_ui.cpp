/*
 * Key-assignment editor: it shows a three-byte AssignmentCode by choosing a function category in
 * the function combo, switching the tab layout to that category and filling the category's combos
 * and edits, and BuildCode reads those controls back into a code. Set-up runs in order: SetManager
 * with init fills the fixed combo lists once, FillMacroList bounds the macro indices, and SetCodes
 * stores the default before decoding the current code. `current_` is shared state written by
 * ShowCode, ShowKeyboardCode, TakeCapturedRow and BuildCode, and several categories fall back to
 * it when nothing is chosen. ShowAssignments renders every key's assignment into the page's
 * key-info list and onto its key caps. Text keys are resolved through a "text_test" label or the
 * language table.
 */
#include "ui/keys/key_set_control_ui.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>

#include "device/keyboard_device.h"
#include "discovery/supported_devices.h"
#include "dui/combo.h"
#include "dui/edit.h"
#include "dui/label.h"
#include "dui/list.h"
#include "dui/list_container_element.h"
#include "dui/list_label_element.h"
#include "dui/option.h"
#include "dui/paint_manager.h"
#include "dui/render_engine.h"
#include "dui/tab_layout.h"
#include "dui/ui_context.h"
#include "ui/controls/device_key_button.h"

namespace calvorn::ui {

using device::AssignmentCode;
using device::NamedCode;

// Row order is the shortcut combo's row order, so a combo index is read as an index into this
// table by SelectRow and SelectedRow.
const std::array<NamedCode, 11> kShortcutCodes{{
    {"custem_open", {0x20, 0x01, 0x12}},
    {"custem_new", {0x20, 0x01, 0x11}},
    {"custem_undo", {0x20, 0x01, 0x1D}},
    {"custem_save", {0x20, 0x01, 0x16}},
    {"custem_copy", {0x20, 0x01, 0x06}},
    {"custem_cut", {0x20, 0x01, 0x1B}},
    {"custem_paste", {0x20, 0x01, 0x19}},
    {"custem_find", {0x20, 0x01, 0x09}},
    {"custem_select_all", {0x20, 0x01, 0x04}},
    {"keyset_shortcut_zoom_out", {0x20, 0x01, 0x2D}},
    {"keyset_shortcut_zoom_in", {0x20, 0x01, 0x2E}},
}};

namespace {

constexpr int kRowHeight = 30;
// The skin's small font, in which a remapped key cap names its new function.
constexpr int kCapFont = 6;
// Rows 0-7 of device::kKeyboardKeys are treated as the modifier keys throughout this file.
constexpr std::size_t kModifierRows = 8;
constexpr std::uint8_t kDirectionBit = 0x80;
constexpr std::uint8_t kAmountMask = 0x7F;
// The wheel's second direction stores 128 minus the amount. For example, amount 3 downward is
// stored as (128 - 3) | 0x80 = 0xFD, and ShowCode reads 0xFD & 0x7F = 125 back as 128 - 125 = 3.
constexpr int kWheelTurn = 128;
// Value 1 of a keyboard code above this carries modifier bits no single option shows.
constexpr std::uint8_t kLastModifierValue = 128;

constexpr std::string_view kFunctionCombo = "keyset_function_combo";
constexpr std::string_view kFunctionTabs = "function_switch_tablayout";
constexpr std::string_view kEditorLayout = "keyset_layout";
constexpr std::string_view kKeyEdit = "keyset_keyboard_text_edit";
constexpr std::string_view kModifierPrefix = "key_ComBox_check_";
constexpr std::string_view kMouseCombo = "keyset_mousekey_combo";
constexpr std::string_view kTiltCombo = "keyset_mouseswing_combo";
constexpr std::string_view kWheelCombo = "keyset_mousewheel_combo";
constexpr std::string_view kDpiCombo = "keyset_mousedpi_combo";
constexpr std::string_view kMediaCombo = "keyset_media_combo";
constexpr std::string_view kSystemCombo = "keyset_system_combo";
constexpr std::string_view kMacroCombo = "keyset_macro_combo";
constexpr std::string_view kMacroModeCombo = "keyset_macro_over_combo";
constexpr std::string_view kMacroCycleLayout = "keyset_macro_cycle_layout";
constexpr std::string_view kRecoilCombo = "keyset_gunkey_combo";
constexpr std::string_view kShortcutCombo = "keyset_combokey_combo";
constexpr std::string_view kRawCodeLabel = "keyset_raw_code";
constexpr std::string_view kUnknownCodeKey = "keyset_unknown_code";
constexpr std::array<std::string_view, 3> kEditButtons = {"key_butt_keysave", "key_butt_keycancel",
                                                          "key_butt_prosave"};

constexpr std::array<std::string_view, 2> kTiltNames = {device::kTiltLeftName,
                                                        device::kTiltRightName};
constexpr std::array<std::string_view, 2> kWheelNames = {device::kWheelUpName,
                                                         device::kWheelDownName};
constexpr std::array<std::string_view, kMacroPlayModes> kMacroModeNames = {
    "keyset_macro_mode_0", "keyset_macro_mode_1", "keyset_macro_mode_2", "keyset_macro_mode_3",
    "keyset_macro_mode_4"};

// The short texts of the key caps, by code, for the functions a cap has no legend for.
struct CapName {
    AssignmentCode code;
    std::string_view key;
};
// CapText checks this table first, with exact three-byte equality, before any rule by code type.
constexpr std::array<CapName, 29> kCapNames{{
    {{0x30, 0x83, 0x01}, "keycap_media"},         {{0x30, 0xCD, 0x00}, "keycap_play"},
    {{0x30, 0xB7, 0x00}, "keycap_stop"},          {{0x30, 0xB6, 0x00}, "keycap_prev"},
    {{0x30, 0xB5, 0x00}, "keycap_next"},          {{0x30, 0xEA, 0x00}, "keycap_vol_down"},
    {{0x30, 0xE9, 0x00}, "keycap_vol_up"},        {{0x30, 0xE2, 0x00}, "keycap_mute"},
    {{0x30, 0x23, 0x02}, "keycap_web_home"},      {{0x30, 0x27, 0x02}, "keycap_web_refresh"},
    {{0x30, 0x26, 0x02}, "keycap_web_stop"},      {{0x30, 0x24, 0x02}, "keycap_web_back"},
    {{0x30, 0x25, 0x02}, "keycap_web_forward"},   {{0x30, 0x2A, 0x02}, "keycap_favorites"},
    {{0x30, 0x21, 0x02}, "keycap_search"},        {{0x30, 0x94, 0x01}, "keycap_computer"},
    {{0x30, 0x92, 0x01}, "keycap_calculator"},    {{0x30, 0x8A, 0x01}, "keycap_mail"},
    {{0x40, 0x01, 0x00}, "keycap_power"},         {{0x40, 0x02, 0x00}, "keycap_sleep"},
    {{0x40, 0x04, 0x00}, "keycap_wake"},          {{0x10, 0x01, 0x00}, "keycap_mouse_left"},
    {{0x10, 0x04, 0x00}, "keycap_mouse_middle"},  {{0x10, 0x02, 0x00}, "keycap_mouse_right"},
    {{0x10, 0x10, 0x00}, "keycap_mouse_forward"}, {{0x10, 0x08, 0x00}, "keycap_mouse_back"},
    {{0x13, 0x01, 0x00}, "keycap_dpi_up"},        {{0x13, 0x02, 0x00}, "keycap_dpi_down"},
    {{0x13, 0x03, 0x00}, "keycap_dpi_cycle"},
}};
// Modifier prefixes of a cap, by modifier bit (left and right alike).
constexpr std::array<std::string_view, 4> kCapModifiers = {"keycap_ctrl", "keycap_shift",
                                                           "keycap_alt", "keycap_win"};

// Names are kept in table order, so combo row i corresponds to table row i.
std::vector<std::string_view> NamesOf(std::span<const NamedCode> table) {
    std::vector<std::string_view> names;
    names.reserve(table.size());
    for (const NamedCode& row : table) {
        names.push_back(row.name);
    }
    return names;
}

// The modifier option of modifier row `row` (0-7): Ctrl 1, Shift 2, Alt 3, Windows 4, for
// the left and the right key alike.
int ModifierOptionOfRow(std::size_t row) {
    // The +1 skips option 0 (no modifier), and the division folds the right-hand rows back onto
    // the left-hand options. With kModifierOptions at 5, row 5 gives r = 6, so 6 % 5 + 6 / 5 = 2.
    const int r = static_cast<int>(row) + 1;
    return (r % kModifierOptions) + r / kModifierOptions;
}

}  // namespace

// Leading spaces are skipped and any trailing text is ignored: with a range of 0 to 15, " 20"
// gives 15, "7x" gives 7, and "abc" or "" gives 0. An out-of-range number goes to min when it
// starts with '-' and to max otherwise.
int ClampedNumber(std::string_view text, const NumberField& field) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin != end && *begin == ' ') {
        ++begin;
    }
    long long value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error == std::errc::result_out_of_range) {
        return begin != end && *begin == '-' ? field.min : field.max;
    }
    if (error != std::errc() || stop == begin) {
        return field.min;
    }
    return static_cast<int>(std::clamp<long long>(value, field.min, field.max));
}

// For example, bytes 5, 171 and 0 give "05 AB 00". The 16-byte buffer easily holds those 8
// characters and the terminator.
std::string RawCodeText(AssignmentCode code) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", code.type, code.value1, code.value2);
    return text;
}

// --- set-up ---

void CKeySetControlUI::SetManager(dui::PaintManager* manager, dui::Control* parent, bool init) {
    dui::HorizontalLayout::SetManager(manager, parent, init);
    // The tables are filled only on the init pass, after the base has set the manager, so children
    // can be found by name.
    if (init) {
        FillTables();
    }
}

dui::Control* CKeySetControlUI::Sub(std::string_view name) {
    return FindSubControl(name);
}

// Setting a key on the label as resource text and reading it back gives the translated string.
// Without the label the manager's language table is used, and without a manager the key itself is
// returned.
std::string CKeySetControlUI::Resolve(std::string_view key) {
    if (dui::Control* label = Sub("text_test")) {
        label->SetResourceText(true);
        label->SetText(key);
        return label->GetText();
    }
    if (GetManager() != nullptr) {
        return GetManager()->Context().Language().Resolve(key);
    }
    return std::string(key);
}

void CKeySetControlUI::FillCombo(std::string_view name, std::span<const std::string_view> keys) {
    auto* combo = SubAs<dui::Combo>(name);
    if (combo == nullptr) {
        return;
    }
    combo->RemoveAll();
    for (const std::string_view key : keys) {
        auto row = std::make_unique<dui::ListLabelElement>();
        row->SetFixedHeight(kRowHeight);
        row->SetText(key);
        combo->Add(std::move(row));
    }
}

void CKeySetControlUI::FillTables() {
    // When the function combo does not exist yet, the flag stays false so a later init call can
    // retry; once the lists are filled they are never refilled.
    if (tables_filled_ || Sub(kFunctionCombo) == nullptr) {
        return;
    }
    tables_filled_ = true;
    FillCombo(kMouseCombo, NamesOf(device::kMouseButtonCodes));
    FillCombo(kTiltCombo, kTiltNames);
    FillCombo(kWheelCombo, kWheelNames);
    FillCombo(kDpiCombo, NamesOf(device::kDpiFunctionCodes));
    FillCombo(kMediaCombo, NamesOf(device::kConsumerCodes));
    FillCombo(kSystemCombo, NamesOf(device::kSystemCodes));
    FillCombo(kMacroModeCombo, kMacroModeNames);
    FillCombo(kRecoilCombo, device::kRecoilListNames);
    FillCombo(kShortcutCombo, NamesOf(kShortcutCodes));
}

// `page_kind_` is stored even without a combo. The DPI and recoil items are found by their user
// data, which is the category number as decimal text, and they are shown only on pages that are
// not keyboards.
void CKeySetControlUI::SetPageKind(int kind) {
    page_kind_ = kind;
    auto* combo = SubAs<dui::Combo>(kFunctionCombo);
    if (combo == nullptr) {
        return;
    }
    const bool mouse_only_shown = kind != discovery::DEVICE_KEYBOARD;
    for (int i = 0; i < combo->GetCount(); ++i) {
        dui::Control* item = combo->GetItemAt(i);
        const std::string& data = item->GetUserData();
        if (data == std::to_string(kFunctionDpi) || data == std::to_string(kFunctionRecoil)) {
            item->SetVisible(mouse_only_shown);
        }
    }
}

// Macro names are shown as plain text, not as resource keys. The selection is cleared, and
// `macro_count_` bounds the macro indices accepted by ShowMacroCode and BuildCode.
void CKeySetControlUI::FillMacroList(std::span<const std::string> names) {
    auto* combo = SubAs<dui::Combo>(kMacroCombo);
    if (combo == nullptr) {
        return;
    }
    combo->RemoveAll();
    for (const std::string& name : names) {
        auto row = std::make_unique<dui::ListLabelElement>();
        row->SetFixedHeight(kRowHeight);
        row->SetResourceText(false);
        row->SetText(name);
        combo->Add(std::move(row));
    }
    combo->SelectItem(-1, false, false);
    macro_count_ = names.size();
}

void CKeySetControlUI::SetCodes(AssignmentCode current, AssignmentCode default_code) {
    // `default_` must be set before ShowCode runs, because ShowCode compares the code with it to
    // pick the Default category.
    current_ = current;
    default_ = default_code;
    ShowCode(current);
}

void CKeySetControlUI::ShowEditor(bool shown) {
    if (dui::Control* editor = Sub(kEditorLayout)) {
        editor->SetVisible(shown);
    }
    if (dui::Control* hint = Sub("keyset_pick_hint")) {
        hint->SetVisible(!shown);
    }
}

// A keyboard page's own panel is preferred; otherwise the panel is searched for by name, and the
// result may be null.
CKeySetControlUI* CKeySetControlUI::Of(device::CTalvexUSBDevice& page) {
    if (auto* keyboard = dynamic_cast<device::CTalvexKeyboardDevice*>(&page)) {
        if (auto* panel = dynamic_cast<CKeySetControlUI*>(keyboard->KeySetPanel())) {
            return panel;
        }
    }
    return dynamic_cast<CKeySetControlUI*>(page.FindSubControl(kKeySetControlName));
}

// --- combos and edits ---

int CKeySetControlUI::ComboSelection(std::string_view name) {
    auto* combo = SubAs<dui::Combo>(name);
    return combo != nullptr ? combo->GetCurSel() : -1;
}

void CKeySetControlUI::SelectCombo(std::string_view name, int index) {
    if (auto* combo = SubAs<dui::Combo>(name)) {
        // An index outside the combo clears the selection instead of failing.
        combo->SelectItem(index >= 0 && index < combo->GetCount() ? index : -1, false, false);
    }
}

// Selects the first row whose code is equal to `code`; when no row matches, the selection is
// cleared.
void CKeySetControlUI::SelectRow(std::string_view combo, std::span<const NamedCode> table,
                                 AssignmentCode code) {
    int index = -1;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].code == code) {
            index = static_cast<int>(i);
            break;
        }
    }
    SelectCombo(combo, index);
}

// Nothing is returned when no row is selected or the index lies past the table, and callers then
// fall back to `current_`.
std::optional<AssignmentCode> CKeySetControlUI::SelectedRow(std::string_view combo,
                                                            std::span<const NamedCode> table) {
    const int index = ComboSelection(combo);
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) {
        return std::nullopt;
    }
    return table[static_cast<std::size_t>(index)].code;
}

void CKeySetControlUI::SetEditNumber(std::string_view name, int value) {
    if (dui::Control* edit = Sub(name)) {
        edit->SetText(std::to_string(value));
    }
}

// The clamped value is written back, so the edit always shows the number that goes into the code.
// A missing edit counts as the field's minimum.
int CKeySetControlUI::ReadField(const NumberField& field) {
    dui::Control* edit = Sub(field.edit);
    if (edit == nullptr) {
        return field.min;
    }
    const int value = ClampedNumber(edit->GetText(), field);
    edit->SetText(std::to_string(value));
    return value;
}

// The item's user data is parsed as a decimal category number. When it does not parse, from_chars
// leaves `function` untouched, so the result is -1.
int CKeySetControlUI::SelectedFunction() {
    auto* combo = SubAs<dui::Combo>(kFunctionCombo);
    if (combo == nullptr || combo->GetCurSel() < 0) {
        return -1;
    }
    const std::string& data = combo->GetItemAt(combo->GetCurSel())->GetUserData();
    int function = -1;
    std::from_chars(data.data(), data.data() + data.size(), function);
    return function;
}

// The tab layout is indexed by the category number itself, so its pages must be ordered to match.
// Returns false when no item carries that number.
bool CKeySetControlUI::SelectFunction(int function) {
    auto* combo = SubAs<dui::Combo>(kFunctionCombo);
    if (combo == nullptr) {
        return false;
    }
    const std::string data = std::to_string(function);
    for (int i = 0; i < combo->GetCount(); ++i) {
        if (combo->GetItemAt(i)->GetUserData() == data) {
            combo->SelectItem(i, false, false);
            if (auto* tabs = SubAs<dui::TabLayout>(kFunctionTabs)) {
                tabs->SelectItem(function);
                tabs->SetVisible(true);
            }
            return true;
        }
    }
    return false;
}

// Choosing any category hides the raw bytes. Choosing the keyboard category also clears the key
// and the modifier, so the code is built from scratch.
void CKeySetControlUI::OnFunctionSelected() {
    const int function = SelectedFunction();
    if (function < 0) {
        return;
    }
    ShowRawCode(std::nullopt);
    if (auto* tabs = SubAs<dui::TabLayout>(kFunctionTabs)) {
        tabs->SelectItem(function);
        tabs->SetVisible(true);
    }
    if (function == kFunctionKeyboard) {
        if (dui::Control* edit = Sub(kKeyEdit)) {
            edit->SetText("");
        }
        key_usage_ = 0;
        SelectModifier(-1);
    }
}

// The cycle-count layout is shown only for the repeat mode; any other mode, or none, hides it.
void CKeySetControlUI::OnMacroModeSelected() {
    if (dui::Control* cycle = Sub(kMacroCycleLayout)) {
        cycle->SetVisible(ComboSelection(kMacroModeCombo) == kMacroRepeatMode);
    }
}

// --- modifiers and the key edit ---

void CKeySetControlUI::SelectModifier(int n) {
    // Exactly option `n` ends up selected; -1 clears them all.
    for (int i = 0; i < kModifierOptions; ++i) {
        if (auto* option = SubAs<dui::Option>(std::string(kModifierPrefix) + std::to_string(i))) {
            option->Selected(i == n, false);
        }
    }
}

int CKeySetControlUI::SelectedModifier() {
    for (int i = 0; i < kModifierOptions; ++i) {
        auto* option = SubAs<dui::Option>(std::string(kModifierPrefix) + std::to_string(i));
        if (option != nullptr && option->IsSelected()) {
            return i;
        }
    }
    return -1;
}

void CKeySetControlUI::ShowKeyName(std::size_t row) {
    // The key's usage is taken from value2 of its table row; the name goes into the edit as
    // resolved plain text.
    const device::KeyboardKeyRow& key = device::kKeyboardKeys[row];
    key_usage_ = key.code.value2;
    if (dui::Control* edit = Sub(kKeyEdit)) {
        edit->SetResourceText(false);
        edit->SetText(Resolve(key.name));
    }
}

// Rows outside the table, or rows that are not plain keyboard keys, are ignored. A modifier row
// sets the modifier and clears the key. Any other row keeps the chosen modifier, or selects option
// 0 when none is chosen, then shows the key. In both cases `current_` is rebuilt from the
// controls.
void CKeySetControlUI::TakeCapturedRow(std::size_t row) {
    if (row >= device::kKeyboardKeys.size() ||
        device::kKeyboardKeys[row].code.type != device::kCodeKeyboardKey) {
        return;
    }
    if (row < kModifierRows) {
        SelectModifier(ModifierOptionOfRow(row));
        if (dui::Control* edit = Sub(kKeyEdit)) {
            edit->SetText("");
        }
        key_usage_ = 0;
    } else {
        if (SelectedModifier() < 0) {
            SelectModifier(0);
        }
        ShowKeyName(row);
    }
    current_ = BuildKeyboardCode();
}

// --- showing a code ---

void CKeySetControlUI::ShowRawCode(std::optional<AssignmentCode> code) {
    dui::Control* label = Sub(kRawCodeLabel);
    if (label == nullptr) {
        return;
    }
    label->SetVisible(code.has_value());
    if (code) {
        label->SetResourceText(false);
        label->SetText(Resolve(kUnknownCodeKey) + " " + RawCodeText(*code));
    }
}

void CKeySetControlUI::ShowKeyboardCode(AssignmentCode code) {
    if (dui::Control* edit = Sub(kKeyEdit)) {
        edit->SetText("");
    }
    key_usage_ = 0;
    // A single modifier bit equals one modifier row's code {type, value1, 0}. The key is then
    // looked up only among the non-modifier rows; when none matches, the modifier is shown alone
    // with an empty key.
    if (code.value1 != 0) {
        int option = 0;
        for (std::size_t r = 0; r < kModifierRows; ++r) {
            if (device::kKeyboardKeys[r].code == AssignmentCode{code.type, code.value1, 0}) {
                option = ModifierOptionOfRow(r);
                break;
            }
        }
        if (option == 0) {
            // Two modifiers at once: no option shows them; the key alone is kept.
            current_.value1 = 0;
        }
        SelectModifier(option);
        for (std::size_t r = kModifierRows; r < device::kKeyboardKeys.size(); ++r) {
            const AssignmentCode row = device::kKeyboardKeys[r].code;
            if (row.type == device::kCodeKeyboardKey && row.value1 == 0 &&
                row.value2 == code.value2) {
                ShowKeyName(r);
                break;
            }
        }
        return;
    }
    // With no modifier, every row is searched, and a match selects option 0 (no modifier).
    for (std::size_t r = 0; r < device::kKeyboardKeys.size(); ++r) {
        const AssignmentCode row = device::kKeyboardKeys[r].code;
        if (row.type == device::kCodeKeyboardKey && row.value1 == 0 && row.value2 == code.value2) {
            SelectModifier(0);
            ShowKeyName(r);
            return;
        }
    }
    // When no row holds this key, nothing is selected and `current_` keeps only its type.
    SelectModifier(-1);
    current_.value1 = 0;
    current_.value2 = 0;
}

void CKeySetControlUI::ShowMacroCode(AssignmentCode code) {
    const bool repeat = code.type == device::kCodeMacroRepeat;
    // A macro index past the known list clears both combos. Otherwise a repeat code selects the
    // repeat mode, and a plain code selects mode value2, or none when value2 is not below the
    // repeat mode.
    if (code.value1 >= macro_count_) {
        SelectCombo(kMacroCombo, -1);
        SelectCombo(kMacroModeCombo, -1);
    } else {
        SelectCombo(kMacroCombo, code.value1);
        SelectCombo(kMacroModeCombo, repeat ? kMacroRepeatMode
                                            : (code.value2 < kMacroRepeatMode ? code.value2 : -1));
    }
    if (repeat) {
        // For a repeat code, value2 is the repeat count, and it is written into the edit even when
        // the macro index is out of range.
        SetEditNumber(kMacroRepeatField.edit, code.value2);
    }
    if (dui::Control* cycle = Sub(kMacroCycleLayout)) {
        cycle->SetVisible(repeat && code.value1 < macro_count_);
    }
}

void CKeySetControlUI::ShowCode(AssignmentCode code) {
    current_ = code;
    std::optional<int> function;
    // Being equal to the default wins over the type, so a default code always shows the Default
    // category, whatever its bytes are.
    if (code == default_) {
        function = kFunctionDefault;
    } else {
        switch (code.type) {
            case device::kCodeMouseButton:
                function = kFunctionMouseButton;
                SelectRow(kMouseCombo, device::kMouseButtonCodes, code);
                break;
            case device::kCodeTilt:
            case device::kCodeWheel: {
                const bool tilt = code.type == device::kCodeTilt;
                function = tilt ? kFunctionTilt : kFunctionWheel;
                // The top bit of value2 chooses the direction (combo row 1), and the low seven
                // bits hold the amount.
                const bool second = (code.value2 & kDirectionBit) != 0;
                int amount = code.value2 & kAmountMask;
                if (!tilt && second) {
                    amount = kWheelTurn - amount;
                }
                SelectCombo(tilt ? kTiltCombo : kWheelCombo, second ? 1 : 0);
                SetEditNumber(tilt ? kTiltAmountField.edit : kWheelAmountField.edit, amount);
                // value1 packs the delay in its high nibble and the speed in its low nibble; for
                // example, 0x35 shows a delay of 3 and a speed of 5.
                SetEditNumber(tilt ? kTiltDelayField.edit : kWheelDelayField.edit,
                              code.value1 >> 4);
                SetEditNumber(tilt ? kTiltSpeedField.edit : kWheelSpeedField.edit,
                              code.value1 & 0x0F);
                break;
            }
            case device::kCodeDpi:
                function = kFunctionDpi;
                SelectRow(kDpiCombo, device::kDpiFunctionCodes, code);
                break;
            case device::kCodeFire:
                function = kFunctionFire;
                SetEditNumber(kFireIntervalField.edit, code.value1);
                SetEditNumber(kFireClicksField.edit, code.value2);
                break;
            case device::kCodeKeyboardKey:
                // Keyboard-key codes whose value1 is above 128 open the shortcut category; value1
                // equal to 128 is still shown as a keyboard code.
                if (code.value1 > kLastModifierValue) {
                    function = kFunctionShortcut;
                    SelectRow(kShortcutCombo, kShortcutCodes, code);
                } else {
                    function = kFunctionKeyboard;
                    ShowKeyboardCode(code);
                }
                break;
            case device::kCodeConsumer:
                function = kFunctionMedia;
                SelectRow(kMediaCombo, device::kConsumerCodes, code);
                break;
            case device::kCodeSystem:
                function = kFunctionSystem;
                SelectRow(kSystemCombo, device::kSystemCodes, code);
                break;
            case device::kCodeMacro:
            case device::kCodeMacroRepeat:
                function = kFunctionMacro;
                ShowMacroCode(code);
                break;
            case device::kCodeRecoil:
                function = kFunctionRecoil;
                SelectCombo(kRecoilCombo, code.value1);
                break;
            case 0xB0:
                function = kFunctionShortcut;
                SelectCombo(kShortcutCombo, -1);
                break;
            default:
                break;
        }
    }
    // A code of no known category is shown by its bytes, so that nothing is hidden from the
    // user; the editor offers the categories to replace it.
    const bool known = function.has_value() && SelectFunction(*function);
    // A category counts as known only when the combo has an item for it, so a category missing
    // from the combo is also shown by its bytes.
    if (!known) {
        SelectCombo(kFunctionCombo, -1);
        if (dui::Control* tabs = Sub(kFunctionTabs)) {
            tabs->SetVisible(false);
        }
    }
    ShowRawCode(known ? std::nullopt : std::optional<AssignmentCode>(code));
}

// --- building a code ---

AssignmentCode CKeySetControlUI::BuildKeyboardCode() {
    const int option = SelectedModifier();
    // Option n sets bit n-1, so option 1 gives 0x01 and option 4 gives 0x08; option 0 or no
    // selection gives 0. An empty edit gives key 0, so a modifier alone builds {type, bit, 0}.
    const std::uint8_t modifier = option <= 0 ? 0 : static_cast<std::uint8_t>(1u << (option - 1));
    dui::Control* edit = Sub(kKeyEdit);
    const bool empty = edit == nullptr || edit->GetText().empty();
    return {device::kCodeKeyboardKey, modifier, empty ? std::uint8_t{0} : key_usage_};
}

AssignmentCode CKeySetControlUI::BuildCode() {
    // The code starts as the default. The tilt and wheel branch overwrites all three bytes; the
    // other branches replace the code as a whole.
    AssignmentCode code = default_;
    switch (SelectedFunction()) {
        case kFunctionDefault:
            code = default_;
            break;
        case kFunctionMouseButton:
            code = SelectedRow(kMouseCombo, device::kMouseButtonCodes).value_or(current_);
            break;
        case kFunctionTilt:
        case kFunctionWheel: {
            const bool tilt = SelectedFunction() == kFunctionTilt;
            const int amount = ReadField(tilt ? kTiltAmountField : kWheelAmountField);
            const int delay = ReadField(tilt ? kTiltDelayField : kWheelDelayField);
            const int speed = ReadField(tilt ? kTiltSpeedField : kWheelSpeedField);
            const bool second = ComboSelection(tilt ? kTiltCombo : kWheelCombo) == 1;
            code.type = tilt ? device::kCodeTilt : device::kCodeWheel;
            // For example, a delay of 3 and a speed of 5 give 0x35; only the low four bits of each
            // are kept.
            code.value1 = static_cast<std::uint8_t>(((delay & 0x0F) << 4) | (speed & 0x0F));
            if (tilt) {
                // Tilt stores the amount directly, with the top bit for the second direction,
                // while the wheel's second direction stores 128 minus the amount (see kWheelTurn).
                code.value2 = static_cast<std::uint8_t>(second ? (amount | kDirectionBit)
                                                               : (amount & kAmountMask));
            } else {
                code.value2 = static_cast<std::uint8_t>(
                    second ? ((kWheelTurn - amount) | kDirectionBit) : (amount & kAmountMask));
            }
            break;
        }
        case kFunctionDpi:
            code = SelectedRow(kDpiCombo, device::kDpiFunctionCodes).value_or(current_);
            break;
        case kFunctionFire:
            code = {device::kCodeFire, static_cast<std::uint8_t>(ReadField(kFireIntervalField)),
                    static_cast<std::uint8_t>(ReadField(kFireClicksField))};
            break;
        case kFunctionKeyboard:
            code = BuildKeyboardCode();
            break;
        case kFunctionMedia:
            code = SelectedRow(kMediaCombo, device::kConsumerCodes).value_or(current_);
            break;
        case kFunctionSystem:
            code = SelectedRow(kSystemCombo, device::kSystemCodes).value_or(current_);
            break;
        case kFunctionMacro: {
            const int macro = ComboSelection(kMacroCombo);
            // With no macro chosen, or with an empty macro list, the code built earlier is kept. A
            // missing mode selection counts as mode 0.
            if (macro < 0 || macro_count_ == 0) {
                code = current_;
                break;
            }
            const int mode = std::max(ComboSelection(kMacroModeCombo), 0);
            if (mode == kMacroRepeatMode) {
                code = {device::kCodeMacroRepeat, static_cast<std::uint8_t>(macro),
                        static_cast<std::uint8_t>(ReadField(kMacroRepeatField))};
            } else {
                code = {device::kCodeMacro, static_cast<std::uint8_t>(macro),
                        static_cast<std::uint8_t>(mode)};
            }
            break;
        }
        case kFunctionRecoil: {
            const int list = ComboSelection(kRecoilCombo);
            code = list < 0
                       ? current_
                       : AssignmentCode{device::kCodeRecoil, static_cast<std::uint8_t>(list), 0};
            break;
        }
        case kFunctionShortcut:
            code = SelectedRow(kShortcutCombo, kShortcutCodes).value_or(current_);
            break;
        default:
            // No category chosen (a code shown by its bytes): the code stays as it is.
            code = current_;
            break;
    }
    // `current_` follows every build, so the next fallback uses the last code that was built.
    current_ = code;
    return code;
}

// --- edit buttons ---

void CKeySetControlUI::EnableEditButtons(bool enabled) {
    for (const std::string_view name : kEditButtons) {
        if (dui::Control* button = Sub(name)) {
            button->SetEnabled(enabled);
        }
    }
}

bool CKeySetControlUI::EditButtonsEnabled() {
    // The first edit button's own enabled state stands for all three, since EnableEditButtons
    // always sets them together.
    dui::Control* button = Sub(kEditButtons[0]);
    return button != nullptr && button->IsOwnEnabled();
}

// --- the key-info list and the key caps ---

std::string CKeySetControlUI::CapText(AssignmentCode code,
                                      std::span<const std::string> macro_names) {
    for (const CapName& cap : kCapNames) {
        if (cap.code == code) {
            return Resolve(cap.key);
        }
    }
    const device::NameResolver resolve = [this](std::string_view key) { return Resolve(key); };
    switch (code.type) {
        case device::kCodeKeyboard:
        case device::kCodeKeyboardKey: {
            std::string prefix;
            // Bits 0-3 and 4-7 share the four prefixes through the modulo, so, for example, value1
            // 0x02 and 0x20 both resolve "keycap_shift".
            for (std::size_t bit = 0; bit < 8; ++bit) {
                if ((code.value1 & (1u << bit)) != 0) {
                    prefix += Resolve(kCapModifiers[bit % kCapModifiers.size()]);
                }
            }
            // The key is named from value2 alone. Without a key name, the cap shows the modifiers
            // alone, or the close name when there are no modifiers either.
            const std::string_view key =
                device::KeyboardKeyName({device::kCodeKeyboardKey, 0, code.value2});
            if (key.empty()) {
                return prefix.empty() ? Resolve(device::kCloseName) : prefix;
            }
            return prefix + Resolve(key);
        }
        case device::kCodeTilt:
            return Resolve((code.value2 & kDirectionBit) != 0 ? "keycap_tilt_right"
                                                              : "keycap_tilt_left");
        case device::kCodeWheel:
            return Resolve((code.value2 & kDirectionBit) != 0 ? "keycap_wheel_down"
                                                              : "keycap_wheel_up");
        case device::kCodeFire:
            return Resolve("keycap_fire");
        case device::kCodeMacro:
        case device::kCodeMacroRepeat:
            if (code.value1 < macro_names.size()) {
                return macro_names[code.value1];
            }
            return Resolve("keycap_macro");
        default:
            break;
    }
    // Any other type is named by device::CodeText. No text, or the unknown text, falls back to the
    // raw bytes.
    const std::optional<std::string> text = device::CodeText(code, macro_names, resolve);
    if (!text || *text == device::kUnknownCodeText) {
        return RawCodeText(code);
    }
    return *text;
}

void CKeySetControlUI::ShowKeyInfoRow(device::CTalvexUSBDevice& page, int key,
                                      const std::string& name,
                                      const std::optional<std::string>& text) {
    auto* list = dynamic_cast<dui::List*>(page.FindSubControl(kKeyInfoListName));
    if (list == nullptr) {
        return;
    }
    // Rows are indexed by key number, so the list is grown with name and text rows until index
    // `key` exists.
    while (list->GetCount() <= key) {
        auto row = std::make_unique<dui::ListContainerElement>();
        row->SetFixedHeight(device::KeyInfoList::kRowHeight);
        auto name_label = std::make_unique<dui::Label>();
        name_label->SetFixedWidth(device::KeyInfoList::kNameWidth);
        name_label->SetTextColor(0xFFFFFFFF);
        name_label->SetResourceText(false);
        name_label->SetFont(1);
        name_label->SetTextPadding({10, 0, 4, 0});
        name_label->SetMouseEnabled(false);
        auto text_label = std::make_unique<dui::Label>();
        text_label->SetFixedWidth(device::KeyInfoList::kTextWidth);
        text_label->SetTextColor(device::KeyInfoList::kTextColor);
        text_label->SetTextStyle(text_label->GetTextStyle() |
                                 device::KeyInfoList::kTextStyleEndEllipsis);
        text_label->SetResourceText(false);
        text_label->SetFont(1);
        text_label->SetMouseEnabled(false);
        row->Add(std::move(name_label));
        row->Add(std::move(text_label));
        list->Add(std::move(row));
    }
    auto* row = dynamic_cast<dui::Container*>(list->GetItemAt(key));
    if (row == nullptr || row->GetCount() < 2) {
        return;
    }
    row->GetItemAt(0)->SetText(name);
    // Without text, the row keeps whatever text it showed before.
    if (text) {
        row->GetItemAt(1)->SetText(*text);
    }
    dui::Control* button = page.KeyButton(key);
    // The row is shown only when the page has a button for the key and that button is visible.
    row->SetVisible(button != nullptr && button->GetVisibleFlag());
}

void CKeySetControlUI::ShowAssignments(device::CTalvexUSBDevice& page) {
    auto* keyboard = dynamic_cast<device::CTalvexKeyboardDevice*>(&page);
    // Only keyboard pages carry key assignments; any other page is left unchanged.
    if (keyboard == nullptr) {
        return;
    }
    const std::vector<std::string>& macros = keyboard->MacroNames();
    const std::vector<int>& picked = keyboard->SelectedKeys();
    const device::NameResolver resolve = [this](std::string_view key) { return Resolve(key); };
    for (int key = 0; key < static_cast<int>(device::kLogicalKeyCount); ++key) {
        const AssignmentCode code = keyboard->KeyCode(key);
        const AssignmentCode default_code = keyboard->DefaultKeyCode(key);
        const std::string_view name_key =
            device::KeyboardKeyName(device::kDefaultKeyboardKeys[static_cast<std::size_t>(key)]);
        const std::string name = name_key.empty() ? std::string() : Resolve(name_key);
        // An unknown code is shown by its raw bytes, just as CapText does.
        std::optional<std::string> text = device::CodeText(code, macros, resolve);
        if (text && *text == device::kUnknownCodeText) {
            text = RawCodeText(code);
        }
        ShowKeyInfoRow(page, key, name, text);
        auto* button = dynamic_cast<CDeviceKeyButtonUI*>(page.KeyButton(key));
        if (button == nullptr) {
            continue;
        }
        // try_emplace records a button's own legend and font only the first time the button is
        // seen, so after any number of remaps a key set back to its default still gets its
        // original cap.
        const Legend& legend =
            legends_.try_emplace(button, Legend{button->GetRawText(), button->GetFont()})
                .first->second;
        // A remapped key shows its new function in the small font, cut short when too long.
        const bool remapped = code != default_code;
        button->SetText(remapped ? CapText(code, macros) : legend.text);
        button->SetFont(remapped ? kCapFont : legend.font);
        button->SetTextStyle(remapped ? button->GetTextStyle() | dui::kTextEndEllipsis
                                      : button->GetTextStyle() & ~unsigned{dui::kTextEndEllipsis});
        // The tooltip reads "name: text", or just the name when there is no text.
        button->SetToolTip(text ? name + ": " + *text : name);
        // The rubber-band mark follows the device's list of picked keys, so it matches the pick
        // after each refresh.
        button->SetRubberBandSelected(
            std::find(picked.begin(), picked.end(), key) != picked.end() ? 1 : 0);
    }
    // The editor's title names the picked keys.
    if (dui::Control* title = Sub("keyset_picked_key")) {
        std::string names;
        for (const int key : picked) {
            const std::string_view name_key = device::KeyboardKeyName(
                device::kDefaultKeyboardKeys[static_cast<std::size_t>(key)]);
            // Names are joined with ", " in pick order.
            names += (names.empty() ? "" : ", ") + Resolve(name_key);
        }
        title->SetText(names);
    }
    // The list follows the pick: the first picked key's row is marked and scrolled to.
    if (auto* list = dynamic_cast<dui::List*>(page.FindSubControl(kKeyInfoListName))) {
        const int row = picked.empty() ? -1 : picked.front();
        // A first picked key beyond the list's rows clears the list's selection and skips the
        // scroll.
        list->SelectItem(row < list->GetCount() ? row : -1, false, false);
        if (row >= 0 && row < list->GetCount()) {
            list->EnsureVisible(row);
        }
    }
}

}  // namespace calvorn::ui

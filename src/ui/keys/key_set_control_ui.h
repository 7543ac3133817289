#pragma once

// `CKeySetControlUI` ("KeySetControl"): the key-set panel of a device page, found in the page
// under the name "KeySetControlItem". It edits the assignment code of the keys picked on the
// device picture: it shows a code as a function category with its parameters, builds a new
// code from its controls, and holds the edit buttons. Beside the picture it keeps the page's
// key-info list ("device_setkeyinfo_list") and the key caps in step with the assignments.
//
// Function categories (the user data of the items of "keyset_function_combo", and the page of
// "function_switch_tablayout" that each selects):
//   0 default, 1 mouse button, 2 tilt, 3 wheel, 4 DPI (mouse pages), 5 fire key,
//   6 keyboard key with a modifier, 7 media, 8 system, 9 macro, 10 recoil list (mouse pages),
//   11 shortcut.
// The combos of the table categories are filled from the code tables, in their order.
//
// Sub-controls are looked up by name inside the panel on use; an operation whose control is
// missing does nothing. UI thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "device/device_base.h"
#include "device/key_codes.h"
#include "dui/horizontal_layout.h"

namespace calvorn::dui {
class Combo;
class Edit;
}  // namespace calvorn::dui

namespace calvorn::ui {

inline constexpr std::string_view kKeySetControlName = "KeySetControlItem";
inline constexpr std::string_view kKeyInfoListName = "device_setkeyinfo_list";

// The function categories.
enum KeyFunction : int {
    kFunctionDefault = 0,
    kFunctionMouseButton = 1,
    kFunctionTilt = 2,
    kFunctionWheel = 3,
    kFunctionDpi = 4,
    kFunctionFire = 5,
    kFunctionKeyboard = 6,
    kFunctionMedia = 7,
    kFunctionSystem = 8,
    kFunctionMacro = 9,
    kFunctionRecoil = 10,
    kFunctionShortcut = 11,
};
inline constexpr int kFunctionCount = 12;

// The macro play modes of "keyset_macro_over_combo": 0-3 are the firmware's, 4 repeats the
// macro the number of times in "keyset_macro_cycle_edit".
inline constexpr int kMacroPlayModes = 5;
inline constexpr int kMacroRepeatMode = 4;

// The modifier options "key_ComBox_check_" 0-4: none, Ctrl, Shift, Alt, Windows.
inline constexpr int kModifierOptions = 5;

// The shortcut table: Ctrl plus a key.
extern const std::array<device::NamedCode, 11> kShortcutCodes;

// The ranges the parameter edits are clamped to.
struct NumberField {
    std::string_view edit;
    int min;
    int max;
};
inline constexpr NumberField kTiltAmountField{"keyset_mouseswing_num_edit", 0, 127};
inline constexpr NumberField kTiltDelayField{"keyset_mouseswing_delay_edit", 0, 15};
inline constexpr NumberField kTiltSpeedField{"keyset_mouseswing_speed_edit", 0, 15};
// Down turns of 1 to 128 notches are coded as 128 - amount with bit 7 set.
inline constexpr NumberField kWheelAmountField{"keyset_mousewheel_num_edit", 0, 128};
inline constexpr NumberField kWheelDelayField{"keyset_mousewheel_delay_edit", 0, 15};
inline constexpr NumberField kWheelSpeedField{"keyset_mousewheel_speed_edit", 0, 15};
inline constexpr NumberField kFireIntervalField{"keyset_mousefire_interval_edit", 0, 255};
inline constexpr NumberField kFireClicksField{"keyset_mousefire_num_edit", 0, 255};
inline constexpr NumberField kMacroRepeatField{"keyset_macro_cycle_edit", 1, 255};

// The number typed into an edit, read as a decimal integer and clamped to `field`: text
// without a number reads as the field's minimum, a number out of range as its nearest end.
int ClampedNumber(std::string_view text, const NumberField& field);

// The text shown for a code the tables do not know: its three bytes in hexadecimal.
std::string RawCodeText(device::AssignmentCode code);

class CKeySetControlUI : public dui::HorizontalLayout, public device::IKeySetPanel {
public:
    std::string_view GetClass() const override { return "KeySetControl"; }

    // --- IKeySetPanel ---
    // Stores the kind; a keyboard page (1) hides the DPI and recoil categories.
    void SetPageKind(int kind) override;
    int PageKind() const { return page_kind_; }
    // Refills "keyset_macro_combo" with one row per name and selects none.
    void FillMacroList(std::span<const std::string> names) override;
    // Stores both codes and shows the current one.
    void SetCodes(device::AssignmentCode current, device::AssignmentCode default_code) override;
    void ShowEditor(bool shown) override;
    void ShowAssignments(device::CTalvexUSBDevice& page) override;

    // --- the code ---
    device::AssignmentCode CurrentCode() const { return current_; }
    device::AssignmentCode DefaultCode() const { return default_; }
    void ShowDefault() { ShowCode(default_); }
    void ShowCurrent() { ShowCode(current_); }
    // Shows `code`: selects its category and page and sets the page's controls. A code whose
    // category the panel does not know shows its raw bytes and no category.
    void ShowCode(device::AssignmentCode code);
    // Builds the code from the controls, stores it as the current code and returns it. The
    // parameter edits are clamped to their fields first (and show the clamped numbers).
    device::AssignmentCode BuildCode();
    // The category selected in "keyset_function_combo"; -1 when none is.
    int SelectedFunction();
    // Selects the page of category `function` (a keyboard key starts empty, no modifier).
    void OnFunctionSelected();
    // Shows "keyset_macro_cycle_layout" exactly when the repeat mode is selected.
    void OnMacroModeSelected();

    // --- the keyboard key ---
    // Unchecks every modifier option, then checks option `n` (none for n outside 0-4).
    void SelectModifier(int n);
    // The first checked modifier option, or -1.
    int SelectedModifier();
    // A key row captured from the keyboard (a row of the keyboard table of type 0x20): a
    // modifier row checks its option and empties the key edit; another row names the key
    // (option none when no option is checked). The current code takes the row's code with
    // the checked modifier.
    void TakeCapturedRow(std::size_t row);

    // Enables or disables "key_butt_keysave", "key_butt_keycancel" and "key_butt_prosave".
    void EnableEditButtons(bool enabled);
    bool EditButtonsEnabled();

    // The short text a key cap shows for `code`: a remapped key's new function.
    std::string CapText(device::AssignmentCode code, std::span<const std::string> macro_names);

    // The panel of a device page: the device's key-set panel, else the page's
    // "KeySetControlItem"; null when the page has neither.
    static CKeySetControlUI* Of(device::CTalvexUSBDevice& page);

    void SetManager(dui::PaintManager* manager, dui::Control* parent, bool init) override;

private:
    dui::Control* Sub(std::string_view name);
    template <typename T>
    T* SubAs(std::string_view name) {
        return dynamic_cast<T*>(Sub(name));
    }
    // Resolves a language key into the current language's text (through "text_test").
    std::string Resolve(std::string_view key);
    // Fills the table combos from the code tables (once).
    void FillTables();
    void FillCombo(std::string_view name, std::span<const std::string_view> keys);
    // Selects the row of `combo` whose code is `code`; none when no row has it.
    void SelectRow(std::string_view combo, std::span<const device::NamedCode> table,
                   device::AssignmentCode code);
    int ComboSelection(std::string_view name);
    void SelectCombo(std::string_view name, int index);
    void SetEditNumber(std::string_view name, int value);
    int ReadField(const NumberField& field);
    // Shows category `function` (its combo item and page); false when the combo has none.
    bool SelectFunction(int function);
    void ShowKeyName(std::size_t row);
    void ShowRawCode(std::optional<device::AssignmentCode> code);
    void ShowKeyboardCode(device::AssignmentCode code);
    void ShowMacroCode(device::AssignmentCode code);
    device::AssignmentCode BuildKeyboardCode();
    // The table row selected in `combo`, or nullopt.
    std::optional<device::AssignmentCode> SelectedRow(std::string_view combo,
                                                      std::span<const device::NamedCode> table);
    void ShowKeyInfoRow(device::CTalvexUSBDevice& page, int key, const std::string& name,
                        const std::optional<std::string>& text);

    int page_kind_ = 0;
    device::AssignmentCode current_;
    device::AssignmentCode default_;
    // The usage of the key named in the key edit; 0 while the edit is empty.
    std::uint8_t key_usage_ = 0;
    std::size_t macro_count_ = 0;
    bool tables_filled_ = false;
    // The legends the key caps were built with, by button: a key back at its default code
    // shows its own legend again.
    struct Legend {
        std::string text;
        int font = 0;
    };
    std::unordered_map<const dui::Control*, Legend> legends_;
};

}  // namespace calvorn::ui

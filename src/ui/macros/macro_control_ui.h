#pragma once

// `CMacroControlUI` ("MacroControl", built from "XML\CustomControlXML\MacroControl.xml"): the
// macro panel of a keyboard page, found in the page under the name "MacroControlItem". It
// shows the device's macro library ("macro_name_list", one row per macro, user data = the
// macro's identifier) and the actions of the selected macro ("macro_action_list", one row per
// action), and carries out the library and editing operations. The files are
// macro/macro_store.h's; every change of the index is written at once, and the action list is
// written to the macro file by SaveMacro, which the handlers call after every edit.
//
// Action rows: a list row named "macro_action" (height 30) holding the name label (the key,
// button or movement), the action label (press or release; a movement's count) and the delay
// edit "macro_delay" (at most 6 digits). The row's user data is its event as JSON text
// (macro_event.h); the delay edit is the authority for the delay.
//
// Long macros: a selected macro's rows are added in slices on a panel timer, so the first
// rows show at once and the window stays responsive while the rest fill in. Every operation
// that reads or changes the rows first completes the list (FinishFilling).
//
// Recording (for the recorder): InsertActions places a batch of recorded events relative to
// the selected row, ReplaceActionInput changes the selected row's key, SetActionDelay fills
// the delay of an earlier row, and SetRecording switches the panel's recording state. The
// recorder bounds the list (3000 rows) itself; the panel bounds nothing.
//
// UI thread only.

#include <json/json.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dui/horizontal_layout.h"
#include "macro/macro_store.h"

namespace calvorn::dui {
class List;
}

namespace calvorn::ui {

inline constexpr std::string_view kMacroControlName = "MacroControlItem";
inline constexpr std::string_view kMacroControlLayout = "XML\\CustomControlXML\\MacroControl.xml";
inline constexpr std::string_view kMacroActionMenuLayout = "XML\\Menus\\macro_action_menu.xml";
inline constexpr std::string_view kActionRowName = "macro_action";
inline constexpr std::string_view kDelayEditName = "macro_delay";
inline constexpr int kActionRowHeight = 30;
inline constexpr int kDefaultConstantDelay = 50;
// Rows added at once when a macro is selected, and per timer tick after that.
inline constexpr int kFirstFillRows = 64;
inline constexpr int kFillSliceRows = 256;
inline constexpr std::uint32_t kFillTimer = 4102;

// Where InsertActions puts a batch.
enum class ActionPlacement {
    kAppend,  // at the end; the last new row is selected
    kBefore,  // just before the selected row, which stays selected (nothing without one)
    kAfter,   // just after the selected row; the last new row is selected (nothing without one)
};

enum class RenameOutcome {
    kNoSelection,  // nothing selected: nothing changed
    kBlank,        // empty or white space: refused silently
    kTaken,        // another macro (or this one, in any letter case) has the name
    kRenamed,
};
struct RenameResult {
    RenameOutcome outcome = RenameOutcome::kNoSelection;
    int index = -1;
    std::string name;
};

struct ImportResult {
    std::string name;                         // the new macro's name; empty when refused
    std::optional<std::string_view> problem;  // language key saying why it was refused
};

class CMacroControlUI : public dui::HorizontalLayout {
public:
    CMacroControlUI();
    std::string_view GetClass() const override { return "MacroControl"; }
    void DoEvent(dui::UiEvent& event) override;

    // --- library ---
    void SetMacroFolder(const std::filesystem::path& folder);
    const std::filesystem::path& MacroFolder() const { return store_.Folder(); }
    const macro::MacroStore& Store() const { return store_; }
    // Fills "macro_name_list" from the index file and selects the first macro.
    void LoadMacroList();
    // Loads the selected macro's actions (empties the list when nothing is selected).
    void SelectMacro();
    // Selects macro `index` and loads it; false when there is no such macro.
    bool SelectMacroAt(int index);
    // Adds "macro_" + n (the smallest free n) and selects it; empty when the list is full.
    std::string AddMacro();
    // Deletes the selected macro (its file, row and index element), then selects the first
    // macro. Returns the deleted index, or -1 when nothing was selected. The key repair and
    // the confirmations are the caller's.
    int DeleteMacro();
    // Renames the selected macro to `name` (the text of "macro_edit_macroname").
    RenameResult RenameMacro(std::string_view name);
    // Checks the file at `path`, and when it is a macro adds a macro and copies the file in.
    ImportResult ImportMacro(const std::filesystem::path& path);
    // Saves the selected macro and copies its file to `path`; false when nothing is
    // selected or the copy failed.
    bool ExportMacro(const std::filesystem::path& path);
    // Writes the action list into the selected macro's file. True when written (or when
    // nothing is selected).
    bool SaveMacro();
    // Reloads the selected macro, dropping unsaved edits.
    void CancelMacroEdit() { SelectMacro(); }
    // The selected macro's index, -1 for none.
    int GetSelectedMacro() const;
    std::vector<std::string> MacroNames() const;
    int MacroCount() const;

    // --- editing (nothing happens without a selected row or at the list's edge) ---
    void MoveActionUp();
    void MoveActionDown();
    void MoveActionToTop();
    void MoveActionToBottom();
    void DeleteAction();
    void DeleteAllActions();
    // Inserts the action a button or menu command names: "left_down", "left_up",
    // "left_click" and the same for "right", "middle", "forward" and "back";
    // "macro_inset_moveleftkey_btn" and the right, up and down buttons (the count from their
    // edits). The new rows follow the selected row (row 0 when none) with the constant delay,
    // and the last one is selected. False for other names.
    bool InsertMouseAction(std::string_view source);
    // The constant delay (50 at first), and the same after taking the value of
    // "macro_fixed_time_edit" (capped at 65535, written back to the edit).
    int ConstantDelay() const { return constant_delay_; }
    int ReadConstantDelay();
    // Whether "macro_check_time" is selected.
    bool CheckTimeSelected() const;

    // --- rows ---
    int ActionCount();
    int SelectedAction() const;
    void SelectAction(int row);
    // Row `row`'s event with the delay its edit shows; null for no such row.
    Json::Value ActionEvent(int row);
    // All events as SaveMacro would write them.
    Json::Value ActionEvents();
    std::string DelayText(int row);
    // Sets row `row`'s delay edit (as typing does) or its delay (edit and event).
    void SetDelayText(int row, std::string_view text);
    void SetActionDelay(int row, int delay);
    // The shown texts of a row's name and action labels (tests, screenshots).
    std::string NameText(int row);
    std::string ActionText(int row);

    // --- recording ---
    // Inserts `events` (event objects) at `placement`; returns how many were inserted.
    int InsertActions(std::span<const Json::Value> events, ActionPlacement placement);
    // The selected row's event takes `type` and `button`; its action and delay stay.
    bool ReplaceActionInput(int type, int button);
    // Recording state: the lists take no mouse input, the editing controls are disabled,
    // "macro_btn_starredio" is hidden and "macro_btn_stopredio" shown; off reverses it.
    void SetRecording(bool on);
    bool IsRecording() const { return recording_; }
    // Scrolls the selected row into view.
    void EnsureSelectedVisible();

    // --- filling ---
    bool IsFilling() const { return fill_next_ < fill_events_.size(); }
    // Adds the rows still to come at once.
    void FinishFilling();
    // Adds one slice of the rows still to come (the fill timer's work).
    void FillSlice(int rows);

private:
    dui::List* NameList();
    dui::List* ActionList();
    dui::Control* Find(std::string_view name);
    void EnableEditing(bool on);
    void StartFilling(Json::Value events);
    void StopFilling();
    std::unique_ptr<dui::Control> BuildRow(const Json::Value& event);
    void ShowEvent(dui::Control& row, const Json::Value& event);
    // Moves the selected row to `target`.
    void MoveSelectedTo(int target);
    int ReadCount(std::string_view edit_name);
    void InsertAt(int position, const Json::Value& event);
    dui::Control* DelayEdit(int row);

    macro::MacroStore store_;
    int constant_delay_ = kDefaultConstantDelay;
    bool recording_ = false;
    Json::Value fill_events_{Json::arrayValue};
    Json::ArrayIndex fill_next_ = 0;
};

// The panel of a page, or null.
CMacroControlUI* FindMacroPanel(dui::Control* page);

}  // namespace calvorn::ui

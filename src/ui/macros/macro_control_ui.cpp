/*
 * Manages a macro library and the editor for the selected macro. A name list mirrors the store's
 * index, with each item's text as the macro name and its user data as the guid. The action list
 * shows the selected macro's events, one row per event. Selecting a macro reads its events from
 * the store and builds rows in timer-driven slices, so a long macro does not block the window;
 * methods that read or edit rows by index first call FinishFilling so they see every row. Each row
 * keeps its event parsed and as JSON user data, while its delay edit decides the stored delay;
 * ActionEvents gathers the rows for SaveMacro.
 */
#include "ui/macros/macro_control_ui.h"

#include <algorithm>
#include <charconv>

#include "dui/attributes.h"
#include "dui/edit.h"
#include "dui/event.h"
#include "dui/label.h"
#include "dui/list.h"
#include "dui/list_container_element.h"
#include "dui/list_text_element.h"
#include "dui/option.h"
#include "dui/paint_manager.h"
#include "dui/ui_context.h"
#include "macro/macro_event.h"
#include "platform/file_io.h"
#include "storage/time_stamp.h"

namespace calvorn::ui {

namespace {

// Names of layout controls, looked up under this panel by Find.
constexpr std::string_view kNameListName = "macro_name_list";
constexpr std::string_view kActionListName = "macro_action_list";
constexpr std::string_view kNameEditName = "macro_edit_macroname";
constexpr std::string_view kFixedTimeEditName = "macro_fixed_time_edit";
constexpr std::string_view kCheckTimeName = "macro_check_time";

// Controls that work only while a macro is selected.
constexpr std::string_view kSelectionControls[] = {"macro_action_layout", "mouse_move_layout",
                                                   "macro_btn_export", "macro_btn_name_sub",
                                                   "macro_btn_name_edit"};

// Style names resolved through the paint manager; kPressText and kReleaseText are language keys,
// shown with resource text on.
constexpr std::string_view kKeyboardStyle = "macro_label_keyboard_style";
constexpr std::string_view kMouseStyle = "macro_label_mouse_style";
constexpr std::string_view kDownStyle = "macro_label_down_style";
constexpr std::string_view kUpStyle = "macro_label_up_style";
constexpr std::string_view kTextStyle = "macro_label_text_style";
constexpr std::string_view kPressText = "macro_action_down";
constexpr std::string_view kReleaseText = "macro_action_up";
constexpr dui::Color kDelayEditColor = 0xFF444444;
constexpr int kDelayEditHeight = 25;
constexpr int kRowChildPadding = 4;

// Maps the first word of a clicked control's name to a button; InsertMouseAction accepts names of
// the form "<prefix>_down", "<prefix>_up" or "<prefix>_click".
struct MouseCommand {
    std::string_view prefix;
    int button;
};
constexpr MouseCommand kMouseCommands[] = {
    {"left", macro::kButtonLeft},     {"right", macro::kButtonRight},
    {"middle", macro::kButtonMiddle}, {"forward", macro::kButtonForward},
    {"back", macro::kButtonBack},
};

// A move button and the edit whose number, read by ReadCount, becomes the event's count; `down` is
// passed as the press flag and tells the two directions of one axis apart.
struct MoveButton {
    std::string_view button;
    std::string_view count_edit;
    int type;
    bool down;
};
constexpr MoveButton kMoveButtons[] = {
    {"macro_inset_moveleftkey_btn", "mouse_x_left_edit", macro::kTypeMoveHorizontal, true},
    {"macro_inset_moverightkey_btn", "mouse_x_right_edit", macro::kTypeMoveHorizontal, false},
    {"macro_inset_moveupkey_btn", "mouse_y_up_edit", macro::kTypeMoveVertical, true},
    {"macro_inset_movedownkey_btn", "mouse_y_down_edit", macro::kTypeMoveVertical, false},
};

// Key and modifier events get the keyboard style in ShowEvent; every other type gets the mouse
// style.
bool IsKeyType(int type) {
    return type == macro::kTypeKey || type == macro::kTypeModifier;
}

// Applies a style of the window's layout, when the layout defines it.
void ApplyStyle(dui::Control& control, const dui::PaintManager* manager, std::string_view name) {
    // Without a manager no style can be resolved, so the control keeps the look it has.
    if (manager == nullptr) {
        return;
    }
    if (const std::string* style = manager->GetStyle(name)) {
        control.ApplyAttributeList(*style);
    }
}

// An action row: the row's user data holds its event as JSON text, and the row keeps the
// parsed event too, so that a save of thousands of rows parses none of them.
class ActionRow final : public dui::ListContainerElement {
public:
    // Kept equal to the user data by SetRowEvent, which writes both.
    Json::Value event;
};

// The event of a row: the one it keeps, or the one its user data holds.
Json::Value RowEvent(const dui::Control& row) {
    // A row of another type has no parsed copy, so its user data is parsed on each call.
    if (const auto* action = dynamic_cast<const ActionRow*>(&row)) {
        return action->event;
    }
    return macro::EventFromText(row.GetUserData());
}

// Gives a row its event (kept and as user data).
void SetRowEvent(dui::Control& row, const Json::Value& event) {
    if (auto* action = dynamic_cast<ActionRow*>(&row)) {
        action->event = event;
    }
    row.SetUserData(macro::EventText(event));
}

// Shows the name with language key `key`; a key the language does not have shows its last
// part ("keyboard_key_LShift": "LShift") rather than the whole key.
void ShowNameKey(dui::Control& label, const dui::PaintManager* manager, std::string_view key) {
    // Resolve returning the key unchanged means the language lacks it; an empty key or a missing
    // manager counts as known and is shown as a resource key.
    const bool known =
        key.empty() || manager == nullptr || manager->Context().Language().Resolve(key) != key;
    label.SetResourceText(known);
    if (known) {
        label.SetText(key);
        return;
    }
    // Each prefix is tried once, in order, so "mouse_key_X" shows "X" and a key with neither
    // prefix is shown whole.
    for (const std::string_view prefix : {"keyboard_key_", "mouse_key_"}) {
        if (key.starts_with(prefix)) {
            key.remove_prefix(prefix.size());
        }
    }
    label.SetText(key);
}

}  // namespace

CMacroControlUI::CMacroControlUI() = default;

// Null when the page is null or the control found under kMacroControlName is not a macro panel.
CMacroControlUI* FindMacroPanel(dui::Control* page) {
    if (page == nullptr) {
        return nullptr;
    }
    return dynamic_cast<CMacroControlUI*>(page->FindByName(kMacroControlName));
}

void CMacroControlUI::DoEvent(dui::UiEvent& event) {
    // Each fill timer tick adds the next kFillSliceRows rows; every other event goes to the
    // layout.
    if (event.type == dui::EventType::kTimer && event.wparam == kFillTimer) {
        FillSlice(kFillSliceRows);
        return;
    }
    HorizontalLayout::DoEvent(event);
}

dui::Control* CMacroControlUI::Find(std::string_view name) {
    return FindByName(name);
}

dui::List* CMacroControlUI::NameList() {
    return dynamic_cast<dui::List*>(Find(kNameListName));
}

dui::List* CMacroControlUI::ActionList() {
    return dynamic_cast<dui::List*>(Find(kActionListName));
}

// --- library ---

void CMacroControlUI::SetMacroFolder(const std::filesystem::path& folder) {
    store_.SetFolder(folder);
}

// Stops filling first so rows of the previous macro are not appended after the list changes. With
// an empty index nothing is selected and SelectMacro disables the editing controls.
void CMacroControlUI::LoadMacroList() {
    dui::List* names = NameList();
    if (store_.Folder().empty() || names == nullptr) {
        return;
    }
    StopFilling();
    names->RemoveAll();
    for (const macro::MacroEntry& entry : store_.ReadIndex()) {
        auto item = std::make_unique<dui::ListTextElement>();
        // Macro names are shown as typed, not looked up as language keys.
        item->SetResourceText(false);
        item->SetFixedHeight(kActionRowHeight);
        item->SetText(entry.name);
        item->SetUserData(entry.guid);
        names->Add(std::move(item));
    }
    if (names->GetCount() > 0) {
        names->SelectItem(0, false, false);
    }
    SelectMacro();
}

void CMacroControlUI::EnableEditing(bool on) {
    for (const std::string_view name : kSelectionControls) {
        if (dui::Control* control = Find(name)) {
            control->SetEnabled(on);
        }
    }
}

// Clears the rows, then loads the selected macro; with no selection or an item without a guid it
// only disables the controls in kSelectionControls.
void CMacroControlUI::SelectMacro() {
    dui::List* names = NameList();
    dui::List* actions = ActionList();
    StopFilling();
    if (actions != nullptr) {
        actions->RemoveAll();
    }
    const int selected = names != nullptr ? names->GetCurSel() : -1;
    dui::Control* item = selected >= 0 ? names->GetItemAt(selected) : nullptr;
    if (item == nullptr || item->GetUserData().empty()) {
        EnableEditing(false);
        return;
    }
    EnableEditing(true);
    // The first kFirstFillRows rows are built now, the rest on the fill timer.
    StartFilling(store_.ReadEvents(item->GetUserData()));
}

// An index out of range returns false and leaves the selection as it was.
bool CMacroControlUI::SelectMacroAt(int index) {
    dui::List* names = NameList();
    if (names == nullptr || index < 0 || index >= names->GetCount()) {
        return false;
    }
    names->SelectItem(index, false, false);
    SelectMacro();
    return true;
}

// Returns an empty name when the list or folder is missing or kMaxMacros macros exist. The new
// item's index is the count before Add, and the store entry is written at that same index so the
// index file keeps the list's order.
std::string CMacroControlUI::AddMacro() {
    dui::List* names = NameList();
    if (names == nullptr || store_.Folder().empty() ||
        static_cast<std::size_t>(names->GetCount()) >= macro::kMaxMacros) {
        return {};
    }
    const std::string name = macro::NextMacroName(MacroNames());
    const std::string guid = storage::MakeTimeStamp();
    auto item = std::make_unique<dui::ListTextElement>();
    item->SetResourceText(false);
    item->SetFixedHeight(kActionRowHeight);
    item->SetText(name);
    item->SetUserData(guid);
    const int index = names->GetCount();
    names->Add(std::move(item));
    store_.SetEntry(static_cast<std::size_t>(index), {name, guid});
    names->SelectItem(index, false, false);
    SelectMacro();
    return name;
}

// Returns the removed index, or -1 without a selection. The guid is read before the item leaves
// the list, and the store entry is removed at the same position so the two stay aligned; the first
// remaining macro is then selected.
int CMacroControlUI::DeleteMacro() {
    dui::List* names = NameList();
    const int selected = GetSelectedMacro();
    if (names == nullptr || selected < 0) {
        return -1;
    }
    StopFilling();
    dui::Control* item = names->GetItemAt(selected);
    store_.RemoveMacro(item->GetUserData());
    names->Remove(item);
    if (dui::List* actions = ActionList()) {
        actions->RemoveAll();
    }
    store_.RemoveEntry(static_cast<std::size_t>(selected));
    if (names->GetCount() > 0) {
        names->SelectItem(0, false, false);
    }
    SelectMacro();
    return selected;
}

// A default result when nothing is selected. The new name is compared with every name, the
// selected one included, so a name matching the current one (by SameMacroName) gives kTaken.
// Success clears the name edit.
RenameResult CMacroControlUI::RenameMacro(std::string_view name) {
    dui::List* names = NameList();
    const int selected = GetSelectedMacro();
    if (names == nullptr || selected < 0) {
        return {};
    }
    if (macro::IsBlankName(name)) {
        return {RenameOutcome::kBlank, -1, {}};
    }
    for (const std::string& existing : MacroNames()) {
        if (macro::SameMacroName(existing, name)) {
            return {RenameOutcome::kTaken, selected, {}};
        }
    }
    names->GetItemAt(selected)->SetText(name);
    store_.RenameEntry(static_cast<std::size_t>(selected), name);
    if (dui::Control* edit = Find(kNameEditName)) {
        edit->SetText("");
    }
    return {RenameOutcome::kRenamed, selected, std::string(name)};
}

// A file with a problem changes nothing. AddMacro selects the new entry, so GetSelectedMacro is
// its index; if writing the bytes fails the new entry stays and its name is returned with the
// problem key. SelectMacro then loads the written events.
ImportResult CMacroControlUI::ImportMacro(const std::filesystem::path& path) {
    if (path.empty()) {
        return {};
    }
    // The file is read and checked whole before the library changes.
    macro::MacroFileCheck check = macro::CheckMacroFile(path);
    if (check.problem) {
        return {{}, check.problem};
    }
    const std::string name = AddMacro();
    if (name.empty()) {
        return {{}, "macro_list_full"};
    }
    dui::Control* item = NameList()->GetItemAt(GetSelectedMacro());
    if (!store_.WriteMacroBytes(item->GetUserData(), check.bytes)) {
        return {name, "macro_save_failed"};
    }
    SelectMacro();
    return {name, std::nullopt};
}

// Saves the rows first so the exported file holds the edits, then copies the stored file's bytes;
// false on an empty path, no selection, or a failed save, read or write.
bool CMacroControlUI::ExportMacro(const std::filesystem::path& path) {
    const int selected = GetSelectedMacro();
    if (path.empty() || selected < 0 || !SaveMacro()) {
        return false;
    }
    const std::filesystem::path source =
        store_.MacroPath(NameList()->GetItemAt(selected)->GetUserData());
    const std::optional<std::string> bytes = platform::ReadWholeFile(source);
    return bytes && platform::WriteFileAtomically(path, *bytes);
}

// No selection, or an item without a guid, counts as success. ActionEvents also completes filling,
// so every row is written.
bool CMacroControlUI::SaveMacro() {
    const int selected = GetSelectedMacro();
    if (selected < 0) {
        return true;
    }
    const dui::Control* item = NameList()->GetItemAt(selected);
    if (item->GetUserData().empty()) {
        return true;
    }
    return store_.WriteMacro(item->GetText(), item->GetUserData(), ActionEvents());
}

// NameList is not const, hence the cast. An empty list gives -1; otherwise GetCurSel, which can
// itself be -1.
int CMacroControlUI::GetSelectedMacro() const {
    auto* self = const_cast<CMacroControlUI*>(this);
    dui::List* names = self->NameList();
    if (names == nullptr || names->GetCount() == 0) {
        return -1;
    }
    return names->GetCurSel();
}

// In list order, so index i names store entry i.
std::vector<std::string> CMacroControlUI::MacroNames() const {
    std::vector<std::string> result;
    auto* self = const_cast<CMacroControlUI*>(this);
    if (dui::List* names = self->NameList()) {
        for (int i = 0; i < names->GetCount(); ++i) {
            result.push_back(names->GetItemAt(i)->GetText());
        }
    }
    return result;
}

int CMacroControlUI::MacroCount() const {
    auto* self = const_cast<CMacroControlUI*>(this);
    dui::List* names = self->NameList();
    return names != nullptr ? names->GetCount() : 0;
}

// --- rows ---

std::unique_ptr<dui::Control> CMacroControlUI::BuildRow(const Json::Value& event) {
    const dui::PaintManager* manager = GetManager();
    auto row = std::make_unique<ActionRow>();
    row->SetName(kActionRowName);
    row->SetFixedHeight(kActionRowHeight);
    row->SetChildPadding(kRowChildPadding);
    auto name = std::make_unique<dui::Label>();
    auto action = std::make_unique<dui::Label>();
    auto delay = std::make_unique<dui::Edit>();
    delay->SetName(kDelayEditName);
    ApplyStyle(*delay, manager, kTextStyle);
    delay->SetBkColor(kDelayEditColor);
    delay->SetFixedHeight(kDelayEditHeight);
    delay->SetMaxChar(macro::kDelayDigits);
    delay->SetNumberOnly(true);
    delay->SetResourceText(false);
    delay->SetText(std::to_string(macro::EventDelay(event)));
    row->Add(std::move(name));
    row->Add(std::move(action));
    row->Add(std::move(delay));
    ShowEvent(*row, event);
    return row;
}

// Styles and texts of a row's two labels for `event`, and the event as the row's user data.
void CMacroControlUI::ShowEvent(dui::Control& row, const Json::Value& event) {
    // A row with fewer than two children is left as it is, its event included.
    auto* container = dynamic_cast<dui::Container*>(&row);
    if (container == nullptr || container->GetCount() < 2) {
        return;
    }
    const dui::PaintManager* manager = GetManager();
    dui::Control& name = *container->GetItemAt(0);
    dui::Control& action = *container->GetItemAt(1);
    const int type = macro::EventType(event);
    ApplyStyle(name, manager, IsKeyType(type) ? kKeyboardStyle : kMouseStyle);
    ShowNameKey(name, manager, macro::EventNameKey(event));
    // Move events show their button field as a number: the count InsertMouseAction passes where
    // other events pass a button.
    if (type == macro::kTypeMoveHorizontal || type == macro::kTypeMoveVertical) {
        ApplyStyle(action, manager, kTextStyle);
        action.SetResourceText(false);
        action.SetText(std::to_string(macro::EventButton(event)));
    } else if (type >= macro::kTypeMouseOther2 && type <= macro::kTypeMoveVertical) {
        ApplyStyle(action, manager, kTextStyle);
        action.SetText("");
    } else {
        // The remaining types show press or release as a language key, styled down or up.
        const bool down = macro::IsPress(event);
        ApplyStyle(action, manager, down ? kDownStyle : kUpStyle);
        action.SetResourceText(true);
        action.SetText(down ? kPressText : kReleaseText);
    }
    SetRowEvent(row, event);
}

// The third child of the row; null when the row is missing or has fewer than three children.
dui::Control* CMacroControlUI::DelayEdit(int row) {
    dui::List* actions = ActionList();
    auto* container =
        actions != nullptr ? dynamic_cast<dui::Container*>(actions->GetItemAt(row)) : nullptr;
    return container != nullptr && container->GetCount() >= 3 ? container->GetItemAt(2) : nullptr;
}

// Finishes filling so the count includes rows not built yet.
int CMacroControlUI::ActionCount() {
    FinishFilling();
    dui::List* actions = ActionList();
    return actions != nullptr ? actions->GetCount() : 0;
}

// Unlike most row methods this one does not finish filling.
int CMacroControlUI::SelectedAction() const {
    auto* self = const_cast<CMacroControlUI*>(this);
    dui::List* actions = self->ActionList();
    return actions != nullptr ? actions->GetCurSel() : -1;
}

void CMacroControlUI::SelectAction(int row) {
    FinishFilling();
    if (dui::List* actions = ActionList()) {
        actions->SelectItem(row, false, false);
    }
}

// The row's event with Delay taken from its edit as normalized text; the row itself is not
// changed. A missing row or one without an event gives a null value.
Json::Value CMacroControlUI::ActionEvent(int row) {
    FinishFilling();
    dui::List* actions = ActionList();
    dui::Control* control = actions != nullptr ? actions->GetItemAt(row) : nullptr;
    if (control == nullptr) {
        return Json::Value();
    }
    Json::Value event = RowEvent(*control);
    if (event.isNull()) {
        return event;
    }
    if (dui::Control* edit = DelayEdit(row)) {
        event["Delay"] = std::to_string(macro::DelayFromText(edit->GetText()));
    }
    return event;
}

// Events in row order; rows after the first row without an event are not included.
Json::Value CMacroControlUI::ActionEvents() {
    FinishFilling();
    Json::Value events(Json::arrayValue);
    dui::List* actions = ActionList();
    const int count = actions != nullptr ? actions->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        dui::Control* row = actions->GetItemAt(i);
        Json::Value event = RowEvent(*row);
        // A row without an event ends the macro.
        if (event.isNull()) {
            break;
        }
        // The edit is the authority: an empty one means 0, and it shows what is stored.
        const std::string delay = std::to_string(
            macro::DelayFromText(DelayEdit(i) != nullptr ? DelayEdit(i)->GetText() : ""));
        // An empty edit, for instance, is set to "0" here and the event's Delay becomes "0".
        if (dui::Control* edit = DelayEdit(i); edit != nullptr && edit->GetText() != delay) {
            edit->SetText(delay);
        }
        // The row is rewritten only when its stored delay differs, so unchanged rows are not
        // serialized again.
        if (event["Delay"] != Json::Value(delay)) {
            event["Delay"] = delay;
            SetRowEvent(*row, event);
        }
        events.append(std::move(event));
    }
    return events;
}

std::string CMacroControlUI::DelayText(int row) {
    FinishFilling();
    dui::Control* edit = DelayEdit(row);
    return edit != nullptr ? edit->GetText() : std::string();
}

// Only the edit changes; the row's event takes the new delay when ActionEvent or ActionEvents next
// read it.
void CMacroControlUI::SetDelayText(int row, std::string_view text) {
    FinishFilling();
    if (dui::Control* edit = DelayEdit(row)) {
        edit->SetText(text);
    }
}

// The delay is clamped to 0..kMaxDelay, so -5 is stored and shown as "0"; event and edit both get
// the same text.
void CMacroControlUI::SetActionDelay(int row, int delay) {
    FinishFilling();
    dui::List* actions = ActionList();
    dui::Control* control = actions != nullptr ? actions->GetItemAt(row) : nullptr;
    if (control == nullptr) {
        return;
    }
    const std::string text = std::to_string(std::clamp(delay, 0, macro::kMaxDelay));
    Json::Value event = RowEvent(*control);
    if (!event.isNull()) {
        event["Delay"] = text;
        SetRowEvent(*control, event);
    }
    if (dui::Control* edit = DelayEdit(row)) {
        edit->SetText(text);
    }
}

// The text of the row's first child, the name label; empty when the row is missing.
std::string CMacroControlUI::NameText(int row) {
    FinishFilling();
    dui::List* actions = ActionList();
    auto* container =
        actions != nullptr ? dynamic_cast<dui::Container*>(actions->GetItemAt(row)) : nullptr;
    return container != nullptr ? container->GetItemAt(0)->GetText() : std::string();
}

std::string CMacroControlUI::ActionText(int row) {
    FinishFilling();
    dui::List* actions = ActionList();
    auto* container =
        actions != nullptr ? dynamic_cast<dui::Container*>(actions->GetItemAt(row)) : nullptr;
    return container != nullptr ? container->GetItemAt(1)->GetText() : std::string();
}

// Builds the row and adds it at `position`; it neither finishes filling nor selects the row.
void CMacroControlUI::InsertAt(int position, const Json::Value& event) {
    if (dui::List* actions = ActionList()) {
        actions->AddAt(BuildRow(event), position);
    }
}

// --- filling ---

void CMacroControlUI::StartFilling(Json::Value events) {
    fill_events_ = std::move(events);
    fill_next_ = 0;
    FillSlice(kFirstFillRows);
}

// Drops the pending events and the timer; rows already built stay in the list.
void CMacroControlUI::StopFilling() {
    if (dui::PaintManager* manager = GetManager()) {
        manager->KillTimer(this, kFillTimer);
    }
    fill_events_ = Json::Value(Json::arrayValue);
    fill_next_ = 0;
}

// Adds up to `rows` rows. When events remain, the timer is armed again for the next slice; if it
// cannot be set, the rest are built now so no event is left unshown.
void CMacroControlUI::FillSlice(int rows) {
    dui::List* actions = ActionList();
    if (actions == nullptr || !IsFilling()) {
        StopFilling();
        return;
    }
    for (int i = 0; i < rows && IsFilling(); ++i) {
        actions->Add(BuildRow(fill_events_[fill_next_++]));
    }
    if (!IsFilling()) {
        StopFilling();
        return;
    }
    dui::PaintManager* manager = GetManager();
    if (manager == nullptr || !manager->SetTimer(this, kFillTimer, 1)) {
        FinishFilling();
    }
}

// Builds every remaining row at once; without an action list the pending events are dropped by
// StopFilling.
void CMacroControlUI::FinishFilling() {
    if (!IsFilling()) {
        return;
    }
    dui::List* actions = ActionList();
    while (actions != nullptr && IsFilling()) {
        actions->Add(BuildRow(fill_events_[fill_next_++]));
    }
    StopFilling();
}

// --- editing ---

void CMacroControlUI::MoveSelectedTo(int target) {
    dui::List* actions = ActionList();
    const int selected = SelectedAction();
    if (actions == nullptr || selected < 0 || target == selected) {
        return;
    }
    const Json::Value event = ActionEvent(selected);
    actions->Remove(actions->GetItemAt(selected));
    InsertAt(target, event.isNull() ? Json::Value(Json::objectValue) : event);
    actions->SelectItem(target, false, false);
}

// MoveSelectedTo does not finish filling itself, so each mover does it before reading the
// selection.
void CMacroControlUI::MoveActionUp() {
    FinishFilling();
    const int selected = SelectedAction();
    if (selected > 0) {
        MoveSelectedTo(selected - 1);
    }
}

// Nothing happens when the last row is selected or nothing is.
void CMacroControlUI::MoveActionDown() {
    FinishFilling();
    const int selected = SelectedAction();
    if (selected >= 0 && selected != ActionCount() - 1) {
        MoveSelectedTo(selected + 1);
    }
}

void CMacroControlUI::MoveActionToTop() {
    FinishFilling();
    const int selected = SelectedAction();
    if (selected > 0) {
        MoveSelectedTo(0);
    }
}

void CMacroControlUI::MoveActionToBottom() {
    FinishFilling();
    const int selected = SelectedAction();
    if (selected >= 0 && selected != ActionCount() - 1) {
        MoveSelectedTo(ActionCount() - 1);
    }
}

// What is selected after the removal is left to the list.
void CMacroControlUI::DeleteAction() {
    FinishFilling();
    dui::List* actions = ActionList();
    const int selected = SelectedAction();
    if (actions != nullptr && selected >= 0) {
        actions->Remove(actions->GetItemAt(selected));
    }
}

// Stops filling first so pending rows are not added after the list is cleared, then clears the
// selection.
void CMacroControlUI::DeleteAllActions() {
    StopFilling();
    if (dui::List* actions = ActionList()) {
        actions->RemoveAll();
        actions->SelectItem(-1, false, false);
    }
}

// Parses leading digits only, so "12px" reads 12, and keeps the low 8 bits: "300" reads 300 & 0xFF
// = 44 and "-1" reads 255. No digits read 0; a number too large for long reads 0xFF.
int CMacroControlUI::ReadCount(std::string_view edit_name) {
    dui::Control* edit = Find(edit_name);
    const std::string text = edit != nullptr ? edit->GetText() : std::string();
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) {
        // No number, or one too long for any count: what the edit's digits say is lost.
        return error == std::errc::result_out_of_range ? 0xFF : 0;
    }
    return static_cast<int>(value & 0xFF);
}

// Rewrites the edit with the value DelayFromText gives, so it shows what is used; the value is
// cached and returned while the edit is missing.
int CMacroControlUI::ReadConstantDelay() {
    dui::Control* edit = Find(kFixedTimeEditName);
    if (edit == nullptr) {
        return constant_delay_;
    }
    const int value = macro::DelayFromText(edit->GetText());
    if (edit->GetText() != std::to_string(value)) {
        edit->SetText(std::to_string(value));
    }
    constant_delay_ = value;
    return constant_delay_;
}

// False when the option is missing.
bool CMacroControlUI::CheckTimeSelected() const {
    auto* self = const_cast<CMacroControlUI*>(this);
    const auto* check = dynamic_cast<const dui::Option*>(self->Find(kCheckTimeName));
    return check != nullptr && check->IsSelected();
}

// `source` is a control name. A move button makes one move event; "_down" makes a press, "_up" a
// release and "_click" both, press first. The check after the prefix needs an underscore and at
// least one more character, so "left" or "leftx" match nothing.
bool CMacroControlUI::InsertMouseAction(std::string_view source) {
    std::vector<Json::Value> events;
    constexpr int delay = 0;
    for (const MoveButton& move : kMoveButtons) {
        if (source == move.button) {
            events.push_back(
                macro::MakeEvent(move.type, ReadCount(move.count_edit), move.down, delay));
        }
    }
    for (const MouseCommand& command : kMouseCommands) {
        if (!source.starts_with(command.prefix) ||
            source.substr(command.prefix.size()).size() < 2 ||
            source[command.prefix.size()] != '_') {
            continue;
        }
        const std::string_view what = source.substr(command.prefix.size() + 1);
        if (what == "down" || what == "click") {
            events.push_back(
                macro::MakeEvent(macro::kTypeMouseButton, command.button, true, delay));
        }
        if (what == "up" || what == "click") {
            events.push_back(
                macro::MakeEvent(macro::kTypeMouseButton, command.button, false, delay));
        }
    }
    if (events.empty()) {
        return false;
    }
    // The constant delay as the edit shows it now.
    const std::string constant = std::to_string(ReadConstantDelay());
    for (Json::Value& event : events) {
        // This replaces the 0 each event got from MakeEvent.
        event["Delay"] = constant;
    }
    FinishFilling();
    dui::List* actions = ActionList();
    if (actions == nullptr) {
        return false;
    }
    for (const Json::Value& event : events) {
        const int count = actions->GetCount();
        const int selected = actions->GetCurSel();
        // An empty list inserts at 0, a selection inserts after it, and a list without a selection
        // inserts at 1. Each inserted event becomes the selection, so with row 3 selected a click
        // puts its press at 4 and its release at 5.
        const int position = count == 0 ? 0 : (selected >= 0 ? selected + 1 : 1);
        InsertAt(position, event);
        actions->SelectItem(position, false, false);
    }
    return true;
}

// --- recording ---

int CMacroControlUI::InsertActions(std::span<const Json::Value> events, ActionPlacement placement) {
    FinishFilling();
    dui::List* actions = ActionList();
    if (actions == nullptr || events.empty()) {
        return 0;
    }
    const int selected = actions->GetCurSel();
    int position = 0;
    switch (placement) {
        case ActionPlacement::kAppend:
            position = actions->GetCount();
            break;
        case ActionPlacement::kBefore:
            if (selected < 0) {
                return 0;
            }
            position = selected;
            break;
        case ActionPlacement::kAfter:
            if (selected < 0) {
                return 0;
            }
            position = selected + 1;
            break;
    }
    for (const Json::Value& event : events) {
        InsertAt(position++, event);
    }
    const int count = static_cast<int>(events.size());
    // Before keeps the selected row (List::AddAt moved the selection along with it).
    if (placement != ActionPlacement::kBefore) {
        actions->SelectItem(position - 1, false, false);
    }
    return count;
}

// Keeps the row's delay as its edit shows it and replaces only Type and Button, the button cut to
// its low 8 bits; false with no selection or a row without an event.
bool CMacroControlUI::ReplaceActionInput(int type, int button) {
    FinishFilling();
    dui::List* actions = ActionList();
    const int selected = SelectedAction();
    if (actions == nullptr || selected < 0) {
        return false;
    }
    Json::Value event = ActionEvent(selected);
    if (event.isNull()) {
        return false;
    }
    event["Type"] = type;
    event["Button"] = button & 0xFF;
    ShowEvent(*actions->GetItemAt(selected), event);
    return true;
}

// While recording, the name list, tab and action list take no mouse input, so the selection cannot
// change; the action and delay edits are disabled, and the start and stop buttons swap visibility.
void CMacroControlUI::SetRecording(bool on) {
    recording_ = on;
    for (const std::string_view name :
         {kNameListName, std::string_view("macro_name_tab"), kActionListName}) {
        if (dui::Control* control = Find(name)) {
            control->SetMouseEnabled(!on);
        }
    }
    for (const std::string_view name :
         {"macro_tab_macroaction_edit", "macro_tab_macrodelay_edit"}) {
        if (dui::Control* control = Find(name)) {
            control->SetEnabled(!on);
        }
    }
    if (dui::Control* start = Find("macro_btn_starredio")) {
        start->SetVisible(!on);
    }
    if (dui::Control* stop = Find("macro_btn_stopredio")) {
        stop->SetVisible(on);
    }
}

// Scrolls the action list to the selected row, when there is one.
void CMacroControlUI::EnsureSelectedVisible() {
    dui::List* actions = ActionList();
    if (actions != nullptr && actions->GetCurSel() >= 0) {
        actions->EnsureVisible(actions->GetCurSel());
    }
}

}  // namespace calvorn::ui

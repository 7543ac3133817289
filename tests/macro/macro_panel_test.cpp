// The macro panel built from the shipped layout over a temporary macro folder: the library
// operations, the action editor (moves and insertions as a table), delays, imports, the
// recorder's insertion interface and the filling of long macros.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dui/builder.h"
#include "dui/control.h"
#include "dui/fake_window_host.h"
#include "dui/list.h"
#include "dui/option.h"
#include "dui/paint_manager.h"
#include "dui/ui_context.h"
#include "macro/macro_event.h"
#include "platform/clock.h"
#include "platform/test_support.h"
#include "platform/ui_loop.h"
#include "storage/json_file.h"
#include "ui/controls/custom_controls.h"
#include "ui/macros/macro_control_ui.h"

namespace calvorn::ui {
namespace {

namespace fs = std::filesystem;
using macro::MakeEvent;
using platform::testing::TempFolder;

// Reads the whole file as raw bytes. This lets a test check that a refused import left the index
// file byte for byte unchanged, and that an imported macro was stored exactly as its source text.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A key press of usage `button` (rows are told apart by their button).
Json::Value KeyEvent(int button, int delay = 10) {
    // Rows are told apart only by their button, so every helper row is a press. In the editing
    // tests these rows render as "10/<button>/d".
    return MakeEvent(macro::kTypeKey, button, true, delay);
}

class MacroPanelTest : public ::testing::Test {
protected:
    // Custom controls are registered in the factory before the layout is built, because the
    // layout's root has to come out as a CMacroControlUI. The macro folder is pointed at the
    // temporary folder last, once the layout exists.
    MacroPanelTest() {
        context.Resources().LoadIndex("res.xml");
        context.LoadLanguage("lan_cn.xml");
        RegisterCustomControls(context.Factory());
        manager.SetHost(&host);
        std::unique_ptr<dui::Control> root = dui::Builder(manager).Build(kMacroControlLayout);
        panel = dynamic_cast<CMacroControlUI*>(root.get());
        // The failure is recorded and `panel` stays null. For this reason every test starts with
        // ASSERT_NE(panel, nullptr).
        if (panel == nullptr) {
            ADD_FAILURE() << "the layout did not build a macro panel";
            return;
        }
        // From here on the manager owns the root, and `panel` only points into that tree.
        manager.SetRoot(std::move(root));
        manager.SetWindowSize({567, 236});
        manager.UpdateLayout();
        panel->SetMacroFolder(folder.path());
    }

    // Writes a library of macros named `names`, macro i with `events[i]` (when given).
    void WriteLibrary(const std::vector<std::string>& names,
                      const std::vector<Json::Value>& events = {}) {
        // Entries are written by position, and entry i gets the guid "guid_i". Names past
        // events.size() get an index entry but no macro file. Calling this again with one name
        // overwrites slot 0, so each case of a looping test starts from the same macro "m".
        const macro::MacroStore& store = panel->Store();
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string guid = "guid_" + std::to_string(i);
            ASSERT_TRUE(store.SetEntry(i, {names[i], guid}));
            if (i < events.size()) {
                ASSERT_TRUE(store.WriteMacro(names[i], guid, events[i]));
            }
        }
        // The panel reloads the index so that the new library shows in its list.
        panel->LoadMacroList();
    }
    // One macro whose actions are key presses of usages 1..count.
    void WriteCountingMacro(int count) {
        // Button i sets row i apart. For example, count 4 gives the rows "10/1/d" to "10/4/d".
        Json::Value events(Json::arrayValue);
        for (int i = 1; i <= count; ++i) {
            events.append(KeyEvent(i));
        }
        WriteLibrary({"m"}, {events});
    }
    // Each row as "type/button/d|u".
    std::vector<std::string> Rows() {
        // Each row is reduced to a short string, so a whole action table can be compared in one
        // EXPECT_EQ and a mismatch prints readably.
        std::vector<std::string> rows;
        for (int i = 0; i < panel->ActionCount(); ++i) {
            const Json::Value event = panel->ActionEvent(i);
            rows.push_back(std::to_string(macro::EventType(event)) + "/" +
                           std::to_string(macro::EventButton(event)) +
                           (macro::IsPress(event) ? "/d" : "/u"));
        }
        return rows;
    }
    Json::Value SavedEvents(int macro = 0) {
        // Returns what was written to disk, not the panel's rows in memory. It looks up the guid
        // at index position `macro` and reads that file's "Events". `at` throws if the index has
        // no such position.
        const std::string guid = panel->Store().ReadIndex().at(macro).guid;
        return storage::ReadJsonFile(panel->Store().MacroPath(guid))["Events"];
    }
    dui::List* ActionListControl() {
        // The result is null if the control is missing or is not a List, so callers assert on it.
        return dynamic_cast<dui::List*>(manager.FindControl("macro_action_list"));
    }
    bool Enabled(std::string_view name) {
        // A control that cannot be found counts as not enabled.
        dui::Control* control = manager.FindControl(name);
        return control != nullptr && control->IsEnabled();
    }
    void SetText(std::string_view name, std::string_view text) {
        dui::Control* control = manager.FindControl(name);
        // ASSERT_NE returns only from this helper, so the calling test continues after a failure.
        ASSERT_NE(control, nullptr) << name;
        control->SetText(text);
    }

    // Members are built in declaration order: the loop needs the clock, the context needs the
    // loop, and the manager needs the context. They are destroyed in reverse order, so the manager
    // goes before the host and the context.
    TempFolder folder;
    platform::FakeClock clock;
    platform::UiLoop loop{clock};
    dui::UiContext context{loop, fs::path(CALVORN_SOURCE_DIR) / "skin"};
    dui::testing::FakeWindowHost host;
    dui::PaintManager manager{context};
    // This pointer does not own the panel; set by the constructor.
    CMacroControlUI* panel = nullptr;
};

TEST_F(MacroPanelTest, AddingNamesMacrosAfterTheFreeNumbersUpToFifty) {
    // Before any macro is selected, the action editor starts disabled.
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(Enabled("macro_action_layout")) << "nothing selected";
    // Numbers 1 and 3 are taken. "Macro_3" differs only in letter case, yet it still blocks number
    // 3.
    WriteLibrary({"macro_1", "Macro_3"});

    // Each new macro takes the lowest free number. Here that is 2, and then 4 because 3 is taken.
    EXPECT_EQ(panel->AddMacro(), "macro_2");
    EXPECT_EQ(panel->AddMacro(), "macro_4");
    // The newly added macro becomes the selection, at index 3, and it has no actions yet.
    EXPECT_EQ(panel->GetSelectedMacro(), 3);
    EXPECT_EQ(panel->ActionCount(), 0);
    for (const std::string_view name :
         {"macro_action_layout", "mouse_move_layout", "macro_btn_export", "macro_btn_name_sub",
          "macro_btn_name_edit"}) {
        EXPECT_TRUE(Enabled(name)) << name;
    }
    const std::vector<macro::MacroEntry> index = panel->Store().ReadIndex();
    // New entries go to the end of the index. Each gets its own non-empty guid, unlike the
    // "guid_i" names that WriteLibrary uses.
    ASSERT_EQ(index.size(), 4u);
    EXPECT_EQ(index[2].name, "macro_2");
    EXPECT_EQ(index[3].name, "macro_4");
    EXPECT_NE(index[2].guid, index[3].guid);
    EXPECT_FALSE(index[3].guid.empty());

    // Macros are added until the library holds 50. The 51st add returns an empty name and leaves
    // the index at 50 entries.
    while (panel->MacroCount() < 50) {
        ASSERT_FALSE(panel->AddMacro().empty());
    }
    EXPECT_EQ(panel->AddMacro(), "");
    EXPECT_EQ(panel->Store().ReadIndex().size(), 50u);
}

TEST_F(MacroPanelTest, DeletingTheMiddleMacroShiftsTheIndexAndRemovesItsFile) {
    ASSERT_NE(panel, nullptr);
    Json::Value one(Json::arrayValue);
    one.append(KeyEvent(4));
    WriteLibrary({"a", "b", "c"}, {one, one, one});
    // The middle macro "b" is selected, and its file is checked before deleting so that its
    // removal means something.
    ASSERT_TRUE(panel->SelectMacroAt(1));
    const fs::path file_b = panel->Store().MacroPath("guid_1");
    ASSERT_TRUE(fs::exists(file_b));

    // DeleteMacro returns the index it removed.
    EXPECT_EQ(panel->DeleteMacro(), 1);

    EXPECT_FALSE(fs::exists(file_b));
    EXPECT_EQ(panel->MacroNames(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(panel->Store().ReadIndex(),
              (std::vector<macro::MacroEntry>{{"a", "guid_0"}, {"c", "guid_2"}}));
    // After deleting row 1, the selection falls to row 0 ("a"), and that macro's single action is
    // loaded.
    EXPECT_EQ(panel->GetSelectedMacro(), 0);
    EXPECT_EQ(panel->ActionCount(), 1);

    // Two more deletions empty the library. A third returns -1, and the editing controls become
    // disabled again.
    panel->DeleteMacro();
    panel->DeleteMacro();
    EXPECT_EQ(panel->MacroCount(), 0);
    EXPECT_EQ(panel->DeleteMacro(), -1);
    EXPECT_FALSE(Enabled("macro_btn_name_sub"));
    EXPECT_FALSE(Enabled("mouse_move_layout"));
}

TEST_F(MacroPanelTest, RenamingRefusesBlankAndTakenNamesInAnyCase) {
    ASSERT_NE(panel, nullptr);
    WriteLibrary({"Jump", "Fire"});
    // The macro being renamed is "Jump", at index 0.
    ASSERT_TRUE(panel->SelectMacroAt(0));
    struct Case {
        std::string name;
        RenameOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"  ", RenameOutcome::kBlank},
        {"jUMP", RenameOutcome::kTaken},  // its own name in other letter case
        {"FIRE", RenameOutcome::kTaken},
        {"Dash", RenameOutcome::kRenamed},
    };
    // Each case types into the name box as the user would. Taken names are compared without regard
    // to case, and this includes the macro's own name. The one rename that is accepted keeps index
    // 0.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SetText("macro_edit_macroname", test.name);
        const RenameResult result = panel->RenameMacro(test.name);
        EXPECT_EQ(result.outcome, test.outcome);
        EXPECT_EQ(result.index, test.outcome == RenameOutcome::kBlank ? -1 : 0);
    }
    EXPECT_EQ(panel->MacroNames(), (std::vector<std::string>{"Dash", "Fire"}));
    EXPECT_EQ(panel->Store().ReadIndex()[0].name, "Dash");
    // After renaming, the name box is left empty.
    EXPECT_EQ(manager.FindControl("macro_edit_macroname")->GetText(), "");
}

// Rows as the editing commands leave them: key presses 1-4 (type 10), the selected row, the
// command, then the rows ("type/button/d|u") and the selection afterwards.
TEST_F(MacroPanelTest, EditingCommandsMoveDeleteAndInsertRows) {
    ASSERT_NE(panel, nullptr);
    struct Case {
        std::string command;
        int selected;
        std::vector<std::string> rows;
        int selected_after;
    };
    // Inserted rows read "type/button/d|u". Clicks add a press and a release, so a click is two
    // rows. The buttons are left 1, right 2, middle 4, back 8 and forward 16. Moves use type 4 for
    // left and right and type 5 for up and down; left and up are presses, right and down are
    // releases. Each move takes its amount from the matching edit box.
    const std::string k1 = "10/1/d", k2 = "10/2/d", k3 = "10/3/d", k4 = "10/4/d";
    // Moving the top row up or the bottom row down changes nothing. With no selection (-1), moves
    // and deletes do nothing. Delete clears the selection.
    const std::vector<Case> cases = {
        {"up", 0, {k1, k2, k3, k4}, 0},
        {"up", 2, {k1, k3, k2, k4}, 1},
        {"up", -1, {k1, k2, k3, k4}, -1},
        {"down", 3, {k1, k2, k3, k4}, 3},
        {"down", 1, {k1, k3, k2, k4}, 2},
        {"top", 2, {k3, k1, k2, k4}, 0},
        {"top", 0, {k1, k2, k3, k4}, 0},
        {"bottom", 1, {k1, k3, k4, k2}, 3},
        {"bottom", 3, {k1, k2, k3, k4}, 3},
        {"delete", 1, {k1, k3, k4}, -1},
        {"delete", -1, {k1, k2, k3, k4}, -1},
        {"deleteall", 2, {}, -1},
        {"left_click", 3, {k1, k2, k3, k4, "1/1/d", "1/1/u"}, 5},
        {"left_click", -1, {k1, "1/1/d", "1/1/u", k2, k3, k4}, 2},
        {"right_down", 0, {k1, "1/2/d", k2, k3, k4}, 1},
        {"forward_up", 1, {k1, k2, "1/16/u", k3, k4}, 2},
        {"back_click", 0, {k1, "1/8/d", "1/8/u", k2, k3, k4}, 2},
        {"middle_up", 3, {k1, k2, k3, k4, "1/4/u"}, 4},
        {"macro_inset_moveleftkey_btn", 0, {k1, "4/300/d", k2, k3, k4}, 1},
        {"macro_inset_moverightkey_btn", 1, {k1, k2, "4/7/u", k3, k4}, 2},
        {"macro_inset_moveupkey_btn", 3, {k1, k2, k3, k4, "5/0/d"}, 4},
        {"macro_inset_movedownkey_btn", 2, {k1, k2, k3, "5/255/u", k4}, 3},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.command + " at " + std::to_string(test.selected));
        // The macro and the four move boxes are set again for every case, so no case depends on
        // the one before it.
        WriteCountingMacro(4);
        SetText("mouse_x_left_edit", "300");  // a count keeps its low 8 bits: 44
        SetText("mouse_x_right_edit", "7");
        SetText("mouse_y_up_edit", "");  // no number: 0
        SetText("mouse_y_down_edit", "255");
        // -1 selects no row.
        panel->SelectAction(test.selected);
        if (test.command == "up") {
            panel->MoveActionUp();
        } else if (test.command == "down") {
            panel->MoveActionDown();
        } else if (test.command == "top") {
            panel->MoveActionToTop();
        } else if (test.command == "bottom") {
            panel->MoveActionToBottom();
        } else if (test.command == "delete") {
            panel->DeleteAction();
        } else if (test.command == "deleteall") {
            panel->DeleteAllActions();
        } else {
            ASSERT_TRUE(panel->InsertMouseAction(test.command));
        }
        std::vector<std::string> expected = test.rows;
        for (std::string& row : expected) {
            // The table spells out the typed value 300 for readability. Here it is swapped for the
            // stored 44, since 300 - 256 = 44.
            if (row == "4/300/d") {
                row = "4/44/d";
            }
        }
        EXPECT_EQ(Rows(), expected);
        EXPECT_EQ(panel->SelectedAction(), test.selected_after);
    }
    EXPECT_FALSE(panel->InsertMouseAction("macro_btn_save"));
}

TEST_F(MacroPanelTest, InsertedActionsTakeTheConstantDelayAndShowTheirNames) {
    ASSERT_NE(panel, nullptr);
    WriteLibrary({"m"}, {Json::Value(Json::arrayValue)});
    EXPECT_EQ(panel->ConstantDelay(), kDefaultConstantDelay);

    // Into an empty list: row 0, selected.
    ASSERT_TRUE(panel->InsertMouseAction("left_down"));
    EXPECT_EQ(panel->SelectedAction(), 0);
    EXPECT_EQ(panel->DelayText(0), "50");

    // A typed constant delay of 99999 is limited to 65535 on the next insert. The limited value is
    // also written back into the box.
    SetText("macro_fixed_time_edit", "99999");
    SetText("mouse_y_down_edit", "12");
    ASSERT_TRUE(panel->InsertMouseAction("macro_inset_movedownkey_btn"));
    EXPECT_EQ(panel->ConstantDelay(), 65535);
    EXPECT_EQ(manager.FindControl("macro_fixed_time_edit")->GetText(), "65535");
    EXPECT_EQ(panel->DelayText(1), "65535");
    // Button rows show a name and "Press". Move rows show their amount in the action column.
    EXPECT_EQ(panel->NameText(0), "Left button");
    EXPECT_EQ(panel->ActionText(0), "Press");
    EXPECT_EQ(panel->NameText(1), "Move down");
    EXPECT_EQ(panel->ActionText(1), "12");
}

TEST_F(MacroPanelTest, DelaysAreReadInBothFormsAndSavedAsDigits) {
    ASSERT_NE(panel, nullptr);
    Json::Value events(Json::arrayValue);
    // The delays use both stored forms: a number (0), and the string "70000", which is above the
    // limit and shows as 65535.
    Json::Value first = KeyEvent(1);
    first["Delay"] = 0;  // a fresh recording's first event
    events.append(first);
    events.append(KeyEvent(2, 300));
    Json::Value long_delay = KeyEvent(3);
    long_delay["Delay"] = "70000";
    events.append(long_delay);
    WriteLibrary({"m"}, {events});
    EXPECT_EQ(panel->DelayText(0), "0");
    EXPECT_EQ(panel->DelayText(1), "300");
    EXPECT_EQ(panel->DelayText(2), "65535");

    // An emptied delay is stored as "0"; a delay typed and then moved keeps its value.
    panel->SetDelayText(0, "");
    // Row 2 (button 3) gets the delay 250 and then moves up to row 1. The saved file shows [0,
    // 250, 300], with button 3 now at index 1, so the typed delay moved with its row.
    panel->SetDelayText(2, "250");
    panel->SelectAction(2);
    panel->MoveActionUp();
    ASSERT_TRUE(panel->SaveMacro());
    EXPECT_EQ(panel->DelayText(0), "0");
    const Json::Value saved = SavedEvents();
    ASSERT_EQ(saved.size(), 3u);
    // Delays are saved as strings of digits. An emptied delay is saved as "0".
    EXPECT_EQ(saved[0]["Delay"], Json::Value("0"));
    EXPECT_EQ(saved[1]["Delay"], Json::Value("250"));
    EXPECT_EQ(saved[1]["Button"].asInt(), 3);
    EXPECT_EQ(saved[2]["Delay"], Json::Value("300"));

    // Undo reloads the file.
    panel->DeleteAllActions();
    // After every action is deleted, cancelling brings back the three saved rows.
    panel->CancelMacroEdit();
    EXPECT_EQ(panel->ActionCount(), 3);
}

TEST_F(MacroPanelTest, ImportTakesGoodFilesWholeAndRefusesOthersWithoutChange) {
    ASSERT_NE(panel, nullptr);
    WriteLibrary({"kept"}, {Json::Value(Json::arrayValue)});
    const std::string index_before = ReadText(panel->Store().IndexPath());
    const fs::path bad = folder / "bad.mac";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // ImportMacro reads it.
    std::ofstream(bad)
        << R"({"Events": [{"Action": "down", "Button": 1, "Delay": "0", "Type": 77}]})";
    // Event type 77 is rejected. The result carries the problem key and no name, the index file
    // stays byte for byte the same, and the library still holds one macro.
    const ImportResult refused = panel->ImportMacro(bad);
    EXPECT_EQ(refused.name, "");
    EXPECT_EQ(refused.problem.value_or(""), "macro_import_unknown_event");
    EXPECT_EQ(ReadText(panel->Store().IndexPath()), index_before);
    EXPECT_EQ(panel->MacroCount(), 1);

    const fs::path good = folder / "good.mac";
    const std::string content = R"({"MacroName": "theirs", "Guid": "x", "Version": 64, "Events": [)"
                                R"({"Action": "down", "Button": 2, "Delay": 0, "Type": 9}, )"
                                R"({"Action": "up", "Button": 2, "Delay": "15", "Type": 9}]})";
    std::ofstream(good) << content;
    const ImportResult imported = panel->ImportMacro(good);
    // The file's own "MacroName" is not used. The import is named by the free-number rule, giving
    // macro_1, and it becomes the selection. Numeric and string delays are both accepted.
    EXPECT_EQ(imported.name, "macro_1");
    EXPECT_FALSE(imported.problem.has_value());
    EXPECT_EQ(panel->GetSelectedMacro(), 1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"9/2/d", "9/2/u"}));
    // The key's name from the language, or the table's short name while it has none.
    EXPECT_THAT(panel->NameText(0),
                ::testing::AnyOf("LShift", context.Language().Resolve("keyboard_key_LShift")));
    // The imported file is stored exactly as its source text.
    EXPECT_EQ(ReadText(panel->Store().MacroPath(panel->Store().ReadIndex()[1].guid)), content);

    // Exported, the saved macro carries the list's name.
    const fs::path out = folder / "out.mac";
    ASSERT_TRUE(panel->ExportMacro(out));
    // Export writes the name shown in the list, not "theirs" from the imported file.
    EXPECT_EQ(storage::ReadJsonFile(out)["MacroName"].asString(), "macro_1");
    EXPECT_EQ(storage::ReadJsonFile(out)["Events"].size(), 2u);
}

TEST_F(MacroPanelTest, RecordedBatchesArePlacedAroundTheSelection) {
    ASSERT_NE(panel, nullptr);
    // The batch is a press of usage 8 and a release of usage 9, which appear as rows a and b.
    const std::vector<Json::Value> batch = {MakeEvent(macro::kTypeKey, 8, true, 0),
                                            MakeEvent(macro::kTypeKey, 9, false, 0)};
    struct Case {
        ActionPlacement placement;
        int selected;
        int inserted;
        std::vector<std::string> rows;
        int selected_after;
    };
    const std::string k1 = "10/1/d", k2 = "10/2/d", k3 = "10/3/d", a = "10/8/d", b = "10/9/u";
    const std::vector<Case> cases = {
        {ActionPlacement::kAppend, 0, 2, {k1, k2, k3, a, b}, 4},
        {ActionPlacement::kBefore, 1, 2, {k1, a, b, k2, k3}, 3},
        {ActionPlacement::kAfter, 1, 2, {k1, k2, a, b, k3}, 3},
        {ActionPlacement::kBefore, -1, 0, {k1, k2, k3}, -1},
        {ActionPlacement::kAfter, -1, 0, {k1, k2, k3}, -1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.placement));
        WriteCountingMacro(3);
        panel->SelectAction(test.selected);
        EXPECT_EQ(panel->InsertActions(batch, test.placement), test.inserted);
        EXPECT_EQ(Rows(), test.rows);
        EXPECT_EQ(panel->SelectedAction(), test.selected_after);
    }

    WriteCountingMacro(3);
    panel->SetDelayText(1, "77");
    panel->SelectAction(1);
    // Only the selected row's type and button change. Its press flag and its delay of 77 stay.
    ASSERT_TRUE(panel->ReplaceActionInput(macro::kTypeMouseButton, macro::kButtonRight));
    EXPECT_EQ(Rows(), (std::vector<std::string>{k1, "1/2/d", k3}));
    EXPECT_EQ(panel->DelayText(1), "77");
    EXPECT_EQ(panel->NameText(1), "Right button");
    panel->SetActionDelay(0, 123);
    // A delay set as a number is stored as a string.
    EXPECT_EQ(panel->ActionEvent(0)["Delay"], Json::Value("123"));

    // While recording, the start and stop buttons swap visibility, the move buttons are disabled
    // and the list takes no mouse input. Stopping undoes all of this.
    panel->SetRecording(true);
    EXPECT_TRUE(panel->IsRecording());
    EXPECT_FALSE(manager.FindControl("macro_btn_starredio")->IsVisible());
    EXPECT_TRUE(manager.FindControl("macro_btn_stopredio")->IsVisible());
    EXPECT_FALSE(Enabled("macro_btn_up"));
    EXPECT_FALSE(manager.FindControl("macro_action_list")->IsMouseEnabled());
    panel->SetRecording(false);
    EXPECT_TRUE(manager.FindControl("macro_btn_starredio")->IsVisible());
    EXPECT_TRUE(Enabled("macro_btn_up"));
}

// A long macro shows its first rows at once and fills in the rest on the panel's timer.
TEST_F(MacroPanelTest, LongMacrosFillInSlices) {
    ASSERT_NE(panel, nullptr);
    WriteCountingMacro(3000);
    dui::List* list = ActionListControl();
    ASSERT_NE(list, nullptr);
    // Only the first kFirstFillRows rows exist right after loading. Each 1 ms tick of the loop
    // adds more.
    EXPECT_EQ(list->GetCount(), kFirstFillRows);
    EXPECT_TRUE(panel->IsFilling());
    loop.AdvanceBy(platform::Millis(1));
    EXPECT_GT(list->GetCount(), kFirstFillRows);
    // The loop is capped at 100 ticks, so a fill that never ends fails the test instead of hanging
    // it.
    for (int tick = 0; tick < 100 && panel->IsFilling(); ++tick) {
        loop.AdvanceBy(platform::Millis(1));
    }
    EXPECT_FALSE(panel->IsFilling());
    EXPECT_EQ(list->GetCount(), 3000);
    // The stored button keeps only its low byte, so row 2999 holds 3000 & 0xFF = 184.
    EXPECT_EQ(panel->ActionEvent(2999)["Button"].asInt(), 3000 & 0xFF);

    // An edit while rows are still coming completes the list first.
    WriteCountingMacro(1000);
    panel->SelectAction(0);
    // The move is made while a new fill of 1000 rows is still running. It first completes the
    // list, so row 0 (button 1) ends up at row 999.
    panel->MoveActionToBottom();
    EXPECT_EQ(panel->ActionCount(), 1000);
    EXPECT_EQ(panel->ActionEvent(999)["Button"].asInt(), 1);
}

}  // namespace
}  // namespace calvorn::ui

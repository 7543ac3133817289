// The keys tab end to end: the main window over a simulated keyboard, its real page and the
// key-set panel from the shipped layouts. A key is picked on the picture, given another
// function, saved to the keyboard, cancelled and set back to its default; what the keyboard
// holds, what the profile holds and what the picture and the key-info list show is checked.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "device/keyboard_device.h"
#include "dui/combo.h"
#include "dui/container.h"
#include "dui/fake_window_host.h"
#include "dui/list.h"
#include "dui/option.h"
#include "hid/virtual_hid_backend.h"
#include "platform/input_tap.h"
#include "platform/test_support.h"
#include "platform/trace.h"
#include "shell/main_wnd.h"
#include "shell/simulated_window_test.h"
#include "sim/simulated_keyboards.h"
#include "storage/json_file.h"
#include "transport/report_protocol.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/device_key_button.h"
#include "ui/device_option_ui.h"
#include "ui/keys/key_set_control_ui.h"

namespace calvorn::shell {
namespace {

using device::AssignmentCode;
using testing::AnsweringPrompt;

// Index of the key whose button is "key_64" and whose cap shows "A".
constexpr int kKeyA = 64;
// Three bytes per assignment; the profile stores them as one integer, so {0x30, 0xCD, 0x00} is
// saved as 0x30CD00.
constexpr AssignmentCode kPlayPause{0x30, 0xCD, 0x00};
constexpr AssignmentCode kSleep{0x40, 0x02, 0x00};
// The code the simulated keyboard holds for A before any edit; in the profile it is 0x200004.
constexpr AssignmentCode kFactoryA{0x20, 0x00, 0x04};

class KeysTabTest : public testing::SimulatedWindowTest {
protected:
    // The macro library is written before Open so the page finds it when it loads. Frames are
    // recorded so RequestLog can tell which writes were sent.
    void SetUp() override {
        WriteMacroLibrary();
        MainWndOptions options;
        options.updater_program = folder / "Update" / "updater";
        sim::SimKeyboardConfig config;
        config.record_frames = true;
        Open(prompt, std::move(options), {1000, 640}, config);
        panel = ui::CKeySetControlUI::Of(*page);
        ASSERT_NE(panel, nullptr);
    }
    // Destroys the window inside the test, before the fixture's own teardown runs.
    void TearDown() override { window.reset(); }

    // One macro in the user's library, so that saving has macros to send.
    void WriteMacroLibrary() {
        // The macro index and the macro file go where the program looks for the user's keyboard
        // data, under the temporary data folder.
        const std::filesystem::path keyboard = folder / "data" / "Calvorn" / "keyboard";
        std::filesystem::create_directories(keyboard);
        Json::Value index(Json::objectValue);
        Json::Value entry(Json::objectValue);
        entry["MacroName"] = "Reload";
        entry["Guid"] = "reload";
        index["MacroInfo"].append(entry);
        ASSERT_TRUE(storage::WriteJsonFile(keyboard / "macro.config", index));
        Json::Value macro(Json::objectValue);
        // One key pressed and then released, 20 ms apart.
        for (const char* action : {"down", "up"}) {
            Json::Value event(Json::objectValue);
            event["Delay"] = "20";
            event["Type"] = 1;
            event["Action"] = action;
            event["Button"] = 0x15;
            macro["Events"].append(event);
        }
        ASSERT_TRUE(storage::WriteJsonFile(keyboard / "reload.mac", macro));
    }

    template <typename T = dui::Control>
    T* Find(std::string_view name) {
        auto* control = dynamic_cast<T*>(window->Manager().FindControl(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    // The notification is sent, and then the loop runs until idle, so that work the click posts is
    // done before the test checks anything.
    void Click(std::string_view name) {
        window->Manager().SendNotify(Find(name), "click");
        loop.RunUntilIdle();
    }
    void ShowKeysTab() {
        Find<dui::Option>("key_Op_tab")->Selected(true);
        loop.RunUntilIdle();
    }
    // Chooses the category whose item carries `function`, then row `row` of `combo`, as the
    // user does in the drop lists.
    void Choose(int function, std::string_view combo, int row) {
        // Every item is checked, so the last item whose user data is the function number is the
        // one selected.
        auto* functions = Find<dui::Combo>("keyset_function_combo");
        for (int i = 0; i < functions->GetCount(); ++i) {
            if (functions->GetItemAt(i)->GetUserData() == std::to_string(function)) {
                functions->SelectItem(i);
            }
        }
        Find<dui::Combo>(combo)->SelectItem(row);
        loop.RunUntilIdle();
    }
    AssignmentCode KeyboardHoldsAt(int key) {
        // The key table is ordered by position, not by key number, at three bytes each: position p
        // is bytes 3p to 3p+2.
        const int position = page->PositionOf(key);
        const std::vector<std::uint8_t>& table = keyboards.Keyboard(0).Memory().key_table;
        const auto at = static_cast<std::size_t>(position) * 3;
        EXPECT_LT(at + 2, table.size());
        return {table[at], table[at + 1], table[at + 2]};
    }
    int ProfileAssignment(int key) {
        // Unlike the keyboard's table, the profile's KeyList is indexed by key number.
        const Json::Value profile = storage::ReadJsonFile(page->GetProfileName());
        return profile["Device"][0]["KeyList"][key]["Assignment"].asInt();
    }
    std::string InfoText(int key) {
        auto* list = Find<dui::List>(ui::kKeyInfoListName);
        // Rows are indexed by key number; the second cell holds the function text. A row that is
        // not a container gives an empty string.
        auto* row = dynamic_cast<dui::Container*>(list->GetItemAt(key));
        return row != nullptr ? row->GetItemAt(1)->GetText() : std::string();
    }
    std::string Cap(int key) { return page->KeyButton(key)->GetText(); }
    // The writes among the requests from `first` on, in order, each named once.
    std::string SentSince(std::size_t first) {
        const std::vector<transport::Frame> log = keyboards.Keyboard(0).RequestLog();
        std::string sent;
        std::uint8_t last = 0;
        // Only a change of write command adds a name, so macros, macros, key table, key table
        // gives "macros, key table". Other commands in between neither add a name nor reset
        // `last`.
        for (std::size_t i = first; i < log.size(); ++i) {
            const std::uint8_t command = log[i][transport::kCommandByte];
            const char* name = command == transport::CMD_WRITE_MACROS      ? "macros"
                               : command == transport::CMD_WRITE_KEY_TABLE ? "key table"
                                                                           : nullptr;
            if (name != nullptr && command != last) {
                sent += (sent.empty() ? "" : ", ") + std::string(name);
                last = command;
            }
        }
        return sent;
    }
    // Request frames of key-table writes (a write is sent in several).
    int KeyTableWrites() {
        int writes = 0;
        for (const transport::Frame& request : keyboards.Keyboard(0).RequestLog()) {
            writes += request[transport::kCommandByte] == transport::CMD_WRITE_KEY_TABLE ? 1 : 0;
        }
        return writes;
    }

    AnsweringPrompt prompt;
    ui::CKeySetControlUI* panel = nullptr;
};

TEST_F(KeysTabTest, AKeyGivenPlayPauseIsSavedToTheKeyboardCancelledAndSetBack) {
    ASSERT_EQ(KeyboardHoldsAt(kKeyA), kFactoryA);
    EXPECT_EQ(Cap(kKeyA), "A");

    // On another tab a click on a key picks nothing, so SelectedKey stays -1.
    Click("key_64");
    EXPECT_EQ(page->SelectedKey(), -1) << "keys are picked on the keys tab only";
    ShowKeysTab();
    Click("key_64");
    ASSERT_EQ(page->SelectedKeys(), std::vector<int>{kKeyA});
    EXPECT_TRUE(Find("keyset_layout")->GetVisibleFlag());
    EXPECT_EQ(panel->SelectedFunction(), ui::kFunctionDefault);
    auto* macros = Find<dui::Combo>("keyset_macro_combo");
    ASSERT_EQ(macros->GetCount(), 1) << "the user's macro library";
    EXPECT_EQ(macros->GetItemAt(0)->GetText(), "Reload");

    // Media, Play/Pause: the picture and the list show it at once, the keyboard not yet.
    Choose(ui::kFunctionMedia, "keyset_media_combo", 1);
    EXPECT_EQ(page->KeyCode(kKeyA), kPlayPause);
    EXPECT_EQ(InfoText(kKeyA), "Play/Pause");
    EXPECT_EQ(Cap(kKeyA), "Play");
    EXPECT_TRUE(panel->EditButtonsEnabled());
    EXPECT_EQ(KeyboardHoldsAt(kKeyA), kFactoryA);

    // Counts taken before the save, so the checks below see only what the save sent.
    const int writes = KeyTableWrites();
    const std::size_t before = keyboards.Keyboard(0).RequestLog().size();
    Click("key_butt_prosave");
    const int written = KeyTableWrites();
    EXPECT_GT(written, writes);
    // Macros must reach the keyboard before the key table that may refer to them.
    EXPECT_EQ(SentSince(before), "macros, key table") << "the macros first, then the key table";
    EXPECT_EQ(KeyboardHoldsAt(kKeyA), kPlayPause);
    EXPECT_EQ(ProfileAssignment(kKeyA), 0x30CD00);
    EXPECT_FALSE(panel->EditButtonsEnabled());
    EXPECT_TRUE(prompt.texts.empty()) << "no macro problem to tell";

    // Another function, cancelled: the saved one comes back, nothing is written.
    Choose(ui::kFunctionSystem, "keyset_system_combo", 1);
    EXPECT_EQ(page->KeyCode(kKeyA), kSleep);
    // Saving the profile while an edit is pending still writes the last saved code, 0x30CD00.
    page->SaveProfile();
    EXPECT_EQ(ProfileAssignment(kKeyA), 0x30CD00) << "another save keeps the unsaved edit out";
    // Cancel restores the saved code and the function category, and it sends no key-table frame.
    Click("key_butt_keycancel");
    EXPECT_EQ(page->KeyCode(kKeyA), kPlayPause);
    EXPECT_EQ(panel->SelectedFunction(), ui::kFunctionMedia);
    EXPECT_EQ(InfoText(kKeyA), "Play/Pause");
    EXPECT_EQ(KeyTableWrites(), written);

    // Default gives the key its shipped code back.
    Click("key_butt_keydefalut");
    EXPECT_EQ(page->KeyCode(kKeyA), kFactoryA);
    Click("key_butt_prosave");
    EXPECT_EQ(KeyboardHoldsAt(kKeyA), kFactoryA);
    EXPECT_EQ(ProfileAssignment(kKeyA), 0x200004);
    EXPECT_EQ(InfoText(kKeyA), "A");
    EXPECT_EQ(Cap(kKeyA), "A");

    // A row of the key list picks its key too.
    Find<dui::List>(ui::kKeyInfoListName)->SelectItem(kKeyA + 1);
    loop.RunUntilIdle();
    EXPECT_EQ(page->SelectedKeys(), std::vector<int>{kKeyA + 1});

    // Leaving the tab drops the pick.
    Find<dui::Option>("deng_Op_tab")->Selected(true);
    loop.RunUntilIdle();
    EXPECT_TRUE(page->SelectedKeys().empty());
}

TEST_F(KeysTabTest, ARubberBandOnTheKeysTabPicksEveryKeyItTouched) {
    ShowKeysTab();
    // Marks three keys as touched by the rubber band; "click_select_end" then turns the marks into
    // the pick.
    for (const int key : {kKeyA, kKeyA + 1, 110}) {  // A, S and Fn, which is never picked
        dynamic_cast<ui::CDeviceKeyButtonUI*>(page->KeyButton(key))->SetRubberBandSelected(1);
    }
    window->Manager().SendNotify(page->KeySelectionPanel(), "click_select_end");
    loop.RunUntilIdle();
    // Key 110 is left out of the pick, and its mark is cleared as well.
    EXPECT_EQ(page->SelectedKeys(), (std::vector<int>{kKeyA, kKeyA + 1}));
    EXPECT_EQ(Find("keyset_picked_key")->GetText(), "A, S");
    EXPECT_EQ(dynamic_cast<ui::CDeviceKeyButtonUI*>(page->KeyButton(110))->GetRubberBandSelected(),
              0);

    // One choice changes every picked key; the next key, D, keeps its factory code 0x200007.
    Choose(ui::kFunctionMedia, "keyset_media_combo", 1);
    EXPECT_EQ(page->KeyCode(kKeyA), kPlayPause);
    EXPECT_EQ(page->KeyCode(kKeyA + 1), kPlayPause);
    EXPECT_EQ(page->KeyCode(kKeyA + 2), (AssignmentCode{0x20, 0x00, 0x07})) << "D untouched";
}

TEST_F(KeysTabTest, AKeyPressedInTheKeyEditBecomesTheKeysFunction) {
    ShowKeysTab();
    Click("key_64");
    // Selecting the keyboard category alone; a row of -1 in the media combo picks no media
    // function.
    Choose(ui::kFunctionKeyboard, "keyset_media_combo", -1);
    window->Manager().SendNotify(Find("keyset_keyboard_text_edit"), "setfocus");
    loop.RunUntilIdle();
    platform::InputTapSink* tap = platform::CurrentInputTapSink();
    ASSERT_NE(tap, nullptr) << "focusing the key edit starts the hook";
    // Linux input key codes: 42 is left Shift and 48 is B.
    constexpr std::uint16_t kLinuxLeftShift = 42;
    constexpr std::uint16_t kLinuxB = 48;
    // Shift is released before B is pressed, and the code still carries it: the key gets {0x20,
    // 0x02, 0x05}. The edit shows "B" while the cap shows "Shift+B".
    tap->OnTapKey({kLinuxLeftShift, true, false});
    tap->OnTapKey({kLinuxLeftShift, false, false});
    tap->OnTapKey({kLinuxB, true, false});
    loop.RunUntilIdle();
    EXPECT_EQ(page->KeyCode(kKeyA), (AssignmentCode{0x20, 0x02, 0x05}));
    EXPECT_EQ(Find("keyset_keyboard_text_edit")->GetText(), "B");
    EXPECT_EQ(Cap(kKeyA), "Shift+B");

    window->Manager().SendNotify(Find("keyset_keyboard_text_edit"), "killfocus");
    loop.RunUntilIdle();
    EXPECT_EQ(platform::CurrentInputTapSink(), nullptr) << "leaving the edit stops the hook";
}

TEST_F(KeysTabTest, AKeyListOfAnotherLengthIsRefusedAndNeverWritten) {
    platform::TraceCapture traces;
    const int writes = KeyTableWrites();
    // 100 entries against the keyboard's 126 keys. The list is refused before any frame is sent,
    // so the frame count stays the same.
    const std::vector<std::uint32_t> short_list(100, 0x200004);
    EXPECT_EQ(page->WriteKeyTable(0, short_list), transport::RESULT_NOT_SENT);
    EXPECT_EQ(KeyTableWrites(), writes);
    EXPECT_TRUE(traces.Contains("key list of 100 keys refused: the keyboard has 126"));
    // A refused list does not mark the page as out of step with the keyboard.
    EXPECT_FALSE(page->OutOfStep()) << "a refused list is no transfer failure";
}

}  // namespace
}  // namespace calvorn::shell

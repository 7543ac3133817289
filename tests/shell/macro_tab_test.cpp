// The Macros tab of a keyboard page in the main window, over a simulated keyboard: macros
// made, edited and assigned there reach the keyboard's macro memory as an image compared byte
// for byte with an encoding made here; deleting a macro repairs the keys that ran macros;
// an image too large for the keyboard is refused; imports go through the file dialog.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/keyboard_device.h"
#include "dui/builder.h"
#include "dui/fake_window_host.h"
#include "dui/list.h"
#include "dui/paint_manager.h"
#include "hid/virtual_hid_backend.h"
#include "macro/macro_event.h"
#include "platform/test_support.h"
#include "shell/main_wnd.h"
#include "shell/scripted_file_chooser.h"
#include "shell/shell_test_doubles.h"
#include "shell/simulated_window_test.h"
#include "sim/simulated_keyboards.h"
#include "storage/json_file.h"
#include "ui/controls/custom_controls.h"
#include "ui/device_option_ui.h"
#include "ui/macros/macro_control_ui.h"
#include "ui/macros/macro_handlers.h"

namespace calvorn::shell {
namespace {

namespace fs = std::filesystem;

// One stored action: what the image must carry for it.
struct Action {
    int type;
    int button;
    bool down;
    int delay;
};

// The macro memory image, encoded here from the actions of each macro: marker AA 55, total
// size, list count, ten zero bytes, the offset table, then per list its event count, two zero
// bytes and 4 bytes per event (delay low and high, type with bit 7 for a press, button).
std::vector<std::uint8_t> ExpectedImage(const std::vector<std::vector<Action>>& macros) {
    std::vector<std::uint8_t> image = {0xAA, 0x55, 0, 0, static_cast<std::uint8_t>(macros.size()),
                                       0};
    image.resize(16, 0);
    std::size_t position = 16 + 2 * macros.size();
    for (const std::vector<Action>& actions : macros) {
        image.push_back(static_cast<std::uint8_t>(position & 0xFF));
        image.push_back(static_cast<std::uint8_t>(position >> 8));
        position += 4 + 4 * actions.size();
    }
    for (const std::vector<Action>& actions : macros) {
        image.push_back(static_cast<std::uint8_t>(actions.size()));
        image.push_back(0);
        image.push_back(0);
        image.push_back(0);
        for (const Action& action : actions) {
            image.push_back(static_cast<std::uint8_t>(action.delay & 0xFF));
            image.push_back(static_cast<std::uint8_t>(action.delay >> 8));
            image.push_back(static_cast<std::uint8_t>(action.type | (action.down ? 0x80 : 0)));
            image.push_back(static_cast<std::uint8_t>(action.button));
        }
    }
    image[2] = static_cast<std::uint8_t>(image.size() & 0xFF);
    image[3] = static_cast<std::uint8_t>(image.size() >> 8);
    return image;
}

class MacroTabTest : public testing::SimulatedWindowTest {
protected:
    ~MacroTabTest() override { window.reset(); }

    void Start(std::uint8_t macro_capacity = 32) {
        MainWndOptions options;
        options.updater_program = folder / "updater";
        options.file_chooser = &chooser;
        sim::SimKeyboardConfig config;
        config.product_id = 0x4E93;
        config.macro_capacity = macro_capacity;
        Open(prompt, std::move(options), {800, 572}, config);
        Notify("macro_Op_tab", "selectchanged");
        panel = ui::FindMacroPanel(page);
        ASSERT_NE(panel, nullptr);
    }

    void Notify(std::string_view control, std::string_view type) {
        dui::Control* sender = window->Manager().FindControl(control);
        ASSERT_NE(sender, nullptr) << control;
        window->Manager().SendNotify(sender, type);
        loop.RunUntilIdle();
    }
    void Click(std::string_view control) { Notify(control, "click"); }
    void SetText(std::string_view control, std::string_view text) {
        dui::Control* edit = window->Manager().FindControl(control);
        ASSERT_NE(edit, nullptr) << control;
        edit->SetText(text);
    }

    // Gives logical key `key` the code of macro `macro` in the current profile and applies
    // the profile, as the keyboard asks at attach.
    void AssignMacroInProfile(const std::vector<std::pair<int, int>>& key_macro) {
        const fs::path profile = page->CurrentProfilePath();
        Json::Value document = storage::ReadJsonFile(profile);
        Json::Value& keys = document["Device"][0]["KeyList"];
        ASSERT_TRUE(keys.isArray());
        for (const auto& [key, macro] : key_macro) {
            keys[key]["Assignment"] = 0x700000 | (macro << 8);
        }
        ASSERT_TRUE(storage::WriteJsonFile(profile, document));
        loop.PostMessage(window->Handle(), device::kMsgDeviceParametersRead, 0, 0);
        loop.RunUntilIdle();
    }
    std::vector<std::uint8_t> KeyTableEntry(int position) {
        const sim::SimMemory memory = keyboards.Keyboard(0).Memory();
        const auto at = memory.key_table.begin() + position * 3;
        return std::vector<std::uint8_t>(at, at + 3);
    }
    std::vector<std::uint8_t> MacroMemory(std::size_t bytes) {
        const sim::SimMemory memory = keyboards.Keyboard(0).Memory();
        return std::vector<std::uint8_t>(memory.macro.begin(),
                                         memory.macro.begin() + static_cast<std::ptrdiff_t>(bytes));
    }

    testing::QueuedPrompt prompt;
    ScriptedFileChooser chooser;
    ui::CMacroControlUI* panel = nullptr;
};

// A macro made in the tab, given actions by the buttons, the row menu and a recorder's batch,
// assigned to a key and applied: the keyboard's macro memory holds exactly the image encoded
// here, its key table runs macro 0, and pressing the key plays the actions.
TEST_F(MacroTabTest, AMacroMadeInTheTabPlaysOnTheKeyboard) {
    Start();
    Click("macro_btn_name_add");
    ASSERT_EQ(panel->MacroNames(), std::vector<std::string>{"macro_1"});
    EXPECT_EQ(page->MacroNames(), std::vector<std::string>{"macro_1"});

    SetText("mouse_x_left_edit", "300");
    Click("macro_inset_moveleftkey_btn");
    ASSERT_EQ(panel->ActionCount(), 1);

    // The row menu opens on a row; its click command adds a press and a release.
    dui::Control* row = window->Manager().FindControl(ui::kActionRowName);
    ASSERT_NE(row, nullptr);
    window->Manager().SendNotify(row, "itemactivate");
    ASSERT_NE(window->MacroEditor()->ActionMenu(), nullptr);
    EXPECT_TRUE(window->MacroEditor()->ActionMenu()->IsOpen());
    window->MacroEditor()->OnMenuCommand("left_click");

    const std::vector<Json::Value> recorded = {macro::MakeEvent(macro::kTypeKey, 0x04, true, 0),
                                               macro::MakeEvent(macro::kTypeKey, 0x04, false, 0)};
    panel->SelectAction(2);
    ASSERT_EQ(panel->InsertActions(recorded, ui::ActionPlacement::kAfter), 2);

    // A delay typed into a row is stored when its edit loses the focus.
    panel->SetDelayText(0, "1234");
    dui::List* actions =
        dynamic_cast<dui::List*>(window->Manager().FindControl("macro_action_list"));
    ASSERT_NE(actions, nullptr);
    window->Manager().SendNotify(dynamic_cast<dui::Container*>(actions->GetItemAt(0))->GetItemAt(2),
                                 "killfocus");
    loop.RunUntilIdle();

    const std::vector<Action> expected = {{4, 44, true, 1234},
                                          {1, 1, true, 50},
                                          {1, 1, false, 50},
                                          {10, 4, true, 0},
                                          {10, 4, false, 0}};
    const Json::Value saved = storage::ReadJsonFile(
        panel->Store().MacroPath(panel->Store().ReadIndex().at(0).guid))["Events"];
    ASSERT_EQ(saved.size(), expected.size());
    EXPECT_EQ(saved[0]["Delay"], Json::Value("1234"));

    const int position = page->PositionOf(40);
    ASSERT_GE(position, 0);
    AssignMacroInProfile({{40, 0}});

    EXPECT_EQ(KeyTableEntry(position), (std::vector<std::uint8_t>{0x70, 0, 0}));
    const std::vector<std::uint8_t> image = ExpectedImage({expected});
    ASSERT_EQ(image.size(), 16u + 2 + 4 + 4 * expected.size());
    EXPECT_EQ(MacroMemory(image.size()), image);
    EXPECT_TRUE(prompt.requests.empty());

    ASSERT_TRUE(keyboards.Keyboard(0).PressKey(static_cast<std::uint8_t>(position)));
    const std::vector<sim::SimTypedEvent> typed = keyboards.Keyboard(0).Memory().typed;
    ASSERT_EQ(typed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(typed[i],
                  (sim::SimTypedEvent{0, static_cast<std::uint16_t>(expected[i].delay),
                                      static_cast<std::uint8_t>(expected[i].type), expected[i].down,
                                      static_cast<std::uint8_t>(expected[i].button)}))
            << i;
    }
}

// Deleting macro 1 of three after both questions: the key that ran it gets its default back,
// the key that ran macro 2 runs macro 1, and the keyboard gets the new image and key table.
TEST_F(MacroTabTest, DeletingAMacroRepairsAndResendsTheKeys) {
    Start();
    for (int i = 0; i < 3; ++i) {
        Click("macro_btn_name_add");
        SetText("mouse_y_up_edit", std::to_string(i + 1));
        Click("macro_inset_moveupkey_btn");
    }
    const int p0 = page->PositionOf(40), p1 = page->PositionOf(41), p2 = page->PositionOf(42);
    const std::vector<std::uint8_t> p1_default = KeyTableEntry(p1);
    AssignMacroInProfile({{40, 0}, {41, 1}, {42, 2}});
    ASSERT_EQ(KeyTableEntry(p2), (std::vector<std::uint8_t>{0x70, 2, 0}));

    // Refused at the second question: nothing changes.
    ASSERT_TRUE(panel->SelectMacroAt(1));
    prompt.answers = {1, 0};
    Click("macro_btn_name_sub");
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"message_text_4", "message_text_2"}));
    EXPECT_EQ(panel->MacroCount(), 3);

    prompt.requests.clear();
    prompt.answers = {1, 1};
    Click("macro_btn_name_sub");
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"message_text_4", "message_text_2"}));
    EXPECT_EQ(panel->MacroNames(), (std::vector<std::string>{"macro_1", "macro_3"}));
    EXPECT_EQ(page->MacroNames(), (std::vector<std::string>{"macro_1", "macro_3"}));

    EXPECT_EQ(KeyTableEntry(p0), (std::vector<std::uint8_t>{0x70, 0, 0}));
    EXPECT_EQ(KeyTableEntry(p1), p1_default);
    EXPECT_EQ(KeyTableEntry(p2), (std::vector<std::uint8_t>{0x70, 1, 0}));
    const std::vector<std::uint8_t> image = ExpectedImage({{{5, 1, true, 50}}, {{5, 3, true, 50}}});
    EXPECT_EQ(MacroMemory(image.size()), image);
    const Json::Value saved =
        storage::ReadJsonFile(page->CurrentProfilePath())["Device"][0]["KeyList"];
    EXPECT_EQ(saved[42]["Assignment"].asInt(), 0x700100);
}

// An image larger than the keyboard's macro memory is not sent: the user is told by how many
// actions it is too long.
TEST_F(MacroTabTest, AnImageTooLargeForTheKeyboardIsRefusedWithItsExcess) {
    Start(1);  // 128 bytes
    Click("macro_btn_name_add");
    for (int i = 0; i < 20; ++i) {
        Click("macro_inset_moveleftkey_btn");
    }
    // 16 + 6 + 4 × 20 = 102 bytes fit.
    Click("macro_btn_save");
    EXPECT_TRUE(prompt.requests.empty());
    EXPECT_EQ(MacroMemory(2), (std::vector<std::uint8_t>{0xAA, 0x55}));

    for (int i = 0; i < 20; ++i) {
        Click("macro_inset_moveleftkey_btn");
    }
    keyboards.Keyboard(0).EditMemory(
        [](sim::SimMemory& memory) { std::fill(memory.macro.begin(), memory.macro.end(), 0); });
    // 182 bytes: 54 too many, 13 whole actions + 1.
    Click("macro_btn_save");
    ASSERT_EQ(prompt.requests.size(), 1u);
    EXPECT_FALSE(prompt.requests[0].text_is_key);
    EXPECT_NE(prompt.requests[0].text.find("14"), std::string::npos) << prompt.requests[0].text;
    EXPECT_EQ(MacroMemory(2), (std::vector<std::uint8_t>{0, 0}));
}

TEST_F(MacroTabTest, ImportAndExportGoThroughTheFileDialog) {
    Start();
    const fs::path bad = folder / "photo.mac";
    std::ofstream(bad, std::ios::binary) << "\x89PNG\r\n";
    chooser.Answer(bad);
    Click("macro_btn_import");
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(chooser.asked[0].mode, FileChoice::Mode::kOpen);
    EXPECT_EQ(chooser.asked[0].filter, "Macro Files(*.mac)");
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"macro_import_not_macro"});
    EXPECT_EQ(panel->MacroCount(), 0);

    const fs::path good = folder / "good.mac";
    std::ofstream(good)
        << R"({"Events": [{"Action": "down", "Button": 1, "Delay": "5", "Type": 1}]})";
    chooser.Answer(good);
    Click("macro_btn_import");
    EXPECT_EQ(panel->MacroNames(), std::vector<std::string>{"macro_1"});
    EXPECT_EQ(panel->ActionCount(), 1);

    // Cancelled dialogs change nothing.
    Click("macro_btn_export");
    chooser.Answer(folder / "out.mac");
    Click("macro_btn_export");
    ASSERT_EQ(chooser.asked.size(), 4u);
    EXPECT_EQ(chooser.asked[3].mode, FileChoice::Mode::kSave);
    EXPECT_EQ(chooser.asked[3].suggested_name, "macro_1.mac");
    EXPECT_EQ(storage::ReadJsonFile(folder / "out.mac")["Events"].size(), 1u);
}

// The row menu offers every command of the editor and the recorder.
TEST(MacroActionMenuTest, TheMenuLayoutHasEveryCommand) {
    platform::FakeClock clock;
    platform::UiLoop loop{clock};
    dui::UiContext context{loop, fs::path(CALVORN_SOURCE_DIR) / "skin"};
    context.Resources().LoadIndex("res.xml");
    dui::PaintManager manager{context};
    std::unique_ptr<dui::Control> root = dui::Builder(manager).Build(ui::kMacroActionMenuLayout);
    ASSERT_NE(root, nullptr);
    for (const std::string_view command : {"redio_previous_record_time",
                                           "redio_previous_constant_time",
                                           "redio_previous_ignore_time",
                                           "redio_later_record_time",
                                           "redio_later_constant_time",
                                           "redio_later_ignore_time",
                                           "macro_action_edit",
                                           "left_down",
                                           "left_up",
                                           "left_click",
                                           "right_down",
                                           "right_up",
                                           "right_click",
                                           "middle_down",
                                           "middle_up",
                                           "middle_click",
                                           "forward_down",
                                           "forward_up",
                                           "forward_click",
                                           "back_down",
                                           "back_up",
                                           "back_click"}) {
        EXPECT_NE(root->FindByName(command), nullptr) << command;
    }
}

}  // namespace
}  // namespace calvorn::shell

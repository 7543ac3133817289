// The profile panel in the running window, on a simulated keyboard: switching profiles writes
// exactly the chosen profile's settings page, macro image and key table; a restart brings the
// selected profile back; the buttons reach the panel and refusals are told.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "device/event_image.h"
#include "device/keyboard_device.h"
#include "device/keyboard_settings_page.h"
#include "dui/combo.h"
#include "platform/test_support.h"
#include "shell/main_wnd.h"
#include "shell/scripted_file_chooser.h"
#include "shell/shell_test_doubles.h"
#include "shell/simulated_window_test.h"
#include "sim/factory_layout.h"
#include "sim/simulated_keyboards.h"
#include "storage/json_file.h"
#include "storage/keyboard_profiledata.h"
#include "transport/report_protocol.h"
#include "ui/profiles/device_profile_ui.h"

namespace calvorn::shell {
namespace {

namespace fs = std::filesystem;
using platform::Millis;

// Logical key numbers, used both as KeyList positions in the profile JSON and as arguments to
// KeyCode and FactoryCode.
constexpr int kKeyA = 64;
constexpr int kMacroKey = 65;
constexpr int kLostMacroKey = 66;
// A key assignment lands in the key table as three bytes, high byte first: 0x200005 reads back as
// 0x20, 0x00, 0x05.
constexpr std::uint32_t kCodeOfB = 0x200005;
constexpr std::uint32_t kMacro0 = 0x700000;
// Differs from kMacro0 only in its middle byte; with a single macro in the seeded library, the
// test expects this key to keep its factory code.
constexpr std::uint32_t kMacro5 = 0x700500;
// Each id is also the file stem of its profile, user/<id>.Json, and its position in the list gives
// its combo row.
const char* const kWorkId = "2024_01_01_00_00_00_001";
const char* const kGameId = "2024_01_01_00_00_00_002";

class ProfileSwitchTest : public testing::SimulatedWindowTest {
protected:
    // Seeding in the constructor lets a test rewrite a profile file before calling Start.
    ProfileSwitchTest() { SeedProfiles(); }
    // window belongs to the base fixture but holds a pointer to chooser, so it is destroyed here,
    // before this class's members go.
    ~ProfileSwitchTest() override { window.reset(); }

    // "Work" is the shipped default. "Game" has another effect, brightness and report rate,
    // a speed outside its range, key A giving B, one key playing macro 0 and one playing a
    // macro the library does not have. The library holds one macro.
    void SeedProfiles() {
        fs::create_directories(user);
        // Both profiles start as copies of this shipped document, so Work matches the default
        // exactly.
        const Json::Value shipped =
            storage::ReadJsonFile(fs::path(CALVORN_SOURCE_DIR) / "DefaultData" / "keyboard.Json");
        Json::Value list(Json::objectValue);
        // i is both the list position and the selector for the name and for the Game edits.
        int i = 0;
        for (const char* id : {kWorkId, kGameId}) {
            const std::string name = i == 0 ? "Work" : "Game";
            list["profilelist"][i]["profilename"] = name;
            list["profilelist"][i]["profileUUID"] = id;
            Json::Value profile = shipped;
            profile["profilename"] = name;
            profile["profileUUID"] = id;
            if (i == 1) {
                // Only the first Device entry is edited; a missing entry would be created by
                // operator[] rather than fail.
                Json::Value& device = profile["Device"][0];
                device["LightInfo"]["SelectItem"] = 2;
                device["LightInfo"]["Light"] = 3;
                device["LightInfo"]["Speed"] = 77;
                device["SystemStages"]["PollingRate"] = 2;
                device["KeyList"][kKeyA]["Assignment"] = kCodeOfB;
                device["KeyList"][kMacroKey]["Assignment"] = kMacro0;
                device["KeyList"][kLostMacroKey]["Assignment"] = kMacro5;
            }
            ASSERT_TRUE(storage::WriteJsonFile(user / (std::string(id) + ".Json"), profile));
            ++i;
        }
        // Row 0 selected means the window opens on Work.
        list["profileselect"] = 0;
        ASSERT_TRUE(storage::WriteJsonFile(user / "ProfileList.ini", list));
        Json::Value index(Json::objectValue);
        // The index entry's Guid is the stem of the .mac file written below, which is how the
        // library finds the macro's events.
        index["MacroInfo"][0]["MacroName"] = "burst";
        index["MacroInfo"][0]["Guid"] = "2024_01_01_00_00_01_000";
        Json::Value macro(Json::objectValue);
        macro["Events"][0]["Action"] = "down";
        macro["Events"][0]["Button"] = 4;
        macro["Events"][0]["Delay"] = "20";
        macro["Events"][0]["Type"] = 1;
        ASSERT_TRUE(storage::WriteJsonFile(user / "2024_01_01_00_00_01_000.mac", macro));
        ASSERT_TRUE(storage::WriteJsonFile(user / "macro.config", index));
    }

    // Starts the window and attaches the keyboard (plugged once, kept across restarts).
    void Start() {
        MainWndOptions options;
        options.file_chooser = &chooser;
        sim::SimKeyboardConfig config;
        // Without frame recording, RequestLog would stay empty and CommandsSince could not check
        // anything.
        config.record_frames = true;
        ASSERT_NO_FATAL_FAILURE(Open(prompt, std::move(options), {1000, 640}, config));
        // panel is fetched again on every Start, because a Restart destroys the window that owned
        // the previous one.
        panel = ui::CDeviceProfileUI::Of(*window->CurrentPage());
        ASSERT_NE(panel, nullptr);
    }
    void Restart() {
        window.reset();
        Start();
    }

    sim::SimKeyboard& Keyboard() { return keyboards.Keyboard(0); }
    dui::Combo& Combo() {
        return *dynamic_cast<dui::Combo*>(window->Manager().FindControl("device_profile_combo"));
    }
    void Click(std::string_view name) {
        dui::Control* control = window->Manager().FindControl(name);
        ASSERT_NE(control, nullptr) << name;
        // Running the loop until idle finishes the handlers queued by the notification before the
        // test inspects anything.
        window->Manager().SendNotify(control, "click");
        loop.RunUntilIdle();
    }
    // Picks row `index` in the drop-down list as the user does and waits out the timer.
    void Choose(int index) {
        ASSERT_TRUE(Combo().SelectItem(index));
        loop.RunUntilIdle();
        // Selections restart a timer that fires between 300 and 400 ms after the last one (see
        // QuickChangesApplyOnlyTheLastChoice), so 400 ms always lets it run.
        loop.AdvanceBy(Millis(400));
        loop.RunUntilIdle();
    }
    // The commands of the requests from `from` on, without the periodic power polls and
    // with repeated chunks of one command counted once.
    std::vector<std::uint8_t> CommandsSince(std::size_t from) {
        const std::vector<transport::Frame> log = Keyboard().RequestLog();
        std::vector<std::uint8_t> commands;
        for (std::size_t i = from; i < log.size(); ++i) {
            // Only the command byte is compared, so payload changes leave these sequences alone.
            const std::uint8_t command = log[i][transport::kCommandByte];
            if (command == transport::CMD_READ_PARAM_WINDOW) {
                continue;
            }
            // Runs of one command collapse but BEGIN and END are always kept: BEGIN, WRITE_PARAMS
            // x3, END, BEGIN, WRITE_MACROS x2, END becomes BEGIN, WRITE_PARAMS, END, BEGIN,
            // WRITE_MACROS, END.
            if (commands.empty() || commands.back() != command || command == transport::CMD_BEGIN ||
                command == transport::CMD_END) {
                commands.push_back(command);
            }
        }
        return commands;
    }
    // The settings page profile `id` describes, read with the page's range checks.
    std::vector<std::uint8_t> PageOf(const char* id) {
        storage::CKeyboardProfiledata document;
        document.Load(user / (std::string(id) + ".Json"));
        // Building the expected page with the device's own builder applies the same clamping
        // (Game's speed of 77), so the keyboard's bytes can be compared byte for byte.
        const device::KeyboardSettingsPage settings = device::BuildSettingsPage(
            0, document.ReadLightInfo(),
            device::KeyboardOptions::FromWords(document.ReadSystemStages()));
        return {settings.begin(), settings.end()};
    }
    std::vector<std::uint8_t> KeyboardPage() {
        const sim::SimMemory memory = Keyboard().Memory();
        // Only the first kKeyboardPageSize bytes of parameter memory belong to the settings page.
        return {memory.params.begin(),
                memory.params.begin() + static_cast<std::ptrdiff_t>(device::kKeyboardPageSize)};
    }
    std::array<std::uint8_t, 3> KeyCode(int logical_key) {
        const sim::SimMemory memory = Keyboard().Memory();
        // The table stores three bytes per physical position, so a key at position p occupies
        // bytes 3p to 3p+2; the logical key must first be mapped to its position.
        const auto at = static_cast<std::size_t>(sim::KeyPositionOfLogicalKey(logical_key)) * 3;
        return {memory.key_table[at], memory.key_table[at + 1], memory.key_table[at + 2]};
    }
    std::array<std::uint8_t, 3> FactoryCode(int logical_key) {
        // Unlike KeyCode, the factory table is indexed by the logical key directly.
        const sim::KeyCode code = sim::FactoryKeyCodes()[static_cast<std::size_t>(logical_key)];
        return {code[0], code[1], code[2]};
    }
    int Selected() {
        // Reads the selection persisted on disk, not the combo, so it shows what a restart would
        // load.
        return storage::ReadJsonFile(user / "ProfileList.ini")["profileselect"].asInt();
    }

    fs::path user = folder / "data" / "Calvorn" / "keyboard";
    // Records each message text shown and answers confirmations from its queued answers.
    testing::QueuedPrompt prompt;
    ScriptedFileChooser chooser;
    ui::CDeviceProfileUI* panel = nullptr;
};

TEST_F(ProfileSwitchTest, SwitchingWritesExactlyTheChosenProfileAndARestartKeepsIt) {
    Start();
    EXPECT_EQ(panel->Names(), (std::vector<std::string>{"Work", "Game"}));
    EXPECT_EQ(Combo().GetText(), "Work");
    // Built from the same user folder and capacity the window uses, so it is the image a switch
    // should send.
    const std::vector<std::uint8_t> macro_image =
        device::BuildMacroImage(user, Keyboard().Config().macro_capacity).image;
    ASSERT_FALSE(macro_image.empty());
    // A switch writes three blocks in order, each bracketed by BEGIN and END, with an info read
    // after each of the first two: settings page, macros, key table.
    const std::vector<std::uint8_t> switch_frames = {
        transport::CMD_BEGIN, transport::CMD_WRITE_PARAMS,
        transport::CMD_END,   transport::CMD_READ_INFO,
        transport::CMD_BEGIN, transport::CMD_WRITE_MACROS,
        transport::CMD_END,   transport::CMD_READ_INFO,
        transport::CMD_BEGIN, transport::CMD_WRITE_KEY_TABLE,
        transport::CMD_END};

    std::size_t before = Keyboard().RequestLog().size();
    Choose(1);
    EXPECT_EQ(CommandsSince(before), switch_frames);
    EXPECT_EQ(KeyboardPage(), PageOf(kGameId));
    // Byte 1 of the page carries the effect; Game's SelectItem of 2 must arrive there.
    EXPECT_EQ(KeyboardPage()[1], 2) << "Game's effect";
    const std::vector<std::uint8_t> macro_memory = Keyboard().Memory().macro;
    ASSERT_GE(macro_memory.size(), macro_image.size());
    // Macro memory may be larger than the image, so only the image's length is compared.
    EXPECT_TRUE(std::equal(macro_image.begin(), macro_image.end(), macro_memory.begin()));
    EXPECT_EQ(KeyCode(kKeyA), (std::array<std::uint8_t, 3>{0x20, 0x00, 0x05}));
    EXPECT_EQ(KeyCode(kMacroKey), (std::array<std::uint8_t, 3>{0x70, 0x00, 0x00}));
    EXPECT_EQ(KeyCode(kLostMacroKey), FactoryCode(kLostMacroKey)) << "no such macro";
    EXPECT_EQ(Selected(), 1);
    // The page shows the profile: its name, the preview's effect and the report rate.
    EXPECT_EQ(window->Manager().FindControl("device_profile_name_edit")->GetText(), "Game");
    auto* keyboard = dynamic_cast<device::CTalvexKeyboardDevice*>(window->CurrentPage());
    EXPECT_EQ(keyboard->ActiveLight().mode, 2);
    EXPECT_EQ(keyboard->Options().polling_rate, 2);
    EXPECT_EQ(keyboard->CurrentProfilePath(), user / (std::string(kGameId) + ".Json"));

    before = Keyboard().RequestLog().size();
    // Switching back to Work must also undo Game's key assignments, not just skip them.
    Choose(0);
    EXPECT_EQ(CommandsSince(before), switch_frames);
    EXPECT_EQ(KeyboardPage(), PageOf(kWorkId));
    EXPECT_EQ(KeyCode(kKeyA), FactoryCode(kKeyA));
    EXPECT_EQ(KeyCode(kMacroKey), FactoryCode(kMacroKey));
    EXPECT_EQ(Selected(), 0);

    Choose(1);
    // The keyboard survives the restart, so the assertions after it check both the reloaded
    // selection and memory that no second switch rewrote.
    Restart();
    EXPECT_EQ(Combo().GetText(), "Game");
    EXPECT_EQ(KeyboardPage(), PageOf(kGameId));
    EXPECT_EQ(KeyCode(kKeyA), (std::array<std::uint8_t, 3>{0x20, 0x00, 0x05}));
    // No message of any kind may appear along the way.
    EXPECT_TRUE(prompt.requests.empty());
}

// Two profiles in the custom effect with their own colours: the picture follows the switch,
// although the effect stays the same.
TEST_F(ProfileSwitchTest, ThePreviewTakesTheCustomColoursOfTheChosenProfile) {
    // Switches the profile file to the custom effect and sets the red of the first custom colour,
    // so the two profiles differ only in that one value.
    const auto paint = [this](const char* id, int red) {
        const fs::path path = user / (std::string(id) + ".Json");
        Json::Value profile = storage::ReadJsonFile(path);
        Json::Value& device = profile["Device"][0];
        device["LightInfo"]["SelectItem"] = static_cast<int>(device::kCustomLightEffect);
        device["LightInfo"]["CustomGroup"] = 0;
        device["CustomLightMode"]["LightColorInfo"][0][0]["Red"] = red;
        ASSERT_TRUE(storage::WriteJsonFile(path, profile));
    };
    paint(kGameId, 110);
    Start();
    auto* keyboard = dynamic_cast<device::CTalvexKeyboardDevice*>(window->CurrentPage());
    ASSERT_NE(keyboard, nullptr);
    Choose(1);
    EXPECT_EQ(keyboard->Colors().Get(0).red, 110);
    // Work took the keyboard's lighting at attach; it is shown no more, so it can be edited.
    paint(kWorkId, 10);
    Choose(0);
    EXPECT_EQ(keyboard->Colors().Get(0).red, 10);
    Choose(1);
    EXPECT_EQ(keyboard->Colors().Get(0).red, 110);
}

TEST_F(ProfileSwitchTest, QuickChangesApplyOnlyTheLastChoice) {
    Start();
    const std::size_t before = Keyboard().RequestLog().size();
    // Two selections 300 ms apart; the first timer is restarted before it fires, so no request
    // goes out by the 600 ms mark.
    ASSERT_TRUE(Combo().SelectItem(1));
    loop.AdvanceBy(Millis(300));
    ASSERT_TRUE(Combo().SelectItem(0));
    loop.AdvanceBy(Millis(300));
    EXPECT_EQ(Keyboard().RequestLog().size(), before) << "nothing before the timer";
    // 400 ms after the last selection the timer has fired, and only row 0 is applied: one settings
    // page write in all.
    loop.AdvanceBy(Millis(100));
    loop.RunUntilIdle();
    std::size_t page_writes = 0;
    for (const std::uint8_t command : CommandsSince(before)) {
        page_writes += command == transport::CMD_WRITE_PARAMS ? 1 : 0;
    }
    EXPECT_EQ(page_writes, 1u);
    EXPECT_EQ(Selected(), 0);
}

TEST_F(ProfileSwitchTest, TheButtonsReachThePanelAndRefusalsAreTold) {
    Start();
    Click("device_add_btn");
    // A new profile gets the name "profile1" and is appended after the existing ones.
    EXPECT_EQ(panel->Names(), (std::vector<std::string>{"Work", "Game", "profile1"}));

    // Import: the open dialog with the profile filter; a file that is not a profile is
    // refused with a message and changes nothing.
    const fs::path bad = folder / "bad.json";
    // A JSON string is valid JSON but not an object, so the import must refuse it by content.
    ASSERT_TRUE(storage::WriteJsonFile(bad, Json::Value("not a profile")));
    chooser.Answer(bad);
    Click("device_import_btn");
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(chooser.asked[0].mode, FileChoice::Mode::kOpen);
    EXPECT_EQ(chooser.asked[0].filter, "Profile Files(*.json)");
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"profile_import_not_profile"});
    EXPECT_EQ(panel->Names().size(), 3u);

    // Export to a new file name without an extension; the dialog offers the profile's name.
    chooser.Answer(folder / "shared");
    Click("device_export_btn");
    EXPECT_EQ(chooser.asked[1].mode, FileChoice::Mode::kSave);
    // The suggested name is the shown profile's name plus ".json", and a chosen name without an
    // extension gets ".json" added.
    EXPECT_EQ(chooser.asked[1].suggested_name, "Work.json");
    EXPECT_EQ(storage::ReadJsonFile(folder / "shared.json")["profileUUID"].asString(), kWorkId);
    // nullopt answers the dialog as cancelled.
    chooser.Answer(std::nullopt);
    Click("device_import_btn");
    EXPECT_EQ(panel->Names().size(), 3u) << "a cancelled dialog does nothing";

    // Rename through the name edit: another profile's name is refused, blanks too.
    window->Manager().FindControl("device_profile_name_edit")->SetText("game");
    Click("device_profile_edit_save_btn");
    window->Manager().FindControl("device_profile_name_edit")->SetText("   ");
    Click("device_profile_edit_save_btn");
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"profile_import_not_profile",
                                                        "message_text_5", "message_text_25"}));
    // Work is the shown profile, so this renames Work and the combo text follows.
    window->Manager().FindControl("device_profile_name_edit")->SetText("Office");
    Click("device_profile_edit_save_btn");
    EXPECT_EQ(Combo().GetText(), "Office");

    // The same button toggles the profile menu, open then closed.
    Click("profile_fun_spread_btn");
    EXPECT_TRUE(panel->IsProfileMenuVisible());
    Click("profile_fun_spread_btn");
    EXPECT_FALSE(panel->IsProfileMenuVisible());
}

TEST_F(ProfileSwitchTest, DeletingTheShownProfileSwitchesTheKeyboardToTheOneBefore) {
    Start();
    Choose(1);
    ASSERT_EQ(KeyCode(kKeyA), (std::array<std::uint8_t, 3>{0x20, 0x00, 0x05}));
    const std::size_t before = Keyboard().RequestLog().size();
    // Deleting Game, the shown profile, removes its file and sends Work to the keyboard.
    Click("device_sub_btn");
    EXPECT_EQ(panel->Names(), std::vector<std::string>{"Work"});
    EXPECT_FALSE(fs::exists(user / (std::string(kGameId) + ".Json")));
    EXPECT_EQ(KeyboardPage(), PageOf(kWorkId));
    EXPECT_EQ(KeyCode(kKeyA), FactoryCode(kKeyA));
    EXPECT_GT(Keyboard().RequestLog().size(), before);
    // A later save goes to the profile now shown, never back to the deleted file.
    window->CurrentPage()->SaveProfile();
    EXPECT_FALSE(fs::exists(user / (std::string(kGameId) + ".Json")));
    // Deleting the only remaining profile is refused and the list stays as it is.
    Click("device_sub_btn");
    EXPECT_EQ(panel->Names(), std::vector<std::string>{"Work"}) << "the last one stays";
}

TEST_F(ProfileSwitchTest, ResetAsksFirstThenWritesTheDefaultToProfileAndKeyboard) {
    Start();
    Choose(1);
    // Answer 0 declines the confirmation; the key table must keep Game's assignment.
    prompt.answers = {0};
    Click("device_reset_btn");
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"message_text_22"});
    EXPECT_EQ(KeyCode(kKeyA), (std::array<std::uint8_t, 3>{0x20, 0x00, 0x05})) << "declined";

    // Answer 1 accepts: the profile keeps its name, its Device section becomes the shipped
    // default, and the keyboard gets the factory key code and the matching page.
    prompt.answers = {1};
    Click("device_reset_btn");
    const Json::Value reset = storage::ReadJsonFile(user / (std::string(kGameId) + ".Json"));
    EXPECT_EQ(reset["profilename"].asString(), "Game");
    EXPECT_EQ(reset["Device"], storage::ReadJsonFile(fs::path(CALVORN_SOURCE_DIR) / "DefaultData" /
                                                     "keyboard.Json")["Device"]);
    EXPECT_EQ(KeyCode(kKeyA), FactoryCode(kKeyA));
    EXPECT_EQ(KeyboardPage(), PageOf(kGameId));
}

}  // namespace
}  // namespace calvorn::shell

// The keyboard page over damaged and out-of-range stored data: what it keeps, what it rebuilds
// and what reaches the simulated keyboard's memory.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "device/keyboard_device.h"
#include "hid/hid_test_support.h"
#include "hid/virtual_hid_backend.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/test_support.h"
#include "platform/ui_loop.h"
#include "platform/user_notice.h"
#include "sim/sim_keyboard.h"
#include "sim/simulated_keyboards.h"
#include "storage/damaged_files.h"
#include "storage/json_file.h"
#include "transport/report_protocol.h"

namespace calvorn::device {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScopedEnv;
using platform::testing::TempFolder;

// The two identifiers compare in this order as strings, the same order the rebuilt list is
// expected to give them in, with kProfileId first.
const char* const kProfileId = "2024_05_06_07_08_09_010";
const char* const kOtherId = "2024_05_07_07_08_09_010";

// Applies the profile on 3328 as the main window does, and keeps the user notices.
class MainWindow : public platform::MessageHandler {
public:
    // On the parameters-read message it reloads the current profile, then writes parameters,
    // macros and the key list in that order. On a user-notice message it records the notice key.
    // Every message returns 1.
    platform::LResult HandleMessage(platform::WindowHandle, platform::MessageId message,
                                    platform::WParam, platform::LParam lparam) override {
        // The null check covers messages that arrive before Attach has set device.
        if (message == kMsgDeviceParametersRead && device != nullptr) {
            device->LoadCurrentProfile();
            // These are the same arguments the tests pass when they apply a profile by hand, so
            // both paths send the keyboard the same settings.
            device->WriteParameters(0, 0, 1, 1920, 1080);
            device->WriteMacros();
            device->WriteKeyList(0);
        } else if (message == platform::kMsgUserNotice) {
            // The tests compare these keys in order; for example, a failed save should add
            // "profile_save_failed", and the next good save should add an empty key.
            notices.emplace_back(platform::UserNoticeKey(lparam));
        }
        return 1;
    }
    // Not owned: Attach points it at the fixture's device, which is reset before each re-attach.
    CTalvexKeyboardDevice* device = nullptr;
    std::vector<std::string> notices;
};

class KeyboardStoredDataTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so data already exists when data_home reads its
    // path, and clock and backend exist before loop and keyboards take them.
    KeyboardStoredDataTest()
        : program_dir("CALVORN_PROGRAM_DIR", std::string(CALVORN_SOURCE_DIR)),
          data_home("CALVORN_DATA_HOME", data.path().string()),
          loop(clock),
          keyboards(backend) {
        // Discards damaged-file notices left over from earlier work, so each test counts only its
        // own.
        storage::TakeDamagedFileNotices();
    }
    // The device is released first, and notices raised up to that point are then discarded so none
    // carry into another test.
    ~KeyboardStoredDataTest() override {
        device.reset();
        storage::TakeDamagedFileNotices();
    }

    fs::path UserFolder() const { return data / "Calvorn" / "keyboard"; }
    fs::path ProfilePath(const std::string& id = kProfileId) const {
        return UserFolder() / (id + ".Json");
    }
    fs::path ListPath() const { return UserFolder() / "ProfileList.ini"; }

    // Reads the shipped default profile from the source tree, so every written profile starts as a
    // full, valid document.
    static Json::Value ShippedProfile() {
        return storage::ReadJsonFile(fs::path(CALVORN_SOURCE_DIR) / "DefaultData" /
                                     "keyboard.Json");
    }

    // Two profiles and a list naming both, the first selected.
    void WriteUserData() {
        fs::create_directories(UserFolder());
        Json::Value list(Json::objectValue);
        const char* ids[] = {kProfileId, kOtherId};
        const char* names[] = {"Work", "Games"};
        for (int i = 0; i < 2; ++i) {
            // Each list entry names a profile by UUID; the file for that profile is written under
            // the same id below.
            list["profilelist"][i]["profilename"] = names[i];
            list["profilelist"][i]["profileUUID"] = ids[i];
            list["profilelist"][i]["profileislink"] = 0;
            list["profilelist"][i]["profilelinkmame"] = "";
            Json::Value profile = ShippedProfile();
            profile["profilename"] = names[i];
            profile["profileUUID"] = ids[i];
            ASSERT_TRUE(storage::WriteJsonFile(ProfilePath(ids[i]), profile));
        }
        // Selecting index 0 makes kProfileId the current profile, which the tests expect from
        // GetProfileName.
        list["profileselect"] = 0;
        ASSERT_TRUE(storage::WriteJsonFile(ListPath(), list));
    }

    // Each call plugs a fresh simulated keyboard with frame recording on, so the request log
    // covers only this attach. It then opens the vendor collection as the primary channel and
    // every other collection as a secondary one, and finishes with a sync that reads the
    // keyboard's state.
    void Attach() {
        sim::SimKeyboardConfig config;
        config.record_frames = true;
        keyboards.Plug(config);
        device = std::make_unique<CTalvexKeyboardDevice>(backend);
        window.device = device.get();
        device->SetMainWindow(&loop, loop.CreateWindow(&window));
        // The 126 here matches the key loop bound in ExpectKeyboardMemoryInRange.
        device->SetKeyCount(126);
        device->SetLedCount(126);
        device->SetLabel("keyboard");
        device->SetLightName("orvum_light");
        discovery::SupportedDeviceRecord identity;
        identity.vendor_id = config.vendor_id;
        identity.product_id = config.product_id;
        identity.kind = discovery::DEVICE_KEYBOARD;
        device->AttachIdentity(identity);
        for (const std::string& path :
             backend.EnumeratePaths().value_or(std::vector<std::string>{})) {
            if (hid::ParseCollectionNumber(path) == sim::kVendorCollection) {
                ASSERT_TRUE(device->PrimaryChannel().Open(path));
            } else {
                device->OpenSecondary(path);
            }
        }
        device->SyncFromDevice();
    }

    // Attach plugs a new keyboard every time, so the newest one, the last index, is the one in
    // use.
    sim::SimKeyboard& Keyboard() const { return keyboards.Keyboard(keyboards.Count() - 1); }

    // Checks that every byte of the keyboard's settings page and key table is one the
    // firmware accepts.
    void ExpectKeyboardMemoryInRange() const {
        // A snapshot is taken, so later edits to the keyboard do not change what is checked.
        const sim::SimMemory memory = Keyboard().Memory();
        const std::vector<std::uint8_t>& page = memory.params;
        EXPECT_LE(page[2], 5) << "brightness";
        EXPECT_LE(page[3], 4) << "speed";
        EXPECT_LE(page[5], 1) << "multicolour";
        EXPECT_LE(page[19], 1) << "W flag";
        EXPECT_LE(page[20], 1) << "all keys";
        EXPECT_LE(page[21], 1) << "Windows-key lock";
        EXPECT_LE(page[22], 3) << "report rate";
        EXPECT_LE(page[25], 4) << "custom group";
        for (int key = 0; key < 126; ++key) {
            const int position = device->PositionOf(key);
            if (position == kUnmapped) {
                continue;
            }
            // Each key position has three bytes in the table; position 10, for example, occupies
            // bytes 30 to 32. Three zero bytes count as a dead key.
            const auto at = static_cast<std::size_t>(position) * 3;
            EXPECT_FALSE(memory.key_table[at] == 0 && memory.key_table[at + 1] == 0 &&
                         memory.key_table[at + 2] == 0)
                << "dead key at logical key " << key;
        }
        for (const transport::Frame& frame : Keyboard().RequestLog()) {
            if (frame[transport::kCommandByte] == transport::CMD_WRITE_CUSTOM_LIGHT) {
                // The offset is little-endian: a low byte of 0x10 and a high byte of 0x02 give
                // 0x0210, which is 528.
                const unsigned offset =
                    frame[transport::kOffsetLowByte] | (frame[transport::kOffsetHighByte] << 8);
                EXPECT_LT(offset, sim::kCustomLightGroups * sim::kCustomLightStride);
            }
        }
    }

    // Collects every file in the same folder whose name starts with the file's name plus
    // ".broken-". For ProfileList.ini, for example, that means names beginning
    // "ProfileList.ini.broken-".
    std::vector<fs::path> BrokenCopies(const fs::path& file) const {
        std::vector<fs::path> copies;
        for (const auto& entry : fs::directory_iterator(file.parent_path())) {
            if (entry.path().filename().string().starts_with(file.filename().string() +
                                                             ".broken-")) {
                copies.push_back(entry.path());
            }
        }
        return copies;
    }

    // Declared first, so the temporary folder outlives every member that uses paths inside it.
    TempFolder data;
    ScopedEnv program_dir;
    ScopedEnv data_home;
    platform::FakeClock clock;
    platform::UiLoop loop;
    hid::VirtualHidBackend backend;
    sim::SimulatedKeyboards keyboards;
    MainWindow window;
    std::unique_ptr<CTalvexKeyboardDevice> device;
};

// A damaged profile or list is kept byte for byte in a ".broken-" copy, the list is rebuilt
// from the profile files present, and whatever the files held, only values the keyboard
// accepts reach its memory.
TEST_F(KeyboardStoredDataTest, DamagedFilesAreKeptRebuiltAndNothingOutOfRangeIsSent) {
    // 50000 entries of 18 characters each, plus the brackets and a trailing null, come to 900006
    // characters of valid JSON: large but well formed.
    std::string huge = "[";
    for (int i = 0; i < 50000; ++i) {
        huge += "{\"Assignment\": 0},";
    }
    huge += "null]";
    struct Case {
        const char* name;
        const char* file;  // "profile" or "list"
        std::string content;
        bool damaged;  // a ".broken-" copy is expected
    };
    // The truncated case cuts this text in half, which leaves JSON that cannot be parsed.
    const std::string shipped = storage::StyledJsonText(ShippedProfile());
    // Out-of-range numbers and a missing list are not expected to give a broken copy; the
    // remaining cases are.
    const Case cases[] = {
        {"truncated profile", "profile", shipped.substr(0, shipped.size() / 2), true},
        {"profile of the wrong type", "profile", R"(["Device", 1])", true},
        {"Device of the wrong type", "profile",
         R"({"profilename":"Work","profileUUID":"2024_05_06_07_08_09_010","Device":{"a":1}})",
         true},
        {"sections of the wrong type", "profile",
         R"({"profilename":"Work","Device":[{"LightInfo":"x","KeyList":{"0":1},"SystemStages":[]}]})",
         true},
        {"huge key list", "profile",
         R"({"profilename":"Work","Device":[{"KeyList":)" + huge + "}]}", true},
        {"out-of-range numbers", "profile", R"({"profilename":"Work","Device":[{
            "LightInfo": {"SelectItem": 20, "Light": 99, "Speed": -3, "MultiColor": 7,
                          "Red": 1e9, "CustomGroup": 200},
            "KeyList": [null, 5, {"Assignment": "x"}, {"Assignment": -1},
                        {"Assignment": 4294967296}, {"DefaultAssignment": 2097193}],
            "SystemStages": {"PollingRate": 70000, "WinFlag": -1, "WFlag": 9, "Key6Flag": 3},
            "CustomLightMode": {"CustomLightModeGroupIndex": 200,
                                "LightColorInfo": [[{"Red": 999, "Green": -1}]]}}]})",
         false},
        {"truncated list", "list", R"({"profilelist": [{"profilename": "Wo)", true},
        {"list of the wrong type", "list", R"({"profilelist": "Work", "profileselect": 0})", true},
        {"list without identifiers", "list",
         R"({"profilelist": [{"profilename": "Work"}], "profileselect": 0})", true},
        {"missing list", "list", "", false},
    };
    // Each case starts from scratch: device released, folder wiped and both profiles plus the list
    // rewritten, so no case sees another's repairs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.reset();
        fs::remove_all(UserFolder());
        WriteUserData();
        const bool profile = std::string(c.file) == "profile";
        const fs::path target = profile ? ProfilePath() : ListPath();
        // The missing-list case deletes the file instead of writing empty content.
        if (std::string(c.name) == "missing list") {
            fs::remove(target);
        } else {
            ASSERT_TRUE(platform::WriteFileAtomically(target, c.content));
        }
        // Drains notices raised by the setup writes, so only those from this attach are counted.
        storage::TakeDamagedFileNotices();
        Attach();

        const std::vector<fs::path> copies = BrokenCopies(target);
        const std::vector<storage::DamagedFileNotice> notices = storage::TakeDamagedFileNotices();
        if (c.damaged) {
            ASSERT_EQ(copies.size(), 1u);
            // The copy must match the damaged content byte for byte.
            EXPECT_EQ(platform::ReadWholeFile(copies[0]), c.content);
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].file, target);
            EXPECT_EQ(notices[0].copy, copies[0]);
        } else {
            EXPECT_TRUE(copies.empty());
            EXPECT_TRUE(notices.empty());
        }

        // The list names both profile files, under their own names, the oldest first.
        const Json::Value list = storage::ReadJsonFile(ListPath());
        // The rebuilt or kept list must hold both profiles whatever was damaged, with the names
        // read from the profile files.
        ASSERT_EQ(list["profilelist"].size(), 2u);
        EXPECT_EQ(list["profilelist"][0]["profileUUID"].asString(), kProfileId);
        EXPECT_EQ(list["profilelist"][0]["profilename"].asString(), "Work");
        EXPECT_EQ(list["profilelist"][1]["profileUUID"].asString(), kOtherId);
        EXPECT_EQ(list["profilelist"][1]["profilename"].asString(), "Games");
        EXPECT_EQ(device->GetProfileName(), ProfilePath().string());
        EXPECT_FALSE(device->KeyList().empty());

        // The profile applied as it stands, as a switch to it does (the attach took the
        // lighting from the keyboard), and a custom-light paint, which sends the custom group's
        // block: only values the keyboard accepts arrive.
        if (profile) {
            // The bad content is written again, because the attach may have replaced the file. The
            // apply steps then read it exactly as the case gave it.
            ASSERT_TRUE(platform::WriteFileAtomically(target, c.content));
            device->LoadCurrentProfile();
            device->WriteParameters(0, 0, 1, 1920, 1080);
            device->WriteKeyList(0);
        }
        // Switches to the custom-light effect while keeping the other light fields. PaintCustomKey
        // then sends the custom group's block, whose offsets are checked in
        // ExpectKeyboardMemoryInRange.
        LightParameters light = device->LightParams();
        light.mode = kCustomLightEffect;
        device->SetLightParameters(light.FirstWord(), light.SecondWord(), light.kind_specific,
                                   light.custom_slot);
        device->RefreshPage();
        EXPECT_TRUE(device->PaintCustomKey(0));
        ExpectKeyboardMemoryInRange();
    }
}

// Effects of 25 and more run on the host only: the keyboard is sent 0 for them, and the
// read-back at the next attach must not store that 0 over the user's effect.
TEST_F(KeyboardStoredDataTest, HostOnlyEffectsSurviveTheReadBack) {
    // SCOPED_TRACE tags each failure with the effect being tried.
    for (const int effect : {25, 26, 27, 29, 30}) {
        SCOPED_TRACE(effect);
        device.reset();
        fs::remove_all(UserFolder());
        WriteUserData();
        Attach();
        // The user picks the effect, as the lighting panel does it.
        LightParameters light = device->LightParams();
        // The effect is stored through the same word packing the lighting panel uses, so the saved
        // profile holds it exactly as a user pick would.
        light.mode = static_cast<std::uint8_t>(effect);
        device->SetLightParameters(light.FirstWord(), light.SecondWord(), light.kind_specific,
                                   light.custom_slot);
        device->SaveProfile();
        device->RefreshPage();
        device->WriteParameters(0, 0, 1, 1920, 1080);
        // Byte 1 of the settings page holds the effect the keyboard runs.
        EXPECT_EQ(Keyboard().Memory().params[1], 0) << "the keyboard runs no host-only effect";
        // The read-back sees 0 on the keyboard; the stored effect and the active effect must both
        // keep the host-only value.
        device->ReadParameters();  // as at the next attach
        const Json::Value stored = storage::ReadJsonFile(ProfilePath());
        EXPECT_EQ(stored["Device"][0]["LightInfo"]["SelectItem"].asInt(), effect);
        EXPECT_EQ(device->ActiveLight().mode, effect);

        // An effect the keyboard itself changed to is still taken.
        Keyboard().EditMemory([](sim::SimMemory& memory) { memory.params[1] = 3; });
        device->ReadParameters();
        EXPECT_EQ(
            storage::ReadJsonFile(ProfilePath())["Device"][0]["LightInfo"]["SelectItem"].asInt(),
            3);
    }
}

// A save that fails (here: the file-size limit, which stops even root) is reported while the
// keyboard takes the change, and the next change saves both.
TEST_F(KeyboardStoredDataTest, AFailedSaveIsReportedAndTheNextChangeSavesAgain) {
    WriteUserData();
    Attach();
    window.notices.clear();

    // The old limit and signal handler are kept so both can be restored before any check runs.
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error instead.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // A profile written from the shipped data is taken to be larger than 4096 bytes, so the save
    // hits the limit.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    device->SetKeyboardOption(KeyboardOption::kWinLock, 1);
    // The limit is restored right after the change, so the checks and later saves can write
    // normally.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old_limit), 0);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_TRUE(device->SaveFailed());
    EXPECT_EQ(window.notices, std::vector<std::string>{"profile_save_failed"});
    EXPECT_EQ(Keyboard().Memory().params[21], 1) << "the keyboard took the change";
    // The file still holds the old WinFlag of 0, although the keyboard's byte 21 is already 1.
    EXPECT_EQ(storage::ReadJsonFile(ProfilePath())["Device"][0]["SystemStages"]["WinFlag"].asInt(),
              0);
    // A failed save is not damage, so no broken copy is made.
    EXPECT_TRUE(BrokenCopies(ProfilePath()).empty());

    // A later change saves the whole pending state: the WinFlag whose save failed and the new
    // PollingRate both reach the file, and the failure flag clears.
    device->SetKeyboardOption(KeyboardOption::kPollingRate, 2);
    EXPECT_FALSE(device->SaveFailed());
    const Json::Value stages = storage::ReadJsonFile(ProfilePath())["Device"][0]["SystemStages"];
    EXPECT_EQ(stages["WinFlag"].asInt(), 1) << "the change whose save failed";
    EXPECT_EQ(stages["PollingRate"].asInt(), 2);
    // An empty notice key clears the status line that showed the failure.
    EXPECT_EQ(window.notices.back(), "") << "the status line is cleared";
}

}  // namespace
}  // namespace calvorn::device

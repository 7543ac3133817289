/*
 * Tests CKeyboardProfiledata, which loads a keyboard profile file, reads and writes its LightInfo,
 * LightList, KeyList, SystemStages and CustomLightMode sections as typed values, and saves the
 * document back to the profile path. The fixture sets the shipped default profile and a profile
 * file in a temporary folder before any test runs; Load must come before reads, writes change only
 * the document in memory, and Save stores it. The tests cover the shipped default, byte-exact
 * round trips, repair of damaged files with a kept copy and a notice, reading out-of-range values
 * as fallbacks, keeping unknown content, failed saves, and the path and device-index setters.
 */
#include "storage/keyboard_profiledata.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "device/key_codes.h"
#include "platform/test_support.h"
#include "storage/damaged_files.h"
#include "storage/json_file.h"
#include "storage/storage_test_support.h"

namespace calvorn::storage {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempFolder;
using testing::Parse;
using testing::ReadText;
using testing::WriteText;

// The default profile in the source tree. Several tests compare saved files with it byte for byte.
const fs::path kShippedDefault = fs::path(CALVORN_SOURCE_DIR) / "DefaultData" / "keyboard.Json";
// The number of KeyList entries in the shipped default, one for each entry of kDefaultKeyboardKeys
// checked below.
constexpr std::size_t kKeys = 126;
// The shipped default has custom colour groups 0 to 4.
constexpr int kShippedGroups = 5;

// A keyboard document over a profile file in a temporary folder, with the shipped default.
class KeyboardProfileTest : public ::testing::Test {
protected:
    // The default path is set first so that Load can fall back to it when the profile is missing
    // or damaged.
    KeyboardProfileTest() {
        document.SetDefaultProfilePath(kShippedDefault);
        document.SetProfilePath(profile);
    }
    // The first element of the default's Device array, which is what a fully repaired load
    // returns.
    Json::Value DefaultDevice() const { return Parse(ReadText(kShippedDefault))["Device"][0]; }
    Json::Value ProfileRoot() const { return Parse(ReadText(profile)); }

    TempFolder folder;
    // The stem of this name becomes the profileUUID when a file's root is rebuilt.
    fs::path profile = folder / "2024_03_05_07_08_09_012.Json";
    CKeyboardProfiledata document;
};

TEST_F(KeyboardProfileTest, ShippedDefaultProfileIsComplete) {
    document.Load(kShippedDefault);
    const LightSetting light = document.ReadLightInfo();
    EXPECT_EQ(light.select_item, 4);
    EXPECT_LE(light.light, 5);
    EXPECT_LE(light.speed, 4);
    const std::vector<KeyAssignmentPair> keys = document.ReadKeyAssignments();
    ASSERT_EQ(keys.size(), kKeys);
    for (std::size_t j = 0; j < kKeys; ++j) {
        EXPECT_EQ(keys[j].default_code, device::kDefaultKeyboardKeys[j]) << j;
        EXPECT_EQ(keys[j].code, device::kDefaultKeyboardKeys[j]) << j;
        EXPECT_EQ(keys[j].position, j);
    }
    EXPECT_TRUE(document.ReadLightList().empty());
    // Each system word packs two fields, the first in the low 16 bits and the second in the high
    // 16. So 31 | (1 << 16) means Repeat 31 and RepeatDelay 1.
    EXPECT_EQ(document.ReadSystemStages(), (KeyboardSystemWords{31 | (1u << 16), 0, 0}));
    EXPECT_EQ(document.ReadCustomGroupIndex(), 0);
    for (int group = 0; group < kShippedGroups; ++group) {
        for (const device::LedColor& color : document.ReadCustomColours(group, kKeys)) {
            EXPECT_EQ(color.brightness, 255);
        }
    }
    // Reading the shipped groups added nothing to the document.
    EXPECT_EQ(document.Document(), DefaultDevice());
}

// Reading every section and writing it straight back has to give a file identical to the shipped
// one, so the writer's key order and formatting must match that file.
TEST_F(KeyboardProfileTest, DefaultProfileRoundTripsUnchanged) {
    WriteText(profile, ReadText(kShippedDefault));
    document.Load(profile);
    const LightSetting light = document.ReadLightInfo();
    const std::vector<KeyAssignmentPair> keys = document.ReadKeyAssignments();
    const KeyboardSystemWords words = document.ReadSystemStages();
    const int group_index = document.ReadCustomGroupIndex();
    std::vector<std::vector<device::LedColor>> groups;
    for (int group = 0; group < kShippedGroups; ++group) {
        groups.push_back(document.ReadCustomColours(group, kKeys));
    }

    document.WriteLightInfo(light);
    document.WriteKeyAssignments(keys);
    document.WriteSystemStages(words[0], words[1], words[2]);
    document.WriteCustomGroupIndex(group_index);
    for (int group = 0; group < kShippedGroups; ++group) {
        document.WriteCustomColours(groups[static_cast<std::size_t>(group)], group);
    }
    ASSERT_TRUE(document.Save());
    EXPECT_EQ(ReadText(profile), ReadText(kShippedDefault));
}

// The broken copies beside `file`, oldest first.
std::vector<fs::path> BrokenCopies(const fs::path& file) {
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(file.filename().string() + ".broken-")) {
            copies.push_back(entry.path());
        }
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

// Files that hold no usable device document, or sections of the wrong shape, are repaired
// from the default at the first load; whatever they held is kept byte for byte beside them,
// and the user is told once.
TEST_F(KeyboardProfileTest, DamagedProfileFilesAreKeptAndRepairedFromTheDefault) {
    // Valid JSON with 100001 KeyList elements: only KeyList is repaired, and the PollingRate of 2
    // must survive.
    std::string huge_key_list = R"({"profilename":"p","profileUUID":"u","Device":[{"KeyList":[)";
    for (int i = 0; i < 100000; ++i) {
        huge_key_list += "0,";
    }
    huge_key_list += R"(0], "SystemStages": {"PollingRate": 2}}]})";
    // 1100001 empty arrays. The expected result is that the whole device document is repaired.
    std::string too_many_values = "[";
    for (int i = 0; i < 1'100'000; ++i) {
        too_many_values += "[],";
    }
    too_many_values += "[]]";
    struct Case {
        const char* name;
        std::string content;
        // keeps_names: the root's profilename and profileUUID survive. damaged: a broken copy and
        // a notice are expected.
        bool keeps_names;
        bool damaged;
        const char* section;  // the section repaired; null: the whole device document
    };
    const Case cases[] = {
        {"empty", "", false, true, nullptr},
        {"garbage", "\x89PNG\r\n", false, true, nullptr},
        {"truncated", ReadText(kShippedDefault).substr(0, 5000), false, true, nullptr},
        {"a number", "42", false, true, nullptr},
        {"an array", "[1, 2, 3]", false, true, nullptr},
        {"nested too deeply", std::string(5000, '[') + std::string(5000, ']'), false, true,
         nullptr},
        {"too many values", too_many_values, false, true, nullptr},
        {"Device is a string", R"({"profilename":"p","profileUUID":"u","Device":"x"})", true, true,
         nullptr},
        {"Device holds a number", R"({"profilename":"p","profileUUID":"u","Device":[7]})", true,
         true, nullptr},
        {"no Device", R"({"profilename":"p","profileUUID":"u"})", true, false, nullptr},
        {"LightInfo is an array",
         R"({"profilename":"p","profileUUID":"u","Device":[{"LightInfo":[1],"SystemStages":{"PollingRate":2}}]})",
         true, true, "LightInfo"},
        {"huge key list", huge_key_list, true, true, "KeyList"},
    };
    // The stem is what the rebuilt root must hold as profileUUID.
    const std::string stem = profile.stem().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies and notices left by the previous case are cleared, so each case counts only its
        // own.
        for (const fs::path& copy : BrokenCopies(profile)) {
            fs::remove(copy);
        }
        TakeDamagedFileNotices();
        WriteText(profile, c.content);
        // A new document for each case, so nothing from the previous case's load is carried over.
        CKeyboardProfiledata fresh;
        fresh.SetDefaultProfilePath(kShippedDefault);
        fresh.SetProfilePath(profile);
        const Json::Value loaded = fresh.Load(profile);
        const Json::Value root = ProfileRoot();
        // The repaired document is also written back to the profile file.
        EXPECT_EQ(root["Device"][0], loaded);
        if (c.section == nullptr) {
            EXPECT_EQ(loaded, DefaultDevice());
            EXPECT_EQ(fresh.ReadKeyAssignments().size(), kKeys);
        } else {
            // Only the misshapen section came from the default; the others stay the user's.
            EXPECT_EQ(loaded[c.section], DefaultDevice()[c.section]);
            // Every section case stores a PollingRate of 2, so reading 2 shows the section around
            // the repaired one was kept.
            EXPECT_EQ(loaded["SystemStages"]["PollingRate"].asInt(), 2);
        }
        if (c.keeps_names) {
            EXPECT_EQ(root["profilename"].asString(), "p");
            EXPECT_EQ(root["profileUUID"].asString(), "u");
        } else {
            // When the root itself could not be used, it is rebuilt with only Device and a
            // profileUUID equal to the file's stem.
            EXPECT_EQ(root.getMemberNames(), (std::vector<std::string>{"Device", "profileUUID"}));
            EXPECT_EQ(root["profileUUID"].asString(), stem);
        }
        const std::vector<fs::path> copies = BrokenCopies(profile);
        const std::vector<DamagedFileNotice> notices = TakeDamagedFileNotices();
        if (c.damaged) {
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(ReadText(copies[0]), c.content);
            EXPECT_EQ(notices, (std::vector<DamagedFileNotice>{{profile, copies[0]}}));
        } else {
            // "no Device" still gets the default device, but it counts as undamaged: no copy and
            // no notice.
            EXPECT_TRUE(copies.empty());
            EXPECT_TRUE(notices.empty());
        }
        // Once repaired, the file loads as it is: no second copy, no second notice.
        fresh.Load(profile);
        EXPECT_EQ(BrokenCopies(profile).size(), copies.size());
        EXPECT_TRUE(TakeDamagedFileNotices().empty());
    }
    // Loading a missing file writes a new one from the default and raises no notice.
    std::filesystem::remove(profile);
    EXPECT_EQ(document.Load(profile), DefaultDevice());
    EXPECT_EQ(ProfileRoot()["Device"][0], DefaultDevice());
    EXPECT_TRUE(TakeDamagedFileNotices().empty()) << "a missing file is not a damaged one";
}

// Stored values reach the keyboard only within their ranges: anything else reads as the
// field's default, and key-list elements without a valid code read as the key's default.
TEST_F(KeyboardProfileTest, ValuesOutOfRangeOrOfTheWrongTypeReadAsTheirDefaults) {
    // Every field is wrong in its own way: wrong type, out of range, fractional, null, or a string
    // holding a number.
    WriteText(profile, R"({"Device":[{
        "LightInfo": {"SelectItem": "seven", "Light": -1, "Speed": 2.9, "Fx": true,
                      "MultiColor": 5, "Red": 300, "Green": 1e300, "Blue": [1],
                      "ZZCCLedMode": null, "CustomGroup": 200},
        "LightList": [null, 5, {"LEDREGMode": 2, "LEDDirection": 9, "red": "x"}],
        "KeyList": [7, {"Assignment": -1, "DefaultAssignment": 16777216}, null,
                    {"Assignment": "2097193", "DefaultAssignment": 2097210},
                    {"Assignment": 2097211.0}],
        "SystemStages": {"Repeat": 70000, "RepeatDelay": -2, "Key6Flag": "1",
                         "PollingRate": 9, "WFlag": 1, "WinFlag": 2},
        "CustomLightMode": {"CustomLightModeGroupIndex": "2", "LightColorInfo": 3}}]})");
    document.Load(profile);
    const LightSetting light = document.ReadLightInfo();
    // The expected values are the fields' fallbacks where the stored value is rejected.
    EXPECT_EQ(light.select_item, 4);  // the defaults are the shipped profile's values
    EXPECT_EQ(light.light, 5);
    EXPECT_EQ(light.speed, 2);
    EXPECT_EQ(light.fx, 1);
    EXPECT_EQ(light.multi_color, 1);
    EXPECT_EQ(light.red, 255);
    EXPECT_EQ(light.green, 0);
    EXPECT_EQ(light.blue, 0);
    EXPECT_EQ(light.zzcc_led_mode, 0);
    EXPECT_EQ(light.custom_group, 0);

    const std::vector<LightEffectRecord> list = document.ReadLightList();
    ASSERT_EQ(list.size(), 3u);
    // A null element reads as a default record. The number 5 reads as present with mode 0.
    // LEDDirection 9 reads as 1.
    EXPECT_EQ(list[0], LightEffectRecord{});
    EXPECT_EQ(list[1].present, 1);
    EXPECT_EQ(list[1].mode, 0);
    EXPECT_EQ(list[2].mode, 2);
    EXPECT_EQ(list[2].direction, 1);

    const std::vector<KeyAssignmentPair> keys = document.ReadKeyAssignments();
    // All five elements are read. The first three have no valid code, including key 1, whose
    // DefaultAssignment of 16777216 is rejected, so each reads as its kDefaultKeyboardKeys entry.
    ASSERT_EQ(keys.size(), 5u);
    for (std::size_t key = 0; key < 3; ++key) {
        SCOPED_TRACE(key);
        EXPECT_EQ(keys[key].code, device::kDefaultKeyboardKeys[key]);
        EXPECT_EQ(keys[key].default_code, device::kDefaultKeyboardKeys[key]);
        EXPECT_EQ(keys[key].position, key);
    }
    // The Assignment held as a string is rejected, and the element's own valid DefaultAssignment
    // is used rather than the keyboard's default.
    EXPECT_EQ(keys[3].code, device::CodeFromAssignment(2097210)) << "its own default";
    // A double with a whole value, 2097211.0, is accepted as a code.
    EXPECT_EQ(keys[4].code, device::CodeFromAssignment(2097211));

    // Repeat 70000 and RepeatDelay -2 read as the fallbacks 31 and 1. Key6Flag "1" and PollingRate
    // 9 give a zero second word. WFlag 1 is kept, and WinFlag 2 reads as 0.
    EXPECT_EQ(document.ReadSystemStages(), (KeyboardSystemWords{31 | (1u << 16), 0, 1}));
    EXPECT_EQ(document.ReadCustomGroupIndex(), 0);
    // A group table of the wrong type is replaced when colours are read from it.
    EXPECT_EQ(document.ReadCustomColours(1, 2),
              (std::vector<device::LedColor>{device::LedColor{}, device::LedColor{}}));
    EXPECT_TRUE(document.Document()["CustomLightMode"]["LightColorInfo"].isArray());
    EXPECT_TRUE(document.ReadCustomColours(5, 2).empty()) << "the keyboard has groups 0 to 4";
}

// The fallbacks are the shipped default profile's values, and that profile is in range.
TEST_F(KeyboardProfileTest, TheDefaultsOfTheRangesAreTheShippedProfilesValues) {
    // kLight is indexed in the same order as this keys array, so the two must stay in step.
    const Json::Value info = DefaultDevice()["LightInfo"];
    const char* const keys[] = {"SelectItem", "Light", "Speed", "Fx",          "MultiColor",
                                "Red",        "Green", "Blue",  "ZZCCLedMode", "CustomGroup"};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        const ValueRange& range = KeyboardValueRanges::kLight[i];
        EXPECT_EQ(info[keys[i]].asInt64(), range.fallback) << keys[i];
        EXPECT_LE(range.min, range.fallback);
        EXPECT_GE(range.max, range.fallback);
    }
    const Json::Value stages = DefaultDevice()["SystemStages"];
    EXPECT_EQ(stages["Repeat"].asInt64(), KeyboardValueRanges::kRepeat.fallback);
    EXPECT_EQ(stages["RepeatDelay"].asInt64(), KeyboardValueRanges::kRepeatDelay.fallback);
    EXPECT_EQ(stages["PollingRate"].asInt64(), KeyboardValueRanges::kPollingRate.fallback);
    // kMaxCustomGroups matches the number of groups in the shipped default.
    EXPECT_EQ(DefaultDevice()["CustomLightMode"]["LightColorInfo"].size(),
              static_cast<Json::ArrayIndex>(CKeyboardProfiledata::kMaxCustomGroups));
}

TEST_F(KeyboardProfileTest, SaveKeepsOtherKeysAndUnknownSections) {
    // The file has unknown root keys, a second Device element, an unknown device section, and
    // LightInfo values out of range.
    WriteText(profile, R"({"profilename":"Mine","profileUUID":"2024_x","Extra":[1],
        "Device":[{"LightInfo":{"SelectItem":20,"MultiColor":5},"Future":{"x":1}}, {"y":2}]})");
    document.Load(profile);
    LightSetting light = document.ReadLightInfo();
    // The stored MultiColor of 5 reads as 1, and the save then stores 1. SelectItem keeps its
    // stored 20 in the file.
    EXPECT_EQ(light.multi_color, 1);
    light.red = 9;
    document.WriteLightInfo(light);
    ASSERT_TRUE(document.Save());
    const Json::Value root = ProfileRoot();
    EXPECT_EQ(root["profilename"].asString(), "Mine");
    EXPECT_EQ(root["profileUUID"].asString(), "2024_x");
    EXPECT_EQ(root["Extra"][0].asInt(), 1);
    EXPECT_EQ(root["Device"][0]["Future"]["x"].asInt(), 1);
    EXPECT_EQ(root["Device"][1]["y"].asInt(), 2);
    EXPECT_EQ(root["Device"][0]["LightInfo"]["MultiColor"].asInt(), 1);
    EXPECT_EQ(root["Device"][0]["LightInfo"]["Red"].asInt(), 9);
    EXPECT_EQ(root["Device"][0]["LightInfo"]["SelectItem"].asInt(), 20);
}

TEST_F(KeyboardProfileTest, ShorterKeyListLeavesTheOtherElements) {
    WriteText(profile, ReadText(kShippedDefault));
    document.Load(profile);
    std::vector<KeyAssignmentPair> keys = document.ReadKeyAssignments();
    // Writing only three keys replaces the first three KeyList elements and leaves the others
    // unchanged.
    keys.resize(3);
    keys[1].code = {0x70, 0x02, 0x01};
    document.WriteKeyAssignments(keys);
    ASSERT_TRUE(document.Save());
    CKeyboardProfiledata reread;
    reread.Load(profile);
    const std::vector<KeyAssignmentPair> stored = reread.ReadKeyAssignments();
    ASSERT_EQ(stored.size(), kKeys);
    EXPECT_EQ(stored[1].code, (device::AssignmentCode{0x70, 0x02, 0x01}));
    EXPECT_EQ(stored[1].default_code, device::kDefaultKeyboardKeys[1]);
    // The code bytes {0x70, 0x02, 0x01} are stored as the single integer 0x700201, first byte
    // highest.
    EXPECT_EQ(ProfileRoot()["Device"][0]["KeyList"][1]["Assignment"].asInt(), 0x700201);
    for (std::size_t j = 3; j < kKeys; ++j) {
        EXPECT_EQ(stored[j].code, device::kDefaultKeyboardKeys[j]) << j;
    }
}

TEST_F(KeyboardProfileTest, SystemWordsAndCustomColours) {
    // An empty device has no SystemStages, so all three words read as 0 rather than as fallbacks.
    WriteText(profile, R"({"Device":[{}]})");
    document.Load(profile);
    EXPECT_EQ(document.ReadSystemStages(), (KeyboardSystemWords{0, 0, 0}));
    // The words split into Repeat 20 and RepeatDelay 3, Key6Flag 1 and PollingRate 2, then WFlag 0
    // and WinFlag 1.
    document.WriteSystemStages(20 | (3u << 16), 1 | (2u << 16), 0 | (1u << 16));
    EXPECT_EQ(document.ReadSystemStages(),
              (KeyboardSystemWords{20 | (3u << 16), 1 | (2u << 16), 1u << 16}));
    const Json::Value& stages = document.Document()["SystemStages"];
    EXPECT_EQ(stages["Repeat"].asInt(), 20);
    EXPECT_EQ(stages["RepeatDelay"].asInt(), 3);
    EXPECT_EQ(stages["Key6Flag"].asInt(), 1);
    EXPECT_EQ(stages["PollingRate"].asInt(), 2);
    EXPECT_EQ(stages["WFlag"].asInt(), 0);
    EXPECT_EQ(stages["WinFlag"].asInt(), 1);

    // A missing group reads as zeros and is filled in with them.
    EXPECT_EQ(document.ReadCustomColours(2, 3), std::vector<device::LedColor>(3));
    EXPECT_EQ(document.Document()["CustomLightMode"]["LightColorInfo"][2][1]["Alpha"].asInt(), 0);
    // Writing two colours to a group of three replaces the first two and leaves the third.
    document.WriteCustomColours({{1, 2, 3, 4}, {5, 6, 7, 8}}, 2);
    EXPECT_EQ(document.ReadCustomColours(2, 3),
              (std::vector<device::LedColor>{{1, 2, 3, 4}, {5, 6, 7, 8}, {}}));
    document.WriteCustomGroupIndex(2);
    EXPECT_EQ(document.ReadCustomGroupIndex(), 2);
    // Groups and counts that would blow the document up are refused.
    EXPECT_TRUE(document.ReadCustomColours(-1, 3).empty());
    EXPECT_TRUE(document.ReadCustomColours(100000, 3).empty());
    EXPECT_TRUE(document.ReadCustomColours(0, 1u << 30).empty());

    ASSERT_TRUE(document.Save());
    CKeyboardProfiledata reread;
    reread.Load(profile);
    EXPECT_EQ(reread.ReadCustomColours(2, 2),
              (std::vector<device::LedColor>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
}

TEST_F(KeyboardProfileTest, FailedSaveLeavesTheOldFileIntact) {
    WriteText(profile, ReadText(kShippedDefault));
    document.Load(profile);
    LightSetting light = document.ReadLightInfo();
    light.select_item = 9;
    document.WriteLightInfo(light);
    // A file size limit of 64 KiB makes the save fail. The old file must stay byte for byte, and
    // no other file may be left in the folder.
    EXPECT_FALSE(testing::RunWithFileSizeLimit(64 * 1024, [&] { return document.Save(); }));
    EXPECT_EQ(ReadText(profile), ReadText(kShippedDefault));
    EXPECT_EQ(testing::FolderContent(folder.path()),
              std::vector<std::string>{profile.filename().string()});
    // The document keeps the change, and the next save that can write stores it.
    EXPECT_EQ(document.ReadLightInfo().select_item, 9);
    ASSERT_TRUE(document.Save());
    EXPECT_EQ(ProfileRoot()["Device"][0]["LightInfo"]["SelectItem"].asInt(), 9);
}

TEST_F(KeyboardProfileTest, MissingDefaultLeavesANullDocumentUntilTheFirstWrite) {
    // With no default to repair from, the broken profile loads as null, and the file's first
    // device is null too.
    document.SetDefaultProfilePath(folder / "missing-default.Json");
    WriteText(profile, "broken");
    EXPECT_TRUE(document.Load(profile).isNull());
    EXPECT_TRUE(ProfileRoot()["Device"][0].isNull());
    EXPECT_EQ(document.ReadLightInfo(), LightSetting{});
    EXPECT_TRUE(document.ReadKeyAssignments().empty());
    EXPECT_EQ(document.ReadSystemStages(), (KeyboardSystemWords{0, 0, 0}));
    // A write creates the section it needs, so the following save stores a usable document.
    document.WriteCustomGroupIndex(1);
    ASSERT_TRUE(document.Save());
    EXPECT_EQ(ProfileRoot()["Device"][0]["CustomLightMode"]["CustomLightModeGroupIndex"].asInt(),
              1);
}

// Loading the default path itself does not repair or rewrite it, even when it is broken.
TEST_F(KeyboardProfileTest, LoadingTheDefaultProfileNeverWritesIt) {
    const fs::path broken_default = folder / "keyboard.Json";
    WriteText(broken_default, "{ broken");
    document.SetDefaultProfilePath(broken_default);
    EXPECT_TRUE(document.Load(broken_default).isNull());
    EXPECT_EQ(ReadText(broken_default), "{ broken");
}

TEST_F(KeyboardProfileTest, PathsAndDeviceIndex) {
    // An empty path is ignored and the earlier path is kept; the same holds for the preset list
    // path.
    document.SetProfilePath("");
    EXPECT_EQ(document.GetProfilePath(), profile);
    document.SetPresetListPath(folder / "orvum_light.config");
    document.SetPresetListPath("");
    EXPECT_EQ(document.GetPresetListPath(), folder / "orvum_light.config");
    document.SetDeviceIndex(1);
    // The indexes -1 and 1 << 30 are refused, so the index stays 1.
    document.SetDeviceIndex(-1);
    document.SetDeviceIndex(1 << 30);
    EXPECT_EQ(document.GetDeviceIndex(), 1);

    WriteText(profile, R"({"Device":[{"LightInfo":{"Red":1}}, {"LightInfo":{"Red":2}}]})");
    document.Load(profile);
    // Device index 1 selects the second Device element, whose Red is 2.
    EXPECT_EQ(document.ReadLightInfo().red, 2);
    // WriteWhole writes the given value to the given path and ends it with a newline.
    ASSERT_TRUE(document.WriteWhole(Json::Value("whole"), folder / "whole.Json"));
    EXPECT_EQ(ReadText(folder / "whole.Json"), "\"whole\"\n");
}

}  // namespace
}  // namespace calvorn::storage

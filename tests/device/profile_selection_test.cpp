/*
 * Each test runs SelectedProfileIdentifier on a fresh temporary folder and then reads back the
 * ProfileList.ini it leaves behind. The first test covers two cases: a list that cannot be used is
 * rebuilt from the profile files present, and a list that can be used is left alone. The second
 * test covers an empty folder, where a first profile is created. The damaged-file notice queue is
 * read in both tests to show which files were reported.
 */
#include "device/profile_selection.h"

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/test_support.h"
#include "storage/damaged_files.h"
#include "storage/json_file.h"

namespace calvorn::device {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempFolder;

// This shipped file is the second argument of every call; neither test checks what is taken from
// it.
const fs::path kShippedDefault = fs::path(CALVORN_SOURCE_DIR) / "DefaultData" / "keyboard.Json";

// A list that is gone is rebuilt from the profile files: every file, named by its own
// "profilename", unnamed ones as "profile<n>", a name taken twice (in any letter case) with
// "(n)" added, in identifier order; other files of the folder are no profiles.
TEST(ProfileSelectionTest, AListIsRebuiltFromTheProfileFilesPresent) {
    TempFolder folder;
    // This file is named "work", which matches "Work" when case is ignored, and its identifier
    // sorts after that one, so it is the file that gets "(1)".
    ASSERT_TRUE(platform::WriteFileAtomically(folder / "2024_01_03_00_00_00_000.Json",
                                              R"({"profilename": "work"})"));
    ASSERT_TRUE(platform::WriteFileAtomically(folder / "2024_01_01_00_00_00_000.Json",
                                              R"({"profilename": "Work"})"));
    // This file cannot be parsed but still counts as a profile; having no name, it becomes
    // "profile1".
    ASSERT_TRUE(platform::WriteFileAtomically(folder / "2024_01_02_00_00_00_000.Json", "{ broken"));
    // Neither this file nor the next counts as a profile, so the rebuilt list holds three entries.
    ASSERT_TRUE(platform::WriteFileAtomically(folder / "macro.config", "{}"));
    ASSERT_TRUE(platform::WriteFileAtomically(folder / "a.Json.broken-2023_1_1_0_0_0_000", "{}"));
    // This list is parsed, but its "profilelist" is a number rather than an array, so it has to be
    // rebuilt.
    ASSERT_TRUE(platform::WriteFileAtomically(folder / "ProfileList.ini", "{\"profilelist\": 7}"));
    // Empties any notices already queued, so the single notice expected below comes from this call
    // alone.
    storage::TakeDamagedFileNotices();

    // The rebuilt list selects entry 0, which is the smallest identifier.
    EXPECT_EQ(SelectedProfileIdentifier(folder.path(), kShippedDefault), "2024_01_01_00_00_00_000");
    const Json::Value list = storage::ReadJsonFile(folder / "ProfileList.ini");
    ASSERT_EQ(list["profilelist"].size(), 3u);
    const char* const expected[][2] = {{"2024_01_01_00_00_00_000", "Work"},
                                       {"2024_01_02_00_00_00_000", "profile1"},
                                       {"2024_01_03_00_00_00_000", "work(1)"}};
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
        EXPECT_EQ(list["profilelist"][i]["profileUUID"].asString(), expected[i][0]);
        EXPECT_EQ(list["profilelist"][i]["profilename"].asString(), expected[i][1]);
    }
    EXPECT_EQ(list["profileselect"].asInt(), 0);
    const std::vector<storage::DamagedFileNotice> notices = storage::TakeDamagedFileNotices();
    // Only the list is reported, together with a copy of its old text; the unparsable profile file
    // that was read for its name raises no notice.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].file, folder / "ProfileList.ini");
    EXPECT_EQ(platform::ReadWholeFile(notices[0].copy), "{\"profilelist\": 7}");

    // A usable list is left as it is.
    const std::string text = platform::ReadWholeFile(folder / "ProfileList.ini").value();
    // The list is now usable, so the second call keeps its text byte for byte.
    EXPECT_EQ(SelectedProfileIdentifier(folder.path(), kShippedDefault), "2024_01_01_00_00_00_000");
    EXPECT_EQ(platform::ReadWholeFile(folder / "ProfileList.ini"), text);
}

TEST(ProfileSelectionTest, AnEmptyFolderGetsTheFirstProfile) {
    TempFolder folder;
    const std::string identifier = SelectedProfileIdentifier(folder.path(), kShippedDefault);
    ASSERT_FALSE(identifier.empty());
    const Json::Value list = storage::ReadJsonFile(folder / "ProfileList.ini");
    ASSERT_EQ(list["profilelist"].size(), 1u);
    EXPECT_EQ(list["profilelist"][0]["profilename"].asString(), "profile1");
    EXPECT_EQ(list["profilelist"][0]["profileUUID"].asString(), identifier);
    // The new profile file is named after the returned identifier with ".Json" added.
    EXPECT_TRUE(fs::exists(folder / (identifier + ".Json")));
    EXPECT_TRUE(storage::TakeDamagedFileNotices().empty());
}

}  // namespace
}  // namespace calvorn::device

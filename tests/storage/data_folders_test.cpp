/*
 * Tests the storage helpers that build per-device folders and file paths under the data home taken
 * from CALVORN_DATA_HOME, that tidy existing user data, that refuse file stems able to leave a
 * folder, and that find the default profile in the program folder. TidyUserData is checked for
 * tightening permissions on the files and folders that are already there and for removing only
 * those temporary files whose writing process no longer runs.
 */
#include "storage/data_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/test_support.h"
#include "storage/storage_test_support.h"

namespace calvorn::storage {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScopedEnv;
using platform::testing::TempFolder;

TEST(DataFoldersTest, UserDeviceFolderIsCreatedOnDemand) {
    TempFolder home;
    ScopedEnv data_home("CALVORN_DATA_HOME", home.path().string());
    // The folder is the data home, then "Calvorn", then the device name, and the call creates it.
    const fs::path folder = UserDeviceFolder("keyboard");
    EXPECT_EQ(folder, home / "Calvorn" / "keyboard");
    EXPECT_TRUE(fs::is_directory(folder));
    // The stem becomes the file name with ".Json" added; DataFilePath adds whatever extension it
    // is given.
    EXPECT_EQ(ProfileFilePath(folder, "2024_03_05_07_08_09_012"),
              folder / "2024_03_05_07_08_09_012.Json");
    EXPECT_EQ(DataFilePath(folder, "orvum_light", ".config"), folder / "orvum_light.config");
}

// Files and folders an older version left readable by others become private, and the
// temporary files of interrupted writes go; everything else stays as it was.
TEST(DataFoldersTest, StartTidiesTheUserDataAndMakesItPrivate) {
    TempFolder data;
    TempFolder config;
    // The 07777 mask keeps the permission bits together with setuid, setgid and sticky, and drops
    // the file type bits.
    const auto mode = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    const auto write = [](const fs::path& path, mode_t file_mode) {
        std::ofstream(path) << "{}";
        ASSERT_EQ(::chmod(path.c_str(), file_mode), 0);
    };
    const fs::path keyboard = data / "Calvorn" / "keyboard";
    fs::create_directories(keyboard);
    fs::create_directories(config / "Calvorn");
    // All three folders start at 0755, so the test can see them tightened to 0700.
    for (const fs::path& folder : {data / "Calvorn", keyboard, config / "Calvorn"}) {
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
    write(keyboard / "ProfileList.ini", 0644);
    write(keyboard / "macro.config", 0600);
    write(config / "Calvorn" / "registry.json", 0664);
    write(data / "Calvorn" / "main.ini", 0644);
    // Process id 999999990 is above any the kernel hands out (at most 2^22), so no writer of that
    // id runs.
    write(keyboard / "2024_01_01.Json.tmp-999999990-1", 0600);
    write(config / "Calvorn" / "registry.json.tmp-999999990-7", 0600);
    // This temporary file names the current process as its writer, and that process is running, so
    // tidying must keep it.
    write(keyboard / ("2024_01_02.Json.tmp-" + std::to_string(::getpid()) + "-1"), 0600);

    // The 2 returned is the count of temporary files removed: the two whose writer id is
    // 999999990.
    EXPECT_EQ(TidyUserData(data.path(), config.path()), 2);
    EXPECT_EQ(testing::FolderContent(keyboard),
              (std::vector<std::string>{"2024_01_02.Json.tmp-" + std::to_string(::getpid()) + "-1",
                                        "ProfileList.ini", "macro.config"}));
    EXPECT_EQ(testing::FolderContent(config / "Calvorn"),
              std::vector<std::string>{"registry.json"});
    for (const fs::path& file :
         {keyboard / "ProfileList.ini", keyboard / "macro.config",
          config / "Calvorn" / "registry.json", data / "Calvorn" / "main.ini"}) {
        // Every file ends at 0600, whatever mode it started with.
        EXPECT_EQ(mode(file), 0600u) << file;
    }
    for (const fs::path& folder : {data / "Calvorn", keyboard, config / "Calvorn"}) {
        EXPECT_EQ(mode(folder), 0700u) << folder;
    }
    // When the folders do not exist there is nothing to tidy, and the call returns 0.
    EXPECT_EQ(TidyUserData(data / "missing", config / "missing"), 0);
}

TEST(DataFoldersTest, NamesThatCouldLeaveTheFolderAreRefused) {
    TempFolder home;
    ScopedEnv data_home("CALVORN_DATA_HOME", home.path().string());
    // The last entry is three bytes long with a NUL in the middle, so it is built with an explicit
    // length.
    const std::string_view unsafe[] = {
        "", ".", "..", "../keyboard", "a/b", "/etc/passwd", std::string_view("a\0b", 3)};
    for (const std::string_view name : unsafe) {
        EXPECT_FALSE(IsSafeFileStem(name)) << name;
        EXPECT_TRUE(UserDeviceFolder(name).empty()) << name;
        EXPECT_TRUE(ProfileFilePath(home.path(), name).empty()) << name;
    }
    // A stem of 201 characters is refused, while spaces and parentheses are allowed.
    EXPECT_FALSE(IsSafeFileStem(std::string(201, 'a')));
    EXPECT_TRUE(IsSafeFileStem("profile 1 (copy)"));
    // The refused names created nothing through "..".
    EXPECT_FALSE(fs::exists(home / "Calvorn" / ".." / "keyboard"));
}

TEST(DataFoldersTest, DefaultProfileComesFromTheProgramFolder) {
    // Pointing CALVORN_PROGRAM_DIR at the source tree makes its DefaultData folder the default
    // folder, and the shipped keyboard profile is found there.
    ScopedEnv program("CALVORN_PROGRAM_DIR", CALVORN_SOURCE_DIR);
    EXPECT_EQ(DefaultDataFolder(), fs::path(CALVORN_SOURCE_DIR) / "DefaultData");
    EXPECT_TRUE(fs::is_regular_file(DefaultProfilePath("keyboard")));
}

}  // namespace
}  // namespace calvorn::storage

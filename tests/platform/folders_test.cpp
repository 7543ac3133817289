/*
 * Checks the folder-finding functions against temporary trees and environment variables set
 * through ScopedEnv objects. It covers where program data is looked for beside or under an
 * executable, and how data, config and runtime folders follow HOME and the XDG variables. It also
 * checks how plain and private folders are created, and which local names are accepted. Each test
 * builds its own TempFolder, so no test depends on another's files.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/test_support.h"

namespace calvorn::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempFolder;

// Three layouts are tested. A skin folder beside the executable makes that folder the program
// folder. A share/calvorn folder holding DefaultData beside bin gives that share folder. bare/bin
// has neither.
TEST(FoldersTest, ProgramFolderSearchOrder) {
    TempFolder root;
    // The override is unset first, so a value from the surrounding shell cannot change the first
    // three answers.
    ScopedEnv no_override("CALVORN_PROGRAM_DIR", std::nullopt);
    fs::create_directories(root / "bundle/skin");
    fs::create_directories(root / "prefix/bin");
    fs::create_directories(root / "prefix/share/calvorn/DefaultData");
    fs::create_directories(root / "bare/bin");

    EXPECT_EQ(ProgramFolderFor(root / "bundle/calvorn"), root / "bundle");
    EXPECT_EQ(ProgramFolderFor(root / "prefix/bin/calvorn"), root / "prefix/share/calvorn");
    // Nothing beside or below: the installed data when present, else the source tree.
    EXPECT_EQ(ProgramFolderFor(root / "bare/bin/calvorn"), ProgramFolderFor(fs::path()));

    // Once set, the override wins even where the bundle layout would match, and ProgramFolder with
    // no argument returns it too.
    ScopedEnv override_folder("CALVORN_PROGRAM_DIR", (root / "elsewhere").string());
    EXPECT_EQ(ProgramFolderFor(root / "bundle/calvorn"), root / "elsewhere");
    EXPECT_EQ(ProgramFolder(), root / "elsewhere");
}

// The path asked for is the running test binary's own, so it must be absolute and exist.
TEST(FoldersTest, ExecutablePathIsThisProgram) {
    EXPECT_TRUE(ExecutablePath().is_absolute());
    EXPECT_TRUE(fs::exists(ExecutablePath()));
}

TEST(FoldersTest, DataAndConfigFoldersFollowTheEnvironment) {
    using Env = std::optional<std::string>;
    // A nullopt field unsets its variable. Expected order: CALVORN_DATA_HOME beats XDG_DATA_HOME,
    // which beats HOME/.local/share. Config comes from XDG_CONFIG_HOME, else HOME/.config.
    struct Case {
        Env calvorn_data, xdg_data, xdg_config;
        fs::path data, config;
    };
    const Case cases[] = {
        {"/c/data", "/x/data", "/x/config", "/c/data", "/x/config"},
        {std::nullopt, "/x/data", std::nullopt, "/x/data", "/home/u/.config"},
        {std::nullopt, std::nullopt, std::nullopt, "/home/u/.local/share", "/home/u/.config"},
        // Relative values are ignored.
        {"rel", "rel", "rel", "/home/u/.local/share", "/home/u/.config"},
    };
    // HOME is fixed so the fallback answers are known paths.
    ScopedEnv home("HOME", "/home/u");
    for (const Case& c : cases) {
        ScopedEnv a("CALVORN_DATA_HOME", c.calvorn_data);
        ScopedEnv b("XDG_DATA_HOME", c.xdg_data);
        ScopedEnv d("XDG_CONFIG_HOME", c.xdg_config);
        EXPECT_EQ(LocalAppDataFolder(), c.data);
        EXPECT_EQ(ConfigFolder(), c.config);
    }
}

// Points XDG_RUNTIME_DIR at a fresh temp folder, so RuntimeFolder is expected at base/calvorn.
class RuntimeFolderTest : public ::testing::Test {
protected:
    TempFolder base;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", base.path().string()};
    fs::path folder = base / "calvorn";

    // lstat reports a symbolic link's own mode instead of its target's. Masking with 07777 keeps
    // the permission and special bits, so 0700 compares exactly.
    static mode_t Mode(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        return info.st_mode & 07777;
    }
};

TEST_F(RuntimeFolderTest, IsCreatedPrivateOrMadePrivate) {
    EXPECT_EQ(RuntimeFolder(), folder);
    EXPECT_EQ(Mode(folder), 0700u);

    // Loosening the mode and asking again checks that an existing folder is tightened back to
    // 0700, not merely accepted.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(RuntimeFolder(), folder);
    EXPECT_EQ(Mode(folder), 0700u);
}

TEST_F(RuntimeFolderTest, MissingRuntimeDirectoryIsCreated) {
    ScopedEnv deeper("XDG_RUNTIME_DIR", (base / "run/user/1").string());
    EXPECT_EQ(RuntimeFolder(), base / "run/user/1/calvorn");
}

TEST_F(RuntimeFolderTest, RefusesFoldersThatAreNotOurs) {
    fs::create_directories(base / "target");
    fs::create_symlink(base / "target", folder);
    EXPECT_EQ(RuntimeFolder(), std::nullopt);  // a symbolic link
    fs::remove(folder);

    std::ofstream(folder) << "file";
    std::string problem;
    EXPECT_EQ(RuntimeFolder(&problem), std::nullopt);  // not a folder
    EXPECT_NE(problem.find(folder.string() + " is not a folder"), std::string::npos) << problem;
    EXPECT_NE(problem.find("XDG_RUNTIME_DIR"), std::string::npos) << problem;
    fs::remove(folder);

    // Giving the folder to another owner with chown needs root, so without it the last case is
    // skipped.
    if (::getuid() != 0) {
        GTEST_SKIP() << "handing a folder to another user needs root";
    }
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), 4242, 4242), 0);
    EXPECT_EQ(RuntimeFolder(), std::nullopt);  // another user's
}

TEST(FoldersTest, CreateFoldersMakesParentsAndFailsOverAFile) {
    TempFolder root;
    // Succeeds on an existing folder, and fails when the target or any part of its path is a
    // regular file.
    EXPECT_TRUE(CreateFolders(root / "a/b/c"));
    EXPECT_TRUE(fs::is_directory(root / "a/b/c"));
    EXPECT_TRUE(CreateFolders(root / "a/b/c"));  // already there
    std::ofstream(root / "file") << "x";
    EXPECT_FALSE(CreateFolders(root / "file/sub"));
    EXPECT_FALSE(CreateFolders(root / "file"));
}

TEST(FoldersTest, PrivateFoldersAreMadeAndKeptPrivate) {
    TempFolder root;
    const auto mode = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        return info.st_mode & 07777;
    };
    // The parent is set to 0755 first, so any change CreatePrivateFolder made to it would show.
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    EXPECT_TRUE(CreatePrivateFolder(root / "a/b"));
    EXPECT_EQ(mode(root / "a"), 0700u);
    EXPECT_EQ(mode(root / "a/b"), 0700u);
    EXPECT_EQ(mode(root.path()), 0755u) << "an existing parent is not ours to change";

    // Folders an older version made 0755 become 0700.
    ASSERT_EQ(::chmod((root / "a/b").c_str(), 0755), 0);
    EXPECT_TRUE(CreatePrivateFolder(root / "a/b"));
    EXPECT_EQ(mode(root / "a/b"), 0700u);

    std::ofstream(root / "file") << "x";
    EXPECT_FALSE(CreatePrivateFolder(root / "file"));
    EXPECT_FALSE(CreatePrivateFolder(root / "file/sub"));
}

TEST(FoldersTest, LocalNames) {
    EXPECT_TRUE(IsValidLocalName("Calvorn"));
    EXPECT_TRUE(IsValidLocalName("ViraVide"));
    EXPECT_TRUE(IsValidLocalName(std::string(64, 'a')));
    // Rejected names: empty, dot names, a leading dot, a slash, a control character and bytes
    // outside ASCII. 64 characters pass and 65 do not.
    for (const std::string_view bad : {"", ".", "..", ".hidden", "a/b", "tab\there", "\xC3\xA9"}) {
        EXPECT_FALSE(IsValidLocalName(bad)) << bad;
    }
    EXPECT_FALSE(IsValidLocalName(std::string(65, 'a')));
}

}  // namespace
}  // namespace calvorn::platform

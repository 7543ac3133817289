/*
 * Tests the file helpers on real files in temporary folders. WriteFileAtomically must replace
 * content whole and make the file readable and writable by its owner only. When a write or a
 * rename fails, it must leave the target unchanged and no temporary file behind. ReadWholeFile
 * must refuse missing files, folders, devices and files above its size limit.
 * RemoveStaleTemporaryFiles must delete only regular files named as temporary files of ended
 * processes, and KeepBrokenCopy must keep a separate owner-only copy of a file's bytes. fork
 * supplies an ended process's pid and confines a file-size limit to a child.
 */
#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "platform/test_support.h"

namespace calvorn::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Sorted, so comparisons do not depend on the order in which the directory yields its entries.
std::vector<std::string> FolderContent(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileIoTest, WriteReplacesContentAndMakesTheFilePrivate) {
    TempFolder folder;
    const fs::path file = folder / "ProfileList.ini";
    ASSERT_TRUE(WriteFileAtomically(file, "first"));
    EXPECT_EQ(ReadWholeFile(file), "first");
    // Exactly owner read and write; any other permission bit makes the equality fail.
    const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
    EXPECT_EQ(fs::status(file).permissions(), owner);

    // A file an older version left readable by others loses that at its next write.
    fs::permissions(file, owner | fs::perms::group_read | fs::perms::others_read);
    // Ten bytes starting with zero bytes, which must survive the write and the read unchanged.
    const std::string binary("\0\1\2 second", 10);
    ASSERT_TRUE(WriteFileAtomically(file, binary));
    EXPECT_EQ(ReadWholeFile(file), binary);
    // Back to owner-only, although group and others could read the file before.
    EXPECT_EQ(fs::status(file).permissions(), owner);
    // Empty content is a valid write and reads back as an empty string, not as nullopt.
    ASSERT_TRUE(WriteFileAtomically(file, ""));
    EXPECT_EQ(ReadWholeFile(file), "");
    // Only the target remains, so the writes above left no temporary file.
    EXPECT_EQ(FolderContent(folder.path()), std::vector<std::string>{"ProfileList.ini"});
}

TEST(FileIoTest, FailedRenameLeavesTheTargetAndNoTemporaryFile) {
    TempFolder folder;
    // A non-empty folder where the file should go: the rename over it must fail.
    fs::create_directories(folder / "target/inner");
    // The write reports false and leaves the folder and its content as they were.
    EXPECT_FALSE(WriteFileAtomically(folder / "target", "data"));
    EXPECT_TRUE(fs::is_directory(folder / "target/inner"));
    // No temporary file is left beside the target.
    EXPECT_EQ(FolderContent(folder.path()), std::vector<std::string>{"target"});

    // The parent folder does not exist; the write fails and does not create it.
    EXPECT_FALSE(WriteFileAtomically(folder / "missing/file", "data"));
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

// The write itself fails half-way (the file-size limit stops it, which works even for root).
// It runs in a child process so that the limit does not reach the test runner.
TEST(FileIoTest, FailedWriteLeavesTheOldFileIntact) {
    TempFolder folder;
    const fs::path file = folder / "macro.config";
    ASSERT_TRUE(WriteFileAtomically(file, "old content"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child, the exit code is inverted so that 0 means the write reported failure, which
    // the parent expects; _exit skips the test framework's exit handlers in the forked copy.
    if (child == 0) {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
        // process.
        std::signal(SIGXFSZ, SIG_IGN);
        // 4096 bytes, far below the 1 MiB the child tries to write.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(WriteFileAtomically(file, std::string(1 << 20, 'n')) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Fails if the child was ended by a signal instead of exiting.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have reported failure";
    // The old content survives, and the partial temporary file is gone.
    EXPECT_EQ(ReadWholeFile(file), "old content");
    EXPECT_EQ(FolderContent(folder.path()), std::vector<std::string>{"macro.config"});
}

TEST(FileIoTest, ReadRefusesWhatIsNotASmallRegularFile) {
    TempFolder folder;
    EXPECT_EQ(ReadWholeFile(folder / "missing"), std::nullopt);
    EXPECT_EQ(ReadWholeFile(folder.path()), std::nullopt);
    // /dev/zero is a character device, not a regular file, and has no end to read to.
    EXPECT_EQ(ReadWholeFile("/dev/zero"), std::nullopt);
    std::ofstream(folder / "big") << std::string(100, 'b');
    // The second argument is an inclusive byte limit: the 100-byte file is refused at 99 and read
    // at 100.
    EXPECT_EQ(ReadWholeFile(folder / "big", 99), std::nullopt);
    EXPECT_EQ(ReadWholeFile(folder / "big", 100), std::string(100, 'b'));
}

TEST(FileIoTest, OnlyTemporaryFilesOfEndedWritersAreRemoved) {
    TempFolder folder;
    // A child that has ended: its pid is free (until reused, when the file is left for later).
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) {
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    // Temporary names have the form <target>.tmp-<pid>-<counter>; this one carries the reaped
    // child's pid.
    const std::string stale = "1.Json.tmp-" + std::to_string(ended) + "-3";
    // The test's own pid is alive, so this file must stay.
    const std::string live = "2.Json.tmp-" + std::to_string(::getpid()) + "-1";
    // Names that do not fully match the form: no pid, no counter, an empty counter, a non-numeric
    // pid, and no name before .tmp-.
    const std::vector<std::string> kept = {"3.Json",          "notes.tmp-", "x.tmp-12",
                                           "x.tmp-12-",       "x.tmp-a-1",  ".tmp-5-1",
                                           "ProfileList.ini", live};
    for (const std::string& name : kept) {
        std::ofstream(folder / name) << "x";
    }
    std::ofstream(folder / stale) << std::string(1000, 's');
    // A directory with a stale name must not be removed.
    fs::create_directory(folder / ("dir.tmp-" + std::to_string(ended) + "-1"));

    // Exactly one entry, the stale file, is removed and counted.
    EXPECT_EQ(RemoveStaleTemporaryFiles(folder.path()), 1);
    std::vector<std::string> expected = kept;
    expected.push_back("dir.tmp-" + std::to_string(ended) + "-1");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderContent(folder.path()), expected);

    long pid = 0;
    // A matching name yields its pid through the out parameter.
    EXPECT_TRUE(IsTemporaryFileName("a.Json.tmp-123-45", pid));
    EXPECT_EQ(pid, 123);
}

TEST(FileIoTest, ABrokenCopyKeepsTheOriginalBytesAfterTheFileIsReplaced) {
    TempFolder folder;
    const fs::path file = folder / "ProfileList.ini";
    // Contains a zero byte, so the copy must keep binary content.
    const std::string original("{ \"profilelist\": [\0 broken", 27);
    std::ofstream(file, std::ios::binary) << original;
    // Group and others may read the original; the checks below show that the copy drops those
    // rights.
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);

    // Two copies made back to back; their names must still differ.
    const fs::path first = KeepBrokenCopy(file);
    const fs::path second = KeepBrokenCopy(file);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second) << "copies made in the same millisecond get their own names";
    // Copies sit beside the file and are named after it, with a .broken- suffix.
    EXPECT_EQ(first.parent_path(), folder.path());
    EXPECT_TRUE(first.filename().string().starts_with("ProfileList.ini.broken-"));
    // Replacing the file afterwards must not change either copy.
    ASSERT_TRUE(WriteFileAtomically(file, "new"));
    EXPECT_EQ(ReadWholeFile(first), original);
    EXPECT_EQ(ReadWholeFile(second), original);
    // No permission bit for group or others is left on the copy.
    EXPECT_EQ(fs::status(first).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    // When there is no file to copy, the result is an empty path, for a missing file and for a
    // folder alike.
    EXPECT_TRUE(KeepBrokenCopy(folder / "missing").empty());
    EXPECT_TRUE(KeepBrokenCopy(folder.path()).empty());
}

}  // namespace
}  // namespace calvorn::platform

#include "platform/memory_files.h"

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/test_support.h"

namespace calvorn::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Installs a store for one test and always puts the disk back.
class InstalledStore {
public:
    InstalledStore() { InstallMemoryFiles(&files); }
    ~InstalledStore() { InstallMemoryFiles(nullptr); }
    MemoryFiles files;
};

TEST(MemoryFilesTest, WholeFileCallsUseTheStoreWhileInstalledAndTheDiskAfterwards) {
    TempFolder folder;
    const fs::path file = folder / "ProfileList.ini";
    {
        InstalledStore store;
        EXPECT_EQ(ReadWholeFile(file), std::nullopt);
        ASSERT_TRUE(WriteFileAtomically(file, "in memory"));
        // Even a folder that does not exist takes a file: the store has no folders.
        ASSERT_TRUE(WriteFileAtomically(folder / "missing/file", "x"));
        EXPECT_EQ(ReadWholeFile(file), "in memory");
        EXPECT_EQ(ReadWholeFile(file, 8), std::nullopt);  // the read limit still holds
        EXPECT_EQ(store.files.Count(), 2u);
        EXPECT_TRUE(fs::is_empty(folder.path()));
        store.files.Remove(file);
        EXPECT_EQ(ReadWholeFile(file), std::nullopt);
    }
    EXPECT_EQ(InstalledMemoryFiles(), nullptr);
    EXPECT_EQ(ReadWholeFile(file), std::nullopt);
    ASSERT_TRUE(WriteFileAtomically(file, "on disk"));
    EXPECT_EQ(ReadWholeFile(file), "on disk");
}

}  // namespace
}  // namespace calvorn::platform

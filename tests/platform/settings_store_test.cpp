/*
 * Checks SettingsStore, which keeps named string and integer values in a JSON file: registry.json
 * under the config folder, or a path it is given. Values must survive into a new store reading the
 * same file and keep their type. A wrong-type read gives absent. Damaged files read as empty and
 * are copied aside before being replaced, and an unwritable location makes a set fail.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/file_io.h"
#include "platform/test_support.h"

namespace calvorn::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempFolder;

TEST(SettingsStoreTest, ValuesSurviveAndKeepTheirType) {
    TempFolder config;
    // With XDG_CONFIG_HOME pointed at a temp folder, the default file becomes
    // config/Calvorn/registry.json.
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
    SettingsStore store;
    EXPECT_EQ(store.File(), config / "Calvorn/registry.json");
    EXPECT_EQ(store.GetString("LANGUAGE"), std::nullopt);

    ASSERT_TRUE(store.SetString("LANGUAGE", "Deutsch"));
    // -5,000,000,000 does not fit in 32 bits, so it checks that integers round-trip at 64 bits.
    ASSERT_TRUE(store.SetInt("Count", -5'000'000'000));
    // Overwriting with non-ASCII text checks that the last write wins and that UTF-8 survives.
    ASSERT_TRUE(store.SetString("LANGUAGE", "日本語"));

    SettingsStore reopened;
    EXPECT_EQ(reopened.GetString("LANGUAGE"), "日本語");
    EXPECT_EQ(reopened.GetInt("Count"), -5'000'000'000);
    // The other type reads as absent, as in the registry.
    EXPECT_EQ(reopened.GetInt("LANGUAGE"), std::nullopt);
    EXPECT_EQ(reopened.GetString("Count"), std::nullopt);
    EXPECT_EQ(reopened.GetString("Missing"), std::nullopt);

    const std::optional<std::string> text = ReadWholeFile(store.File());
    ASSERT_TRUE(text);
    // The value is stored as literal UTF-8 in "key" : "value" form, not as escape sequences.
    EXPECT_NE(text->find("\"LANGUAGE\" : \"日本語\""), std::string::npos) << *text;
}

// A damaged file (a nesting 2,000 deep among them, which the JSON reader refuses by throwing)
// reads as empty and never ends the program; the next change keeps its bytes in a ".broken-"
// copy before it replaces it.
TEST(SettingsStoreTest, BrokenFileReadsAsEmptyAndIsKeptWhenTheNextChangeRepairsIt) {
    const std::string deep =
        "{\"LANGUAGE\": " + std::string(2000, '[') + std::string(2000, ']') + "}";
    // The four damaged files are cut-off text, a top-level array, a top-level string, and the deep
    // nesting.
    for (const std::string& broken : {std::string("{\"LANGUAGE\": \"Eng"), std::string("[1, 2]"),
                                      std::string("\"text\""), deep}) {
        TempFolder folder;
        std::ofstream(folder / "registry.json") << broken;
        SettingsStore store(folder / "registry.json");
        EXPECT_EQ(store.GetString("LANGUAGE"), std::nullopt) << broken;
        ASSERT_TRUE(store.SetInt("Skin", 2));
        // The SetInt writes a fresh file, which must read back even though the old one was
        // damaged.
        EXPECT_EQ(store.GetInt("Skin"), 2) << broken;
        std::vector<fs::path> copies;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            if (entry.path().filename().string().starts_with("registry.json.broken-")) {
                copies.push_back(entry.path());
            }
        }
        // Exactly one .broken- copy must exist, holding the damaged bytes unchanged.
        ASSERT_EQ(copies.size(), 1u) << broken;
        EXPECT_EQ(ReadWholeFile(copies[0]), broken);
    }
}

TEST(SettingsStoreTest, UnwritableLocationReportsFailure) {
    TempFolder folder;
    // A file where the Calvorn folder would go blocks the write. SetString fails, and the value is
    // not kept for later reads either.
    std::ofstream(folder / "Calvorn") << "a file where the folder should be";
    SettingsStore store(folder / "Calvorn/registry.json");
    EXPECT_FALSE(store.SetString("LANGUAGE", "English"));
    EXPECT_EQ(store.GetString("LANGUAGE"), std::nullopt);
}

}  // namespace
}  // namespace calvorn::platform

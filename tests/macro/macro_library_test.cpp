// The macro library's files and rules without the panel: names, the key repair after a
// delete, events, the files' privacy and damage, and the checks of an imported file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/key_codes.h"
#include "macro/macro_event.h"
#include "macro/macro_store.h"
#include "platform/test_support.h"
#include "storage/damaged_files.h"
#include "storage/json_file.h"

namespace calvorn::macro {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempFolder;

// Written in binary so the bytes land unchanged, including the control bytes used for damaged
// files.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Reads the whole file, byte for byte, for comparison with what was written.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Collects the kept copies of damaged files, which are files whose names contain ".broken-".
// Directory order is unspecified, so callers use only the count or the single entry.
std::vector<fs::path> BrokenCopies(const fs::path& folder) {
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".broken-") != std::string::npos) {
            copies.push_back(entry.path());
        }
    }
    return copies;
}

// Names are matched ignoring case, so "Macro_3" counts as taken. Once macro_2 is added, 1 to 3 are
// used and the next name is macro_4. An empty list gives macro_1.
TEST(MacroNamesTest, NewNamesTakeTheSmallestFreeNumberWhateverTheCase) {
    std::vector<std::string> names = {"macro_1", "Macro_3"};
    EXPECT_EQ(NextMacroName(names), "macro_2");
    names.push_back("macro_2");
    EXPECT_EQ(NextMacroName(names), "macro_4");
    EXPECT_EQ(NextMacroName(std::vector<std::string>{}), "macro_1");

    // SameMacroName ignores case. IsBlankName is true for an empty string or one made only of
    // whitespace.
    EXPECT_TRUE(SameMacroName("Jump", "jUMP"));
    EXPECT_FALSE(SameMacroName("Jump", "Jump2"));
    EXPECT_TRUE(IsBlankName(" \t "));
    EXPECT_TRUE(IsBlankName(""));
    EXPECT_FALSE(IsBlankName(" a "));
}

// Builds a key with current position 7 and the given code, plus default position 9 and the default
// keyboard-key code 0x04, which a repair restores.
storage::KeyAssignmentPair Key(std::uint8_t type, std::uint8_t value1, std::uint8_t value2) {
    return {7, {type, value1, value2}, 9, {device::kCodeKeyboardKey, 0, 0x04}};
}

// Deleting macro 1 of three: the key running it gets its default code and position back, the
// one running macro 2 now runs macro 1 (play mode kept), macro 0 and other codes stay.
TEST(MacroKeyRepairTest, DeletingAMacroRepairsTheKeysThatRanMacros) {
    // value1 is the macro index and value2 the play mode. Deleting macro 1 resets keys[1] to its
    // defaults and renumbers keys[2] from 2 to 1 while keeping mode 5. A return of false means no
    // key changed.
    std::vector<storage::KeyAssignmentPair> keys = {
        Key(device::kCodeMacro, 0, 2), Key(device::kCodeMacro, 1, 1),
        Key(device::kCodeMacroRepeat, 2, 5), Key(device::kCodeKeyboardKey, 0, 0x05)};
    EXPECT_EQ(KeysRunningMacro(keys, 1), 1);
    EXPECT_EQ(KeysRunningMacro(keys, 3), 0);

    ASSERT_TRUE(RepairKeysAfterMacroDelete(keys, 1));

    EXPECT_EQ(keys[0], Key(device::kCodeMacro, 0, 2));
    EXPECT_EQ(keys[1].code, (device::AssignmentCode{device::kCodeKeyboardKey, 0, 0x04}));
    EXPECT_EQ(keys[1].position, 9);
    EXPECT_EQ(keys[2], Key(device::kCodeMacroRepeat, 1, 5));
    EXPECT_EQ(keys[3], Key(device::kCodeKeyboardKey, 0, 0x05));

    std::vector<storage::KeyAssignmentPair> untouched = {Key(device::kCodeMacro, 0, 0)};
    EXPECT_FALSE(RepairKeysAfterMacroDelete(untouched, 3));
}

TEST(MacroEventTest, DelaysAreReadAsStringsOrNumbersAndTypedDelaysAreClamped) {
    // 300 does not fit the 8-bit Button field: 300 & 0xFF is 44. The delay is stored as the string
    // "50".
    Json::Value event = MakeEvent(kTypeMoveHorizontal, 300, true, 50);
    EXPECT_EQ(event["Button"].asInt(), 44);  // the low 8 bits of the count
    EXPECT_EQ(event["Delay"], Json::Value("50"));
    EXPECT_EQ(event["Action"], Json::Value("down"));

    // EventDelay accepts a number or a string and clamps at kMaxDelay. DelayFromText reads an
    // empty string as 0, allows leading zeros, and clamps from 65536 up, however long the number.
    event["Delay"] = 0;
    EXPECT_EQ(EventDelay(event), 0);
    event["Delay"] = "300";
    EXPECT_EQ(EventDelay(event), 300);
    event["Delay"] = "70000";
    EXPECT_EQ(EventDelay(event), kMaxDelay);

    EXPECT_EQ(DelayFromText(""), 0);
    EXPECT_EQ(DelayFromText("007"), 7);
    EXPECT_EQ(DelayFromText("65536"), kMaxDelay);
    EXPECT_EQ(DelayFromText("999999999999"), kMaxDelay);
}

TEST(MacroEventTest, NamesComeFromTheKeyAndMouseTables) {
    // The name depends on the type. An unknown type, or a code missing from the table, gives an
    // empty string.
    EXPECT_EQ(EventNameKey(MakeEvent(kTypeKey, 0x04, true, 0)), "keyboard_key_A");
    EXPECT_EQ(EventNameKey(MakeEvent(kTypeModifier, 0x02, true, 0)), "keyboard_key_LShift");
    EXPECT_EQ(EventNameKey(MakeEvent(kTypeMouseButton, kButtonForward, true, 0)),
              "mouse_key_forward");
    EXPECT_EQ(EventNameKey(MakeEvent(kTypeMoveVertical, 5, false, 0)), "macro_move_down");
    EXPECT_EQ(EventNameKey(MakeEvent(kTypeMouseOther2, 1, true, 0)), "");
    EXPECT_EQ(EventNameKey(MakeEvent(kTypeKey, 0xFE, true, 0)), "");
}

// Removing index 1 shifts the later entry down and keeps the order. An index past the end fails.
// The index file and each macro file are created with mode 0600.
TEST(MacroStoreTest, IndexChangesKeepTheOrderAndTheFilesArePrivate) {
    TempFolder folder;
    const MacroStore store(folder.path());
    ASSERT_TRUE(store.SetEntry(0, {"a", "g0"}));
    ASSERT_TRUE(store.SetEntry(1, {"b", "g1"}));
    ASSERT_TRUE(store.SetEntry(2, {"c", "g2"}));
    ASSERT_TRUE(store.RenameEntry(2, "see"));
    ASSERT_TRUE(store.RemoveEntry(1));
    EXPECT_FALSE(store.RemoveEntry(5));
    EXPECT_EQ(store.ReadIndex(), (std::vector<MacroEntry>{{"a", "g0"}, {"see", "g2"}}));

    ASSERT_TRUE(store.WriteMacro("a", "g0", Json::Value(Json::arrayValue)));
    for (const fs::path& file : {store.IndexPath(), store.MacroPath("g0")}) {
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
    }
    // A macro file holds its format Version, its Guid and an Events array.
    const Json::Value document = storage::ReadJsonFile(store.MacroPath("g0"));
    EXPECT_EQ(document["Version"].asInt(), kMacroFileVersion);
    EXPECT_EQ(document["Guid"].asString(), "g0");
    EXPECT_TRUE(document["Events"].isArray());

    // An identifier that could name a file outside the folder names none.
    EXPECT_TRUE(store.MacroPath("../evil").empty());
    EXPECT_FALSE(store.WriteMacro("x", "../evil", Json::Value(Json::arrayValue)));
}

// A damaged index or macro file reads as empty, keeps its bytes in a broken copy, is told to
// the user once and is replaced by an empty document.
TEST(MacroStoreTest, DamagedFilesAreKeptAndReplaced) {
    // Damage notices are global, so any left over are drained first and the counts start at zero.
    TempFolder folder;
    const MacroStore store(folder.path());
    storage::TakeDamagedFileNotices();
    // One damage is truncated JSON; the other is valid JSON of the wrong shape, an array instead
    // of an object. Broken copies are cleared before each, so each is counted on its own.
    for (const std::string& damage :
         {std::string("{\"MacroInfo\": [ trunc"), std::string("[1, 2]")}) {
        SCOPED_TRACE(damage);
        for (const fs::path& copy : BrokenCopies(folder.path())) {
            fs::remove(copy);
        }
        WriteText(store.IndexPath(), damage);
        EXPECT_TRUE(store.ReadIndex().empty());
        const std::vector<fs::path> copies = BrokenCopies(folder.path());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(ReadText(copies[0]), damage);
        EXPECT_EQ(storage::TakeDamagedFileNotices().size(), 1u);
        // The damaged index is rewritten as a document with an empty MacroInfo array.
        EXPECT_TRUE(storage::ReadJsonFile(store.IndexPath())["MacroInfo"].isArray());
        // Read again: nothing more is kept or told.
        EXPECT_TRUE(store.ReadIndex().empty());
        EXPECT_EQ(BrokenCopies(folder.path()).size(), 1u);
        EXPECT_TRUE(storage::TakeDamagedFileNotices().empty());
    }

    // A damaged macro file reads as an empty event list, is reported once, and is rewritten with
    // an Events array.
    WriteText(store.MacroPath("g1"), "\x01\x02 not json");
    EXPECT_EQ(store.ReadEvents("g1"), Json::Value(Json::arrayValue));
    EXPECT_EQ(storage::TakeDamagedFileNotices().size(), 1u);
    EXPECT_TRUE(storage::ReadJsonFile(store.MacroPath("g1"))["Events"].isArray());
}

// Files offered for import are refused whole, with a reason, when they are not macros or hold
// values the keyboard cannot play; a good file is taken byte for byte.
TEST(MacroImportCheckTest, RefusesWhatIsNoMacroOrOutOfRange) {
    // Each case maps content to the expected problem key. Type must be a known number, so 7 and
    // the text "10" both fail. Button above 255, a delay of 65536, or a delay that is not digits
    // is out of range. Nesting 5000 levels deep is refused as not a macro.
    TempFolder folder;
    const std::string good_event = R"({"Action": "down", "Button": 4, "Delay": "30", "Type": 10})";
    struct Case {
        std::string name;
        std::string content;
        std::string problem;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"not json", "MZ\x90\x00 this is a program", "macro_import_not_macro"},
        {"an array", "[1, 2, 3]", "macro_import_not_macro"},
        {"no events", R"({"MacroName": "x"})", "macro_import_not_macro"},
        {"events not an array", R"({"Events": {"a": 1}})", "macro_import_not_macro"},
        {"unknown type",
         R"({"Events": [{"Action": "down", "Button": 4, "Delay": "0", "Type": 7}]})",
         "macro_import_unknown_event"},
        {"type as text",
         R"({"Events": [{"Action": "down", "Button": 4, "Delay": "0", "Type": "10"}]})",
         "macro_import_unknown_event"},
        {"event not an object", R"({"Events": [5]})", "macro_import_not_macro"},
        {"button too big",
         R"({"Events": [{"Action": "up", "Button": 300, "Delay": "0", "Type": 1}]})",
         "macro_import_value_out_of_range"},
        {"delay too long",
         R"({"Events": [{"Action": "up", "Button": 1, "Delay": "65536", "Type": 1}]})",
         "macro_import_value_out_of_range"},
        {"delay not digits",
         R"({"Events": [{"Action": "up", "Button": 1, "Delay": "-5", "Type": 1}]})",
         "macro_import_value_out_of_range"},
        {"deeply nested", std::string(5000, '[') + std::string(5000, ']'),
         "macro_import_not_macro"},
        {"good, integer delay",
         R"({"Events": [{"Action": "down", "Button": 1, "Delay": 0, "Type": 1}, )" + good_event +
             "]}",
         ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path path = folder / "offered.mac";
        WriteText(path, test.content);
        const MacroFileCheck check = CheckMacroFile(path);
        if (test.problem.empty()) {
            // An accepted file keeps its exact bytes. Both the integer delay and the string delay
            // count, making two events.
            EXPECT_FALSE(check.problem.has_value());
            EXPECT_EQ(check.bytes, test.content);
            EXPECT_EQ(check.events.size(), 2u);
        } else {
            ASSERT_TRUE(check.problem.has_value());
            EXPECT_EQ(*check.problem, test.problem);
            EXPECT_TRUE(check.bytes.empty());
        }
    }

    // Larger than the bound, even though every byte is a good event.
    std::string huge = R"({"Events": [)" + good_event;
    while (huge.size() <= kMaxImportBytes) {
        huge += ", " + good_event;
    }
    WriteText(folder / "huge.mac", huge + "]}");
    EXPECT_EQ(CheckMacroFile(folder / "huge.mac").problem.value_or(""), "macro_import_too_large");
    // Both a missing file and a directory count as unreadable.
    EXPECT_EQ(CheckMacroFile(folder / "missing.mac").problem.value_or(""),
              "macro_import_unreadable");
    EXPECT_EQ(CheckMacroFile(folder.path()).problem.value_or(""), "macro_import_unreadable");
}

}  // namespace
}  // namespace calvorn::macro

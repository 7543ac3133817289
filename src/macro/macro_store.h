#pragma once

// The macro library of one device on disk, and the rules of its names and of the keys that
// run its macros.
//
// Files in the user device folder (private, 0600, written whole through a temporary file):
// - "macro.config": {"MacroInfo": [{"MacroName", "Guid"}, ...]} in list order. A macro's
//   position in this list is the number that key codes 0x70 and 0x71 carry.
// - "<Guid>.mac": {"MacroName", "Guid", "Events": [event, ...], "Version": 64} (macro_event.h).
//
// A damaged index or macro file (not a JSON document) keeps its bytes in a ".broken-" copy
// beside it and is replaced by an empty one when it is read, and the user is told once
// (storage/damaged_files.h). Files from outside (import) are checked whole before anything
// is copied into the folder.

#include <json/json.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/profile_records.h"

namespace calvorn::macro {

inline constexpr std::size_t kMaxMacros = 50;
// Bounds of a file accepted for import. The image a keyboard can take holds at most 16,380
// events (16-bit sizes); a file of that many events in the stored form is about 1.5 MiB.
inline constexpr std::size_t kMaxImportBytes = 2u << 20;
inline constexpr std::size_t kMaxImportEvents = 16380;

inline constexpr std::string_view kMacroIndexName = "macro.config";
inline constexpr std::string_view kMacroFileExtension = ".mac";

struct MacroEntry {
    std::string name;
    std::string guid;

    friend bool operator==(const MacroEntry&, const MacroEntry&) = default;
};

class MacroStore {
public:
    MacroStore() = default;
    explicit MacroStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

    void SetFolder(std::filesystem::path folder) { folder_ = std::move(folder); }
    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path IndexPath() const;
    // <folder>/<guid>.mac; empty when the identifier could name a file outside the folder.
    std::filesystem::path MacroPath(std::string_view guid) const;

    // The index in list order; empty when there is none. A damaged index is repaired (kept
    // as a broken copy, replaced by an empty one).
    std::vector<MacroEntry> ReadIndex() const;
    // Changes of the index: each reads the file again, changes element `index` of
    // "MacroInfo" (other members stay as they are) and writes it back. False when the write
    // failed or the index is out of range.
    bool SetEntry(std::size_t index, const MacroEntry& entry) const;
    bool RenameEntry(std::size_t index, std::string_view name) const;
    bool RemoveEntry(std::size_t index) const;

    // The "Events" array of a macro file (an empty array when the file is missing or holds
    // none). A damaged file is repaired as the index is.
    Json::Value ReadEvents(std::string_view guid) const;
    // Writes a macro file whole: name, identifier, events and the version.
    bool WriteMacro(std::string_view name, std::string_view guid, const Json::Value& events) const;
    // Writes `bytes` as the macro file of `guid` (an import, checked before).
    bool WriteMacroBytes(std::string_view guid, std::string_view bytes) const;
    bool RemoveMacro(std::string_view guid) const;

private:
    // The index document for a change; a damaged one is kept and starts empty.
    Json::Value IndexForChange() const;
    bool WriteIndex(const Json::Value& index) const;

    std::filesystem::path folder_;
};

// A file offered for import, read and checked whole.
struct MacroFileCheck {
    std::string bytes;                        // the file as read (empty when refused)
    Json::Value events;                       // its "Events"
    std::optional<std::string_view> problem;  // a language key saying why it is refused
};
// Refuses a file that cannot be read, is larger than kMaxImportBytes, is no JSON object with
// an "Events" array, holds more than kMaxImportEvents events, or holds an event EventProblem
// refuses.
MacroFileCheck CheckMacroFile(const std::filesystem::path& path);

// --- names ---
// Macro names compare without regard to letter case (ASCII letters).
bool SameMacroName(std::string_view a, std::string_view b);
// Empty or only white space.
bool IsBlankName(std::string_view name);
// "macro_" + the smallest n >= 1 whose name no element of `names` has.
std::string NextMacroName(std::span<const std::string> names);

// --- keys that run macros ---
// Whether a key code runs macro `macro` (code types 0x70 and 0x71 carry the macro number).
bool RunsMacro(const device::AssignmentCode& code, int macro);
// The keys whose current code runs macro `macro`.
int KeysRunningMacro(std::span<const storage::KeyAssignmentPair> keys, int macro);
// After macro `macro` was deleted: keys that ran it get their default code (and position)
// back, keys that ran a later macro run the same macro at its new number. True when any key
// changed.
bool RepairKeysAfterMacroDelete(std::vector<storage::KeyAssignmentPair>& keys, int macro);

}  // namespace calvorn::macro

#pragma once

// Whole-file JSON reading and writing for every stored file (profiles, lists, presets, macros),
// whatever its extension.

#include <json/json.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace calvorn::storage {

// Documents with more values than this are refused before they are parsed, so a small file of
// a million empty arrays cannot make a parse take gigabytes. Every document the program
// writes holds far fewer (a keyboard profile with every custom light group filled: about
// 200,000).
inline constexpr std::size_t kMaxJsonValues = 1'000'000;

// What a read found at a stored file's path.
enum class StoredFileState {
    kMissing,  // no file there
    kRead,     // a JSON document
    kDamaged,  // a file that is empty, unreadable, too large, not JSON or nested too deeply
};
struct StoredDocument {
    Json::Value root;  // null unless state is kRead
    StoredFileState state = StoredFileState::kMissing;
};

// Reads the document at `path` and says whether it was missing or damaged. Writes the fixed
// trace lines (the open result, and the path when there was no content).
StoredDocument ReadStoredDocument(const std::filesystem::path& path);

// The parsed root of the file at `path`, or a null value when the file is missing or damaged.
Json::Value ReadJsonFile(const std::filesystem::path& path);

// The styled text of a value: one member per line, three-space indentation, members of an
// object in ascending key order, UTF-8 as it stands, and a final line end.
std::string StyledJsonText(const Json::Value& value);

// Replaces the file at `path` with the styled text of `value`. The text goes to a temporary
// file in the same folder that is renamed over the old file, so a crash or a full disk never
// leaves a half-written file and a failed write leaves the old file intact. False when the
// write failed; the callers, like the stored-data rules, treat that silently.
bool WriteJsonFile(const std::filesystem::path& path, const Json::Value& value);

}  // namespace calvorn::storage

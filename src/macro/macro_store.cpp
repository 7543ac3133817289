/*
 * Reads and writes the macro index file and each macro's event file in one data folder, checks
 * files offered for import, and keeps key assignments in step when a macro is removed. Each index
 * change reads the file again, edits the JSON and writes the whole document back, so nothing is
 * cached between calls. A stored file that cannot be used as a JSON object is kept aside through
 * KeepDamagedFile and replaced by an empty document. When folder_ is empty, the methods that use
 * it return an empty result or false and touch no file. Macros are numbered by their position in
 * the index array, which RepairKeysAfterMacroDelete follows when it lowers higher numbers by one.
 */
#include "macro/macro_store.h"

#include <exception>
#include <memory>
#include <system_error>

#include "device/key_codes.h"
#include "macro/macro_event.h"
#include "platform/ascii_case.h"
#include "platform/file_io.h"
#include "storage/damaged_files.h"
#include "storage/data_folders.h"
#include "storage/json_access.h"
#include "storage/json_file.h"

namespace calvorn::macro {

namespace {

constexpr const char* kMacroInfoKey = "MacroInfo";

// The root of a stored file that must be a JSON object. A file that is there but is no
// object is kept as a broken copy; the caller then writes an empty document in its place.
Json::Value ReadObjectFile(const std::filesystem::path& path, bool& damaged) {
    storage::StoredDocument stored = storage::ReadStoredDocument(path);
    // A file counts as damaged when the store reports it damaged, or when it parses but is not an
    // object, such as an array.
    damaged = stored.state == storage::StoredFileState::kDamaged ||
              (stored.state == storage::StoredFileState::kRead && !stored.root.isObject());
    if (damaged) {
        storage::KeepDamagedFile(path);
        return Json::Value(Json::objectValue);
    }
    // Any state other than kRead and kDamaged gives an empty object and leaves damaged false.
    return stored.state == storage::StoredFileState::kRead ? std::move(stored.root)
                                                           : Json::Value(Json::objectValue);
}

}  // namespace

std::filesystem::path MacroStore::IndexPath() const {
    // An empty path tells the write helpers that there is no store.
    return folder_.empty() ? std::filesystem::path() : folder_ / kMacroIndexName;
}

std::filesystem::path MacroStore::MacroPath(std::string_view guid) const {
    if (folder_.empty()) {
        return {};
    }
    // The file name comes from the guid and the macro file extension.
    return storage::DataFilePath(folder_, guid, kMacroFileExtension);
}

Json::Value MacroStore::IndexForChange() const {
    bool damaged = false;
    // The damage flag is not used here. A damaged index is still kept aside by ReadObjectFile, and
    // the change is made to an empty object that then replaces it.
    return ReadObjectFile(IndexPath(), damaged);
}

bool MacroStore::WriteIndex(const Json::Value& index) const {
    return !folder_.empty() && storage::WriteJsonFile(IndexPath(), index);
}

std::vector<MacroEntry> MacroStore::ReadIndex() const {
    std::vector<MacroEntry> entries;
    if (folder_.empty()) {
        return entries;
    }
    bool damaged = false;
    Json::Value index = ReadObjectFile(IndexPath(), damaged);
    // A damaged index is replaced at once by {"MacroInfo": []}, and no entries are returned.
    if (damaged) {
        storage::MemberForWrite(index, kMacroInfoKey) = Json::Value(Json::arrayValue);
        WriteIndex(index);
        return entries;
    }
    const Json::Value& macros = storage::Member(index, kMacroInfoKey);
    // A missing or non-array "MacroInfo" gives an empty list and does not rewrite the file.
    const std::size_t count = macros.isArray() ? macros.size() : 0;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Json::Value& macro = storage::Element(macros, i);
        entries.push_back({storage::StringOf(storage::Member(macro, "MacroName")),
                           storage::StringOf(storage::Member(macro, "Guid"))});
    }
    return entries;
}

bool MacroStore::SetEntry(std::size_t index, const MacroEntry& entry) const {
    Json::Value document = IndexForChange();
    Json::Value& macros = storage::MemberForWrite(document, kMacroInfoKey);
    Json::Value& element = storage::ElementForWrite(macros, index);
    // Only "MacroName" and "Guid" are set, so any other member the element holds is written back
    // as it was read.
    storage::MemberForWrite(element, "MacroName") = entry.name;
    storage::MemberForWrite(element, "Guid") = entry.guid;
    return WriteIndex(document);
}

bool MacroStore::RenameEntry(std::size_t index, std::string_view name) const {
    Json::Value document = IndexForChange();
    Json::Value& macros = storage::MemberForWrite(document, kMacroInfoKey);
    // An index past the end returns false without writing the file.
    if (index >= macros.size()) {
        return false;
    }
    storage::MemberForWrite(storage::ElementForWrite(macros, index), "MacroName") =
        std::string(name);
    return WriteIndex(document);
}

bool MacroStore::RemoveEntry(std::size_t index) const {
    Json::Value document = IndexForChange();
    Json::Value& macros = storage::MemberForWrite(document, kMacroInfoKey);
    if (index >= macros.size()) {
        return false;
    }
    Json::Value removed;
    // removeIndex moves every later entry down one place, which changes the number of each macro
    // after it. The macro's own file is kept; RemoveMacro deletes it separately.
    macros.removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
    return WriteIndex(document);
}

Json::Value MacroStore::ReadEvents(std::string_view guid) const {
    const std::filesystem::path path = MacroPath(guid);
    if (path.empty()) {
        return Json::Value(Json::arrayValue);
    }
    bool damaged = false;
    const Json::Value document = ReadObjectFile(path, damaged);
    // A damaged event file is rewritten with an empty name and no events. A file without an
    // "Events" array gives an empty list and is not rewritten.
    if (damaged) {
        WriteMacro("", guid, Json::Value(Json::arrayValue));
        return Json::Value(Json::arrayValue);
    }
    const Json::Value& events = storage::Member(document, "Events");
    return events.isArray() ? events : Json::Value(Json::arrayValue);
}

bool MacroStore::WriteMacro(std::string_view name, std::string_view guid,
                            const Json::Value& events) const {
    const std::filesystem::path path = MacroPath(guid);
    if (path.empty()) {
        return false;
    }
    // The whole file is built anew with these four members, so any other member of the old file is
    // lost. Events that are not an array are written as [].
    Json::Value document(Json::objectValue);
    document["MacroName"] = std::string(name);
    document["Guid"] = std::string(guid);
    document["Events"] = events.isArray() ? events : Json::Value(Json::arrayValue);
    document["Version"] = kMacroFileVersion;
    return storage::WriteJsonFile(path, document);
}

bool MacroStore::WriteMacroBytes(std::string_view guid, std::string_view bytes) const {
    const std::filesystem::path path = MacroPath(guid);
    // The bytes are written unchanged, such as an import's bytes that CheckMacroFile accepted,
    // instead of being written out again as JSON.
    return !path.empty() && platform::WriteFileAtomically(path, bytes);
}

bool MacroStore::RemoveMacro(std::string_view guid) const {
    const std::filesystem::path path = MacroPath(guid);
    std::error_code error;
    // The error_code overload reports failure as false instead of throwing. False also comes back
    // when there was no file to remove.
    return !path.empty() && std::filesystem::remove(path, error);
}

MacroFileCheck CheckMacroFile(const std::filesystem::path& path) {
    MacroFileCheck check;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        check.problem = "macro_import_unreadable";
        return check;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // If the size cannot be read, the check goes on to the read, which is given the same
    // kMaxImportBytes limit.
    if (!error && size > kMaxImportBytes) {
        check.problem = "macro_import_too_large";
        return check;
    }
    std::optional<std::string> bytes = platform::ReadWholeFile(path, kMaxImportBytes);
    if (!bytes) {
        check.problem = "macro_import_unreadable";
        return check;
    }
    Json::CharReaderBuilder builder;
    // stackLimit caps how deeply the JSON may nest. jsoncpp throws when the cap is passed, which
    // the catch below turns into a failed parse.
    builder["stackLimit"] = 64;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(bytes->data(), bytes->data() + bytes->size(), &root, &errors);
    } catch (const std::exception&) {
        parsed = false;
    }
    const Json::Value& events = storage::Member(root, "Events");
    if (!parsed || !root.isObject() || !events.isArray()) {
        check.problem = "macro_import_not_macro";
        return check;
    }
    // The count is checked before any event, so a very long list is refused without checking each
    // entry.
    if (events.size() > kMaxImportEvents) {
        check.problem = "macro_import_too_large";
        return check;
    }
    // The first bad event decides the problem that is reported; bytes and events stay empty in
    // that case.
    for (const Json::Value& event : events) {
        if (std::optional<std::string_view> problem = EventProblem(event)) {
            check.problem = problem;
            return check;
        }
    }
    check.bytes = std::move(*bytes);
    check.events = events;
    return check;
}

bool SameMacroName(std::string_view a, std::string_view b) {
    // Only ASCII letters ignore case: "Macro_1" matches "macro_1", but other letters must match
    // exactly.
    return platform::EqualsIgnoringAsciiCase(a, b);
}

bool IsBlankName(std::string_view name) {
    // An empty name counts as blank.
    return name.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// Returns the smallest free number. Example: with {"macro_1", "MACRO_2"} it returns "macro_3". The
// loop ends because the list of names is finite.
std::string NextMacroName(std::span<const std::string> names) {
    for (int n = 1;; ++n) {
        const std::string candidate = "macro_" + std::to_string(n);
        bool taken = false;
        for (const std::string& name : names) {
            if (SameMacroName(name, candidate)) {
                taken = true;
                break;
            }
        }
        if (!taken) {
            return candidate;
        }
    }
}

// Both the plain and the repeating macro codes count, and value1 holds the macro's number.
bool RunsMacro(const device::AssignmentCode& code, int macro) {
    return (code.type == device::kCodeMacro || code.type == device::kCodeMacroRepeat) &&
           code.value1 == macro;
}

int KeysRunningMacro(std::span<const storage::KeyAssignmentPair> keys, int macro) {
    int count = 0;
    for (const storage::KeyAssignmentPair& key : keys) {
        count += RunsMacro(key.code, macro) ? 1 : 0;
    }
    return count;
}

// Example, removing macro 2: a key on 2 goes back to its default position and code, a key on 3
// moves to 2, and keys on 1 or without a macro code stay as they are. Returns true when any key
// changed.
bool RepairKeysAfterMacroDelete(std::vector<storage::KeyAssignmentPair>& keys, int macro) {
    bool changed = false;
    for (storage::KeyAssignmentPair& key : keys) {
        const bool macro_code =
            key.code.type == device::kCodeMacro || key.code.type == device::kCodeMacroRepeat;
        if (!macro_code) {
            continue;
        }
        if (key.code.value1 == macro) {
            key.position = key.default_position;
            key.code = key.default_code;
            changed = true;
        } else if (key.code.value1 > macro) {
            --key.code.value1;
            changed = true;
        }
    }
    return changed;
}

}  // namespace calvorn::macro

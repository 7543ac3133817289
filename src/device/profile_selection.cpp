/*
 * Finds the identifier of the selected profile from the profile list file in the user folder. When
 * that list is missing or unusable, an existing list file is kept aside as damaged. A new list is
 * then rebuilt from the profile files in the folder and written back. When the folder holds no
 * profile files, a one-profile list is created, along with a profile file built from the default
 * profile. A selection index outside the list falls back to the first entry.
 */
#include "device/profile_selection.h"

#include <json/json.h>
#include <strings.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/trace.h"
#include "storage/damaged_files.h"
#include "storage/data_folders.h"
#include "storage/json_access.h"
#include "storage/json_file.h"
#include "storage/time_stamp.h"

namespace calvorn::device {

namespace {

constexpr const char* kListKey = "profilelist";
constexpr const char* kSelectKey = "profileselect";
constexpr const char* kFirstProfileName = "profile1";

// Writes a one-profile list and the profile's file; returns the new identifier.
std::string CreateFirstProfile(const std::filesystem::path& list_path,
                               const std::filesystem::path& user_folder,
                               const std::filesystem::path& default_profile) {
    const std::string identifier = storage::MakeTimeStamp();
    Json::Value entry(Json::objectValue);
    entry["profilename"] = kFirstProfileName;
    entry["profileUUID"] = identifier;
    entry["profileislink"] = 0;
    entry["profilelinkmame"] = "";
    Json::Value list(Json::objectValue);
    list[kListKey].append(entry);
    list[kSelectKey] = 0;
    // If the list cannot be written, no profile file is written and the empty identifier is
    // returned.
    if (!storage::WriteJsonFile(list_path, list)) {
        return {};
    }
    // A default profile that is unreadable or not an object becomes an empty object, so the name
    // and identifier are still set.
    Json::Value profile = storage::ReadJsonFile(default_profile);
    if (!profile.isObject()) {
        profile = Json::Value(Json::objectValue);
    }
    profile["profilename"] = kFirstProfileName;
    profile["profileUUID"] = identifier;
    // The identifier is returned even when this write fails.
    storage::WriteJsonFile(storage::ProfileFilePath(user_folder, identifier), profile);
    return identifier;
}

// Whether the list names at least one profile and every entry has an identifier that can
// name a profile file.
bool IsUsableList(const Json::Value& list) {
    const Json::Value& profiles = storage::Member(list, kListKey);
    if (!profiles.isArray() || profiles.empty()) {
        return false;
    }
    return std::all_of(profiles.begin(), profiles.end(), [](const Json::Value& entry) {
        const Json::Value& identifier = storage::Member(entry, "profileUUID");
        return identifier.isString() && storage::IsSafeFileStem(identifier.asString());
    });
}

bool NameTaken(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& taken) {
        return ::strcasecmp(taken.c_str(), name.c_str()) == 0;
    });
}

// A list of the profile files in `user_folder`; empty when there are none.
Json::Value ListOfProfileFiles(const std::filesystem::path& user_folder) {
    std::vector<std::string> identifiers;
    std::error_code error;
    // With an error code, an unreadable folder yields no entries instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(user_folder, error)) {
        const std::filesystem::path& path = entry.path();
        // The extension comparison is case-sensitive, so files ending in ".json" are not listed.
        if (path.extension() == ".Json" && storage::IsSafeFileStem(path.stem().string()) &&
            entry.is_regular_file(error)) {
            identifiers.push_back(path.stem().string());
        }
    }
    // Sorting the identifiers makes the rebuilt order, and so the profile at index 0, the same on
    // every run.
    std::sort(identifiers.begin(), identifiers.end());
    Json::Value list(Json::objectValue);
    std::vector<std::string> names;
    for (const std::string& identifier : identifiers) {
        const Json::Value profile =
            storage::ReadJsonFile(storage::ProfileFilePath(user_folder, identifier));
        std::string name = storage::StringOf(storage::Member(profile, "profilename"));
        if (name.empty()) {
            // An empty name takes the first free "profileN", compared case-insensitively; with
            // "Profile1" taken, it becomes "profile2".
            for (int n = 1; name.empty() || NameTaken(names, name); ++n) {
                name = "profile" + std::to_string(n);
            }
        }
        const std::string base = name;
        // Duplicate names get a counter: a second profile named "Work" becomes "Work(1)", and a
        // third becomes "Work(2)".
        for (int n = 1; NameTaken(names, name); ++n) {
            name = base + "(" + std::to_string(n) + ")";
        }
        names.push_back(name);
        Json::Value entry(Json::objectValue);
        entry["profilename"] = name;
        entry["profileUUID"] = identifier;
        entry["profileislink"] = 0;
        entry["profilelinkmame"] = "";
        list[kListKey].append(entry);
    }
    // With no profile files, the list has neither key, which the caller reads as a folder without
    // profiles.
    if (!names.empty()) {
        list[kSelectKey] = 0;
    }
    return list;
}

}  // namespace

std::string SelectedProfileIdentifier(const std::filesystem::path& user_folder,
                                      const std::filesystem::path& default_profile) {
    const std::filesystem::path list_path =
        storage::DataFilePath(user_folder, "ProfileList", ".ini");
    if (list_path.empty()) {
        return {};
    }
    storage::StoredDocument stored = storage::ReadStoredDocument(list_path);
    Json::Value& list = stored.root;
    if (!IsUsableList(list)) {
        // A missing file has nothing to keep aside; an unreadable or unusable one is preserved
        // before being replaced.
        if (stored.state != storage::StoredFileState::kMissing) {
            storage::KeepDamagedFile(list_path);
        }
        list = ListOfProfileFiles(user_folder);
        if (list.isNull() || !list.isMember(kListKey)) {
            return CreateFirstProfile(list_path, user_folder, default_profile);
        }
        platform::TraceFormat("rebuilt %s from %u profile files", list_path.c_str(),
                              list[kListKey].size());
        storage::WriteJsonFile(list_path, list);
    }
    const Json::Value& profiles = storage::Member(list, kListKey);
    const std::int64_t select = storage::IntegerOf(storage::Member(list, kSelectKey));
    // A negative or too-large selection picks entry 0; for example, a selection of 5 with 3
    // profiles returns the first profile's identifier.
    const std::size_t index = select >= 0 && static_cast<std::size_t>(select) < profiles.size()
                                  ? static_cast<std::size_t>(select)
                                  : 0;
    return storage::StringOf(storage::Member(storage::Element(profiles, index), "profileUUID"));
}

}  // namespace calvorn::device

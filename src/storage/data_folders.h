#pragma once

// The two folders all stored data lives in, and the files in them.
//
// - Default data folder: <program folder>/DefaultData, read only; the shipped default profile
//   of each device is <label>.Json there.
// - User device folder: <local application data>/Calvorn/<device label>; it and the Calvorn
//   folder are created whenever the path is built.

#include <filesystem>
#include <string_view>

namespace calvorn::storage {

// Whether `name` can name a file or folder of its own inside a data folder: 1 to 200 bytes,
// no '/' or NUL, not "." or "..". Labels and profile identifiers come from stored files, so a
// name that could leave its folder is refused.
bool IsSafeFileStem(std::string_view name);

std::filesystem::path DefaultDataFolder();
// Empty when the label is not a safe file stem.
std::filesystem::path DefaultProfilePath(std::string_view device_label);

// Empty when the label is not a safe file stem. The folder and the Calvorn folder are private
// (0700): made so when created, and made so again when an older version left them open to
// others. Creation failures are silent: the later file writes then fail the same way.
std::filesystem::path UserDeviceFolder(std::string_view device_label);

// Tidies the user's Calvorn data at start (the folder under the local application data, its
// device folders, and the settings folder under `config_folder`): removes the temporary
// files of writes that a crash interrupted, and makes files private (0600) and folders 0700
// where an older version created them readable by others. Returns how many temporary files
// were removed.
int TidyUserData(const std::filesystem::path& data_folder,
                 const std::filesystem::path& config_folder);

// <folder>/<stem><extension>; empty when the stem is not safe.
std::filesystem::path DataFilePath(const std::filesystem::path& folder, std::string_view stem,
                                   std::string_view extension);
// A profile file: <folder>/<profile identifier>.Json.
std::filesystem::path ProfileFilePath(const std::filesystem::path& folder,
                                      std::string_view profile_id);

}  // namespace calvorn::storage

#pragma once

// The identifier of a device's selected profile, from the profile list "ProfileList.ini" of
// its user device folder ("profilelist": one {"profilename", "profileUUID", ...} per profile;
// "profileselect": the selected index).
//
// A device page needs a current profile before its profile panel has handed one over. When
// the list is missing, broken or empty, or names a profile without a usable identifier, it is
// rebuilt from the profile files in the folder ("<identifier>.Json"), in the order of their
// identifiers (time stamps, so the order they were made), each under its own "profilename"
// (or "profile<n>" when it has none, "(n)" added to a name taken twice), the first selected. A
// list that was there is first kept as a ".broken-" copy. Only when the folder holds no
// profile file is a one-profile list made the way the profile panel makes it at start-up:
// "profile1" with a new time-stamp identifier, selected, and its profile file written from
// the default profile with that name and identifier.

#include <filesystem>
#include <string>

namespace calvorn::device {

// The selected profile's identifier (element 0's when "profileselect" lies outside the list);
// empty when the folder is empty or the list cannot be made.
std::string SelectedProfileIdentifier(const std::filesystem::path& user_folder,
                                      const std::filesystem::path& default_profile);

}  // namespace calvorn::device

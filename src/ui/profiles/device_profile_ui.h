#pragma once

// `CDeviceProfileUI` ("DeviceProfile"): the profile panel of a device page, found in the page
// under the name "DeviceProfileItem". It keeps the device's profile list "ProfileList.ini" in
// the user device folder ({"profilelist": [{"profilename", "profileUUID", "profileislink",
// "profilelinkmame"}...], "profileselect": index}), makes and removes the profile files
// (<profileUUID>.Json), shows the list in its drop-down list "device_profile_combo" (row i is
// list element i) and shows or hides the page's option tabs by device kind.
//
// The list file is the authority: every operation that writes it reads it first. The
// drop-down list is the authority for names while an operation runs; names compare without
// regard to letter case. Controls outside the panel ("profile_menu_layout",
// "device_profile_name_edit", the option tabs) are looked up by name in the panel's device
// page on first use and kept. UI thread only.

#include <json/json.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "device/device_base.h"
#include "dui/horizontal_layout.h"

namespace calvorn::dui {
class Combo;
}

namespace calvorn::ui {

inline constexpr std::string_view kDeviceProfileName = "DeviceProfileItem";
inline constexpr std::string_view kProfileComboName = "device_profile_combo";
inline constexpr std::string_view kProfileMenuName = "profile_menu_layout";
inline constexpr std::string_view kProfileNameEditName = "device_profile_name_edit";
// The add button makes no profile once the list holds this many (copy and import do).
inline constexpr int kMaxAddedProfiles = 50;
// Imported files larger than this are refused: the largest profile the program writes is
// far smaller (the shipped default holds 127 KB).
inline constexpr std::uintmax_t kMaxImportedProfileBytes = 4u * 1024u * 1024u;
inline constexpr int kProfileRowHeight = 30;

// --- names ---
bool SameProfileName(std::string_view a, std::string_view b);
// The first of "profile1", "profile2", ... that no name in `taken` matches.
std::string NewProfileName(std::span<const std::string> taken);
// "<name> copy", with " copy" added again while the result is taken ("a copy copy").
std::string CopyProfileName(std::span<const std::string> taken, std::string_view name);
// `name`, with "(n)" added for n = 1, 2, ... while the result is taken ("a(1)(2)").
std::string ImportedProfileName(std::span<const std::string> taken, std::string_view name);

// What an import file turned out to be.
enum class ImportCheck {
    kProfile,      // a profile document for the device kind
    kTooLarge,     // larger than kMaxImportedProfileBytes
    kNotAProfile,  // missing, unreadable, not JSON, or not this kind's profile document
};
struct ImportedProfile {
    ImportCheck check = ImportCheck::kNotAProfile;
    Json::Value document;  // the whole file when check is kProfile
};
// Reads and checks the file at `path`: a JSON object with a string "profilename", a
// "profileUUID", and a "Device" array whose element 0 is an object; for a keyboard (kind 1)
// that element must hold "LightInfo" and "SystemStages" objects and a "KeyList" array.
ImportedProfile ReadImportedProfile(const std::filesystem::path& path, int kind);

// The outcome of a panel operation.
enum class ProfileResult {
    kDone,
    kNothing,      // nothing to act on (no selection, the last profile, an empty path)
    kLimit,        // the add limit was reached
    kTooLarge,     // import: the file is too large
    kNotAProfile,  // import: the file is not a profile document of this kind
    kWriteFailed,  // a file could not be written; the list and the files are as before
};

// RenameProfile's results (0, 1 and 2 as the callers know them).
inline constexpr int kRenameTaken = 0;
inline constexpr int kRenameDone = 1;
inline constexpr int kRenameBlank = 2;
inline constexpr int kRenameNotSaved = 3;

class CDeviceProfileUI : public dui::HorizontalLayout, public device::IProfilePanel {
public:
    std::string_view GetClass() const override { return "DeviceProfile"; }

    // device::IProfilePanel: SetDeviceKind, SetProfileFolders, InitProfiles, SelectTab(1);
    // returns GetSelectedUUID().
    std::string Initialise(int kind, const std::filesystem::path& user_folder,
                           const std::filesystem::path& default_profile) override;

    void SetDeviceKind(int kind) { kind_ = kind; }
    int DeviceKind() const { return kind_; }
    void SetProfileFolders(const std::filesystem::path& user_folder,
                           const std::filesystem::path& default_profile);
    // Reads the list (a missing, broken or empty one is rebuilt from the profile files in the
    // folder, or made as "profile1"), fills the drop-down list, selects the stored profile (a
    // stored index outside the list selects 0 and is written back) and sets the tabs'
    // visibility by kind.
    void InitProfiles();

    // Selects row `index` (raising "itemselect" only when `notify`), stores it as
    // "profileselect" and takes its identifier as the selected one.
    void SelectProfile(int index, bool notify);
    // -1 without a drop-down list or a selection.
    int GetSelectedIndex();
    std::string GetSelectedName();
    const std::string& GetSelectedUUID() const { return selected_uuid_; }
    // The names in the drop-down list, in order.
    std::vector<std::string> Names();
    // Keyboard pages: shows the selected name in "device_profile_name_edit".
    void ShowSelectedName();

    // The operations. The new rows of add, copy and import are appended; the selection and
    // "profileselect" stay. Delete selects the row before the deleted one (row 0 for the
    // first); the caller applies it to the device.
    ProfileResult AddProfile();
    ProfileResult DeleteProfile();
    ProfileResult CopyProfile();
    ProfileResult ImportProfile(const std::filesystem::path& path);
    ProfileResult ExportProfile(const std::filesystem::path& path);
    // Replaces the selected profile's file with the default profile under its name and
    // identifier (a headset keeps its own equalisers).
    ProfileResult ResetProfile();
    // Renames the selected profile to `name` trimmed of blanks: kRenameBlank when nothing is
    // left, kRenameTaken when another row has the name, kRenameNotSaved when the list could
    // not be written, else kRenameDone.
    int RenameProfile(std::string_view name);

    // Selects option tab n (1 "deng", 2 "key", 3 "macro", 4 "system", 5 "cursor", 6 "7290
    // voice", 7 "magic", 8 "Virtual7.1") and unselects the others; any other n unselects the
    // first seven. Nothing unless the page has all eight.
    void SelectTab(int n);
    void ShowProfileMenu(bool visible);
    bool IsProfileMenuVisible();

    std::filesystem::path ListPath() const;

    // The panel of a device page, or null.
    static CDeviceProfileUI* Of(device::CTalvexUSBDevice& page);

private:
    dui::Control* Sub(std::string_view name);
    dui::Combo* Combo();
    void AddRow(const std::string& name);
    void ApplyTabVisibility();
    // The list file when it matches the drop-down list row for row; otherwise the panel is
    // filled again from the file and nothing is returned.
    std::optional<Json::Value> ReadMatchingList();
    // Writes the new profile `document` under a new identifier and appends it to the list as
    // `name`; on any failure nothing stays behind.
    ProfileResult AppendProfile(const std::string& name, Json::Value document);
    std::filesystem::path ProfilePath(const std::string& identifier) const;
    std::string IdentifierAt(const Json::Value& list, int index) const;

    int kind_ = 0;
    std::filesystem::path user_folder_;
    std::filesystem::path default_profile_;
    std::string selected_uuid_;
    std::unordered_map<std::string, dui::Control*> found_;
};

}  // namespace calvorn::ui

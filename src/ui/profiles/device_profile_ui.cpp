/*
 * Keeps a device's profile list file, its per-profile JSON files and the panel's drop-down list in
 * step, and supplies the naming rules the operations use. Set-up stores the kind and folders.
 * InitProfiles then reads the list, which is first rebuilt if needed, and fills one row per entry.
 * SelectProfile writes the chosen index back and records that entry's identifier. Each operation
 * first gets the list through ReadMatchingList, which refills the panel and drops the operation
 * when the entry count differs from the row count. It then writes the files in an order that
 * leaves no half-made profile. Other controls are found by name through Sub, which caches hits.
 */
#include "ui/profiles/device_profile_ui.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <memory>
#include <system_error>

#include "device/profile_selection.h"
#include "device/usb_device.h"
#include "dui/combo.h"
#include "dui/list_label_element.h"
#include "dui/option.h"
#include "platform/trace.h"
#include "storage/data_folders.h"
#include "storage/json_access.h"
#include "storage/json_file.h"
#include "storage/time_stamp.h"

namespace calvorn::ui {
namespace {

namespace fs = std::filesystem;

// Keys of the list file. kNameKey and kIdentifierKey also name the matching fields inside each
// profile file, which AppendProfile, RenameProfile and ResetProfile keep equal to the list entry.
constexpr const char* kListKey = "profilelist";
constexpr const char* kSelectKey = "profileselect";
constexpr const char* kNameKey = "profilename";
constexpr const char* kIdentifierKey = "profileUUID";
constexpr const char* kDeviceKey = "Device";

// Index i holds the name of option tab i + 1 as SelectTab numbers them.
constexpr std::array<std::string_view, 8> kTabNames = {
    "deng_Op_tab",   "key_Op_tab",        "macro_Op_tab", "system_Op_tab",
    "cursor_Op_tab", "7290_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"};

// Device kinds as passed to SetDeviceKind. Only keyboard, mousepad and headset change which tabs
// show, and only keyboard pages show the name edit and get the stricter import check.
constexpr int kKindKeyboard = 1;
constexpr int kKindMouse = 2;
constexpr int kKindMousepad = 3;
constexpr int kKindWirelessMouse = 6;
constexpr int kKindHeadset = 7;

// Membership ignores letter case: with taken {"Profile2"}, "profile2" counts as taken.
bool Taken(std::span<const std::string> taken, std::string_view name) {
    return std::any_of(taken.begin(), taken.end(),
                       [&](const std::string& other) { return SameProfileName(other, name); });
}

// Strips these six blank characters from both ends: "  a b \n" gives first 2, last 4, length 3, so
// "a b". An empty or all-blank text gives an empty string, which callers treat as no name.
std::string Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(kBlanks);
    return std::string(text.substr(first, last - first + 1));
}

// A new list entry; the two link fields are always written with these fixed values.
Json::Value ListEntry(const std::string& name, const std::string& identifier) {
    Json::Value entry(Json::objectValue);
    entry[kNameKey] = name;
    entry[kIdentifierKey] = identifier;
    entry["profileislink"] = 0;
    entry["profilelinkmame"] = "";
    return entry;
}

// Element 0 of "Device" holds the sections a profile of `kind` has.
bool HasDeviceSections(const Json::Value& root, int kind) {
    // The type checks below decide, so a document without a Device array, or whose element 0 is
    // not an object, fails for every kind.
    const Json::Value& devices = storage::Member(root, kDeviceKey);
    const Json::Value& device = storage::Element(devices, 0);
    if (!devices.isArray() || !device.isObject()) {
        return false;
    }
    // Any kind other than keyboard passes once element 0 is an object.
    if (kind != kKindKeyboard) {
        return true;
    }
    return storage::Member(device, "LightInfo").isObject() &&
           storage::Member(device, "SystemStages").isObject() &&
           storage::Member(device, "KeyList").isArray();
}

}  // namespace

// --- names ---

bool SameProfileName(std::string_view a, std::string_view b) {
    // Sizes must be equal first, then strncasecmp compares exactly that many bytes: "Game" and
    // "gAME" match, "Game" and "Game2" do not.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string NewProfileName(std::span<const std::string> taken) {
    // Counts up from 1 and returns the first free name. With taken {"profile1", "PROFILE2"} it
    // returns "profile3".
    for (int n = 1;; ++n) {
        std::string candidate = "profile" + std::to_string(n);
        if (!Taken(taken, candidate)) {
            return candidate;
        }
    }
}

std::string CopyProfileName(std::span<const std::string> taken, std::string_view name) {
    // Each pass appends another " copy": name "Work" with taken {"Work copy"} gives "Work copy
    // copy".
    std::string candidate = std::string(name) + " copy";
    while (Taken(taken, candidate)) {
        candidate += " copy";
    }
    return candidate;
}

std::string ImportedProfileName(std::span<const std::string> taken, std::string_view name) {
    std::string candidate(name);
    // Suffixes pile up rather than replace. With taken {"x", "x(1)"}, n = 1 gives "x(1)" (taken)
    // and n = 2 gives "x(1)(2)". A free name is returned unchanged.
    for (int n = 1; Taken(taken, candidate); ++n) {
        candidate += "(" + std::to_string(n) + ")";
    }
    return candidate;
}

ImportedProfile ReadImportedProfile(const fs::path& path, int kind) {
    ImportedProfile imported;
    std::error_code error;
    // A missing path, a folder or a failed status query all leave check at kNotAProfile.
    if (!fs::is_regular_file(path, error)) {
        return imported;
    }
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        return imported;
    }
    // Size is checked before parsing, so an oversized file is never read. A file of exactly
    // kMaxImportedProfileBytes still passes.
    if (size > kMaxImportedProfileBytes) {
        imported.check = ImportCheck::kTooLarge;
        return imported;
    }
    Json::Value root = storage::ReadJsonFile(path);
    // A profileUUID of any non-null type is accepted, since AppendProfile replaces it with a new
    // identifier.
    if (!root.isObject() || !storage::Member(root, kNameKey).isString() ||
        storage::Member(root, kIdentifierKey).isNull() || !HasDeviceSections(root, kind)) {
        return imported;
    }
    imported.check = ImportCheck::kProfile;
    imported.document = std::move(root);
    return imported;
}

// --- set-up ---

std::string CDeviceProfileUI::Initialise(int kind, const fs::path& user_folder,
                                         const fs::path& default_profile) {
    // Order matters: ListPath needs the folders, and ApplyTabVisibility, run inside InitProfiles,
    // needs the kind. The returned identifier is the one SelectProfile recorded during
    // InitProfiles.
    SetDeviceKind(kind);
    SetProfileFolders(user_folder, default_profile);
    InitProfiles();
    SelectTab(1);
    return GetSelectedUUID();
}

void CDeviceProfileUI::SetProfileFolders(const fs::path& user_folder,
                                         const fs::path& default_profile) {
    user_folder_ = user_folder;
    default_profile_ = default_profile;
}

// An empty path means no user folder was set; InitProfiles and ReadMatchingList then do nothing.
fs::path CDeviceProfileUI::ListPath() const {
    return user_folder_.empty() ? fs::path()
                                : storage::DataFilePath(user_folder_, "ProfileList", ".ini");
}

fs::path CDeviceProfileUI::ProfilePath(const std::string& identifier) const {
    return storage::ProfileFilePath(user_folder_, identifier);
}

// The index is a drop-down row, which equals the list position as long as the two match row for
// row.
std::string CDeviceProfileUI::IdentifierAt(const Json::Value& list, int index) const {
    const Json::Value& profiles = storage::Member(list, kListKey);
    return storage::StringOf(storage::Member(
        storage::Element(profiles, static_cast<std::size_t>(index)), kIdentifierKey));
}

void CDeviceProfileUI::InitProfiles() {
    dui::Combo* combo = Combo();
    // No drop-down list or no user folder leaves the panel untouched.
    if (combo == nullptr || ListPath().empty()) {
        return;
    }
    // A missing, damaged or empty list is rebuilt (or made) here, with a copy of what was
    // there; what follows reads a usable list.
    device::SelectedProfileIdentifier(user_folder_, default_profile_);
    const Json::Value list = storage::ReadJsonFile(ListPath());
    const Json::Value& profiles = storage::Member(list, kListKey);
    // Rows are rebuilt from scratch so row i is entry i. A list that is not an array adds no rows.
    combo->RemoveAll();
    for (Json::ArrayIndex i = 0; profiles.isArray() && i < profiles.size(); ++i) {
        AddRow(storage::StringOf(storage::Member(profiles[i], kNameKey)));
    }
    // A stored index outside 0..count-1 falls back to 0: for example 5 with three rows.
    // SelectProfile then writes 0 back because it differs from the stored value. An empty panel
    // gets no trace, and SelectProfile returns early.
    const std::int64_t stored = storage::IntegerOf(storage::Member(list, kSelectKey));
    int index = 0;
    if (stored >= 0 && stored < combo->GetCount()) {
        index = static_cast<int>(stored);
    } else if (combo->GetCount() > 0) {
        platform::TraceFormat("profileselect %lld outside the %d profiles: profile 0 selected",
                              static_cast<long long>(stored), combo->GetCount());
    }
    // notify is false, so filling the panel raises no itemselect and the device is not switched.
    SelectProfile(index, false);
    ShowSelectedName();
    ApplyTabVisibility();
}

void CDeviceProfileUI::AddRow(const std::string& name) {
    dui::Combo* combo = Combo();
    if (combo == nullptr) {
        return;
    }
    auto row = std::make_unique<dui::ListLabelElement>();
    // Text is what the row shows. User data is what Names and GetSelectedName read, so both are
    // set together here and in RenameProfile.
    row->SetFixedHeight(kProfileRowHeight);
    // Profile names are the user's own text, never language keys.
    row->SetResourceText(false);
    row->SetText(name);
    row->SetUserData(name);
    combo->Add(std::move(row));
}

void CDeviceProfileUI::ApplyTabVisibility() {
    // Only the named tabs are touched and a missing one is skipped.
    const auto show = [this](std::initializer_list<std::string_view> names, bool shown) {
        for (const std::string_view name : names) {
            if (dui::Control* tab = Sub(name)) {
                tab->SetVisible(shown);
            }
        }
    };
    // Keyboard hides the cursor tab. Mousepad and headset hide four tabs, and headset alone then
    // shows its three. Mouse and unknown kinds leave every tab as the layout made it.
    switch (kind_) {
        case kKindKeyboard:
            show({"cursor_Op_tab"}, false);
            break;
        case kKindMousepad:
        case kKindHeadset:
            show({"cursor_Op_tab", "macro_Op_tab", "system_Op_tab", "key_Op_tab"}, false);
            if (kind_ == kKindHeadset) {
                show({"7290_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"}, true);
            }
            break;
        case kKindMouse:
        case kKindWirelessMouse:
        default:
            break;
    }
}

// --- selection ---

void CDeviceProfileUI::SelectProfile(int index, bool notify) {
    dui::Combo* combo = Combo();
    if (combo == nullptr) {
        return;
    }
    // The row is selected even when the list file does not cover it, but then the stored index and
    // selected_uuid_ stay as they were.
    combo->SelectItem(index, false, notify);
    Json::Value list = storage::ReadJsonFile(ListPath());
    const Json::Value& profiles = storage::Member(list, kListKey);
    if (!profiles.isArray() || index < 0 ||
        static_cast<Json::ArrayIndex>(index) >= profiles.size()) {
        return;
    }
    selected_uuid_ = IdentifierAt(list, index);
    // Writes only when the stored value differs or is not an integer, so reselecting the current
    // row does not rewrite the file.
    if (storage::IntegerOf(storage::Member(list, kSelectKey)) != index ||
        !storage::Member(list, kSelectKey).isInt()) {
        list[kSelectKey] = index;
        storage::WriteJsonFile(ListPath(), list);
    }
}

int CDeviceProfileUI::GetSelectedIndex() {
    dui::Combo* combo = Combo();
    return combo != nullptr ? combo->GetCurSel() : -1;
}

std::string CDeviceProfileUI::GetSelectedName() {
    dui::Combo* combo = Combo();
    // Reads the row's user data, not its shown text.
    const dui::Control* row = combo != nullptr ? combo->GetItemAt(combo->GetCurSel()) : nullptr;
    return row != nullptr ? row->GetUserData() : std::string();
}

std::vector<std::string> CDeviceProfileUI::Names() {
    std::vector<std::string> names;
    if (dui::Combo* combo = Combo()) {
        for (int i = 0; i < combo->GetCount(); ++i) {
            names.push_back(combo->GetItemAt(i)->GetUserData());
        }
    }
    return names;
}

void CDeviceProfileUI::ShowSelectedName() {
    // Only keyboard pages have the name edit; other kinds return before looking it up.
    if (kind_ != kKindKeyboard) {
        return;
    }
    if (dui::Control* edit = Sub(kProfileNameEditName)) {
        edit->SetText(GetSelectedName());
    }
}

// --- operations ---

std::optional<Json::Value> CDeviceProfileUI::ReadMatchingList() {
    dui::Combo* combo = Combo();
    if (combo == nullptr || ListPath().empty()) {
        return std::nullopt;
    }
    Json::Value list = storage::ReadJsonFile(ListPath());
    const Json::Value& profiles = storage::Member(list, kListKey);
    // Only the counts are compared, so a file edited to the same number of entries with other
    // names is still accepted.
    if (profiles.isArray() && static_cast<int>(profiles.size()) == combo->GetCount()) {
        return list;
    }
    // The file changed under the panel (or broke): show what it holds now.
    platform::Trace("profile list changed on disk; the panel is filled again");
    // Refilling also reselects the stored profile. The caller's operation is dropped and reported
    // as nothing done, or as not saved for a rename.
    InitProfiles();
    return std::nullopt;
}

ProfileResult CDeviceProfileUI::AppendProfile(const std::string& name, Json::Value document) {
    std::optional<Json::Value> list = ReadMatchingList();
    if (!list) {
        return ProfileResult::kNothing;
    }
    // The time stamp becomes the new profile's identifier and file name. Any identifier a copied
    // or imported document carried is overwritten below.
    const std::string identifier = storage::MakeTimeStamp();
    const fs::path path = ProfilePath(identifier);
    // An unreadable default or source gives a non-object, which becomes an empty object so the
    // profile still gets a file.
    if (!document.isObject()) {
        document = Json::Value(Json::objectValue);
    }
    document[kNameKey] = name;
    document[kIdentifierKey] = identifier;
    // The file first: a list never names a profile whose file was not written.
    if (path.empty() || !storage::WriteJsonFile(path, document)) {
        return ProfileResult::kWriteFailed;
    }
    storage::MemberForWrite(*list, kListKey).append(ListEntry(name, identifier));
    // If the list cannot be written, the file just made is removed (errors ignored), so the list
    // and files stay as before.
    if (!storage::WriteJsonFile(ListPath(), *list)) {
        std::error_code error;
        fs::remove(path, error);
        return ProfileResult::kWriteFailed;
    }
    // The row is added only after both writes, keeping the row count equal to the entry count; the
    // selection does not move.
    AddRow(name);
    return ProfileResult::kDone;
}

ProfileResult CDeviceProfileUI::AddProfile() {
    dui::Combo* combo = Combo();
    if (combo == nullptr) {
        return ProfileResult::kNothing;
    }
    // Counts every row, including those that copy and import added past the limit.
    if (combo->GetCount() >= kMaxAddedProfiles) {
        return ProfileResult::kLimit;
    }
    const std::vector<std::string> names = Names();
    // Names are taken before writing, so the new name avoids every existing row.
    return AppendProfile(NewProfileName(names), storage::ReadJsonFile(default_profile_));
}

ProfileResult CDeviceProfileUI::CopyProfile() {
    const int index = GetSelectedIndex();
    // ReadMatchingList runs only when a row is selected; with none, nothing is read or refilled.
    std::optional<Json::Value> list = index >= 0 ? ReadMatchingList() : std::nullopt;
    if (!list) {
        return ProfileResult::kNothing;
    }
    const std::vector<std::string> names = Names();
    // index is a current row and the rows were just matched to the list, so names[index] is the
    // selected profile's name.
    const std::string name = CopyProfileName(names, names[static_cast<std::size_t>(index)]);
    // The source file is found by the selected entry's identifier; AppendProfile then gives the
    // copy its own name and identifier.
    return AppendProfile(name, storage::ReadJsonFile(ProfilePath(IdentifierAt(*list, index))));
}

ProfileResult CDeviceProfileUI::ImportProfile(const fs::path& path) {
    if (GetSelectedIndex() < 0) {
        return ProfileResult::kNothing;
    }
    // The check uses the panel's kind, so a keyboard page refuses a file without the keyboard
    // sections.
    ImportedProfile imported = ReadImportedProfile(path, kind_);
    if (imported.check == ImportCheck::kTooLarge) {
        return ProfileResult::kTooLarge;
    }
    if (imported.check != ImportCheck::kProfile) {
        return ProfileResult::kNotAProfile;
    }
    const std::vector<std::string> names = Names();
    // The file's name is trimmed. A blank one gets the next "profileN". A taken one gets "(n)"
    // suffixes: "Game" beside an existing "game" becomes "Game(1)".
    std::string name = Trimmed(storage::StringOf(imported.document[kNameKey]));
    name = name.empty() ? NewProfileName(names) : ImportedProfileName(names, name);
    return AppendProfile(name, std::move(imported.document));
}

ProfileResult CDeviceProfileUI::ExportProfile(const fs::path& path) {
    const int index = GetSelectedIndex();
    if (path.empty() || index < 0) {
        return ProfileResult::kNothing;
    }
    // Unlike the other operations, the list is read without matching it to the rows.
    const Json::Value list = storage::ReadJsonFile(ListPath());
    const fs::path source = ProfilePath(IdentifierAt(list, index));
    // An empty source path skips reading. A missing or non-object file ends as kWriteFailed, the
    // same result as a failed write to `path`.
    const Json::Value document = source.empty() ? Json::Value() : storage::ReadJsonFile(source);
    if (!document.isObject() || !storage::WriteJsonFile(path, document)) {
        return ProfileResult::kWriteFailed;
    }
    return ProfileResult::kDone;
}

ProfileResult CDeviceProfileUI::DeleteProfile() {
    dui::Combo* combo = Combo();
    const int index = GetSelectedIndex();
    // Fewer than two rows returns at once, so the list keeps at least one profile.
    if (combo == nullptr || index < 0 || combo->GetCount() < 2) {
        return ProfileResult::kNothing;
    }
    std::optional<Json::Value> list = ReadMatchingList();
    if (!list) {
        return ProfileResult::kNothing;
    }
    // Deleting row 3 of five selects row 2. Deleting row 0 selects the new row 0, which was row 1.
    const int next = index == 0 ? 0 : index - 1;
    const std::string identifier = IdentifierAt(*list, index);
    Json::Value removed;
    (*list)[kListKey].removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
    (*list)[kSelectKey] = next;
    // The list first: a failed write leaves the profile listed and its file in place.
    if (!storage::WriteJsonFile(ListPath(), *list)) {
        return ProfileResult::kWriteFailed;
    }
    // Removal errors are ignored; the list no longer names the file, so the panel does not show
    // it.
    if (const fs::path path = ProfilePath(identifier); !path.empty()) {
        std::error_code error;
        fs::remove(path, error);
    }
    // The row goes only after the list write, so row i still matches entry i. SelectProfile then
    // finds profileselect already equal to next and does not write again.
    combo->RemoveAt(index);
    SelectProfile(next, false);
    ShowSelectedName();
    return ProfileResult::kDone;
}

int CDeviceProfileUI::RenameProfile(std::string_view name) {
    const std::string trimmed = Trimmed(name);
    // A blank name is refused before anything is looked up.
    if (trimmed.empty()) {
        return kRenameBlank;
    }
    dui::Combo* combo = Combo();
    const int index = GetSelectedIndex();
    if (combo == nullptr || index < 0) {
        return kRenameTaken;
    }
    const std::vector<std::string> names = Names();
    // The selected row is skipped, so a change of case alone is allowed: "Game" can become "GAME".
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (static_cast<int>(i) != index && SameProfileName(names[i], trimmed)) {
            return kRenameTaken;
        }
    }
    std::optional<Json::Value> list = ReadMatchingList();
    if (!list) {
        return kRenameNotSaved;
    }
    (*list)[kListKey][static_cast<Json::ArrayIndex>(index)][kNameKey] = trimmed;
    // The list write alone decides the result.
    if (!storage::WriteJsonFile(ListPath(), *list)) {
        return kRenameNotSaved;
    }
    // The profile file holds its own copy of the name. It is updated only when it reads as an
    // object, and its write does not change the result.
    const fs::path path = ProfilePath(IdentifierAt(*list, index));
    Json::Value profile = storage::ReadJsonFile(path);
    if (profile.isObject()) {
        profile[kNameKey] = trimmed;
        storage::WriteJsonFile(path, profile);
    }
    dui::Control* row = combo->GetItemAt(index);
    // Both text and user data change so Names and GetSelectedName see the new name; Invalidate
    // redraws the drop-down list.
    row->SetText(trimmed);
    row->SetUserData(trimmed);
    combo->Invalidate();
    ShowSelectedName();
    return kRenameDone;
}

ProfileResult CDeviceProfileUI::ResetProfile() {
    const int index = GetSelectedIndex();
    std::optional<Json::Value> list = index >= 0 ? ReadMatchingList() : std::nullopt;
    if (!list) {
        return ProfileResult::kNothing;
    }
    const std::string identifier = IdentifierAt(*list, index);
    const fs::path path = ProfilePath(identifier);
    // Starts from the default profile; an unreadable default gives an empty object.
    Json::Value document = storage::ReadJsonFile(default_profile_);
    if (!document.isObject()) {
        document = Json::Value(Json::objectValue);
    }
    // The name comes from the list entry and the identifier stays the selected one, so the list
    // still points at this file afterwards.
    document[kNameKey] = storage::StringOf(
        storage::Member((*list)[kListKey][static_cast<Json::ArrayIndex>(index)], kNameKey));
    document[kIdentifierKey] = identifier;
    if (kind_ == kKindHeadset) {
        // The user's own equalisers survive a reset.
        const Json::Value current = storage::ReadJsonFile(path);
        // Only equaliser keys present in element 0 of the current file's Device array are copied
        // into the new document.
        const Json::Value& own = storage::Element(storage::Member(current, kDeviceKey), 0);
        for (const char* key : {"CustomEQNameInfo", "CustomEQHzValueInfo"}) {
            if (!storage::Member(own, key).isNull()) {
                storage::MemberForWrite(
                    storage::ElementForWrite(storage::MemberForWrite(document, kDeviceKey), 0),
                    key) = own[key];
            }
        }
    }
    if (path.empty() || !storage::WriteJsonFile(path, document)) {
        return ProfileResult::kWriteFailed;
    }
    return ProfileResult::kDone;
}

// --- tabs and menu ---

void CDeviceProfileUI::SelectTab(int n) {
    // All eight tabs are found before any change, so a page lacking one is left untouched.
    std::array<dui::Option*, kTabNames.size()> tabs{};
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        tabs[i] = dynamic_cast<dui::Option*>(Sub(kTabNames[i]));
        if (tabs[i] == nullptr) {
            return;
        }
    }
    const bool in_range = n >= 1 && n <= static_cast<int>(tabs.size());
    // In range, n = 5 unselects tabs 1-4 and 6-8, then selects 5. Out of range, for example n = 0,
    // the loop stops before the eighth tab, which keeps its state.
    const std::size_t unselected = in_range ? tabs.size() : tabs.size() - 1;
    for (std::size_t i = 0; i < unselected; ++i) {
        if (static_cast<int>(i) + 1 != n) {
            tabs[i]->Selected(false, false);
        }
    }
    if (in_range) {
        tabs[static_cast<std::size_t>(n - 1)]->Selected(true, false);
    }
}

void CDeviceProfileUI::ShowProfileMenu(bool visible) {
    if (dui::Control* menu = Sub(kProfileMenuName)) {
        menu->SetVisible(visible);
    }
}

bool CDeviceProfileUI::IsProfileMenuVisible() {
    dui::Control* menu = Sub(kProfileMenuName);
    return menu != nullptr && menu->GetVisibleFlag();
}

// --- lookup ---

dui::Combo* CDeviceProfileUI::Combo() {
    // Null when the control is missing or is not a combo; callers check for that.
    return dynamic_cast<dui::Combo*>(Sub(kProfileComboName));
}

dui::Control* CDeviceProfileUI::Sub(std::string_view name) {
    const std::string key(name);
    // Only hits are cached, so a name not yet found is searched again on each call.
    if (const auto found = found_.find(key); found != found_.end()) {
        return found->second;
    }
    dui::Control* control = FindSubControl(name);
    if (control == nullptr) {
        // The rest of the panel's controls live in its device page (or, outside one, in the
        // tree the panel was built in).
        dui::Control* scope = this;
        // Walks up to the nearest device page; with none, the scope ends at the topmost ancestor.
        for (dui::Control* parent = GetParent(); parent != nullptr; parent = parent->GetParent()) {
            scope = parent;
            if (dynamic_cast<device::CTalvexUSBDevice*>(parent) != nullptr) {
                break;
            }
        }
        if (auto* container = dynamic_cast<dui::Container*>(scope)) {
            control = container->FindSubControl(name);
        }
    }
    if (control != nullptr) {
        // Later calls return this pointer without a new search.
        found_.emplace(key, control);
    }
    return control;
}

CDeviceProfileUI* CDeviceProfileUI::Of(device::CTalvexUSBDevice& page) {
    // Looked up by kDeviceProfileName inside the page; the cast yields null when that control is
    // of another class.
    return dynamic_cast<CDeviceProfileUI*>(page.FindSubControl(kDeviceProfileName));
}

}  // namespace calvorn::ui

#pragma once

// `CBasicProfiledata`: the profile document a device object owns. It holds the device's
// section of the current profile file ("Device"[device index]), hands typed records to the
// device code and writes changed records back into the in-memory document; nothing reaches
// the disk until Save.
//
// A profile file is a JSON object: "profilename", "profileUUID" and "Device", an array whose
// element at the device index (0 for every device) is the device document. The sections of a
// device document are read and written by this class (light setting, light effect list, key
// list) and by its subclasses for the kinds.
//
// Not thread-safe: each device uses its document from the thread that drives its page.

#include <json/json.h>

#include <array>
#include <filesystem>
#include <span>
#include <vector>

#include "storage/json_access.h"
#include "storage/profile_records.h"

namespace calvorn::storage {

class CBasicProfiledata {
public:
    // Device indexes beyond this are refused, so a document never grows a huge "Device" array.
    static constexpr int kMaxDeviceIndex = 15;

    CBasicProfiledata() = default;
    virtual ~CBasicProfiledata() = default;
    CBasicProfiledata(const CBasicProfiledata&) = default;
    CBasicProfiledata& operator=(const CBasicProfiledata&) = default;

    // Empty paths are ignored.
    void SetProfilePath(const std::filesystem::path& path);
    const std::filesystem::path& GetProfilePath() const { return profile_path_; }
    void SetDefaultProfilePath(const std::filesystem::path& path);
    const std::filesystem::path& GetDefaultProfilePath() const { return default_profile_path_; }
    void SetPresetListPath(const std::filesystem::path& path);
    const std::filesystem::path& GetPresetListPath() const { return preset_list_path_; }
    // Ignored outside 0 ... kMaxDeviceIndex.
    void SetDeviceIndex(int index);
    int GetDeviceIndex() const { return device_index_; }

    // The ranges of the ten "LightInfo" values, in the light setting's order ("SelectItem",
    // "Light", "Speed", "Fx", "MultiColor", "Red", "Green", "Blue", "ZZCCLedMode",
    // "CustomGroup").
    using LightInfoRanges = std::array<ValueRange, 10>;

    // Loads the device document from the profile file at `path` and returns a copy. When the
    // file has no device document (missing, empty, broken, or without "Device"), the document
    // is taken from the default profile and written into the file at once (keeping the file's
    // other keys when it is an object; a file that was not an object gets its identifier, the
    // file stem, as "profileUUID"). A section of the wrong JSON type, or an array longer than
    // the program ever writes, is replaced by the default profile's section the same way. A
    // file that held something else than the expected document is first kept as a ".broken-"
    // copy (damaged_files.h). The default profile itself is never written.
    Json::Value Load(const std::filesystem::path& path);
    const Json::Value& Document() const { return document_; }

    // Stores the document as the device-index element of "Device" in the profile file.
    virtual bool Save();
    // Stores `value` as the device-index element of "Device" in the file at `path`; the file's
    // other keys survive. A file that is not a JSON object is replaced, after a ".broken-" copy
    // was kept.
    virtual bool SaveTo(const Json::Value& value, const std::filesystem::path& path);
    // Writes `value` as the whole file at `path`.
    virtual bool WriteWhole(const Json::Value& value, const std::filesystem::path& path);

    // "LightInfo". A missing section reads as all zeros. Each value is checked against the
    // document's light ranges; one outside them (or of the wrong type) reads as the field's
    // default, with a trace line.
    LightSetting ReadLightInfo();
    void WriteLightInfo(const LightSetting& setting);

    // "LightList". A missing section reads as an empty list.
    std::vector<LightEffectRecord> ReadLightList();

    // "KeyList", one pair per element. A missing section reads as an empty list. When the
    // document has factory codes (SetFactoryKeyCodes), an element that is not an object, or an
    // "Assignment" that is missing, not a number or not a three-byte code, reads as the key's
    // default: its "DefaultAssignment" when that is a valid code, else the factory code of the
    // key at that index, with a trace line.
    std::vector<KeyAssignmentPair> ReadKeyAssignments();
    // Sets "Assignment" of element i to the code of list entry i; elements beyond the list and
    // every "DefaultAssignment" stay as they are.
    void WriteKeyAssignments(const std::vector<KeyAssignmentPair>& keys);

protected:
    // Ranges for the light setting; without them every value reads as its low byte.
    void SetLightInfoRanges(const LightInfoRanges* ranges) { light_ranges_ = ranges; }
    // Factory codes by key index, used for key-list elements that hold no valid code.
    void SetFactoryKeyCodes(std::span<const device::AssignmentCode> codes) {
        factory_codes_ = codes;
    }

    // The document for writing: it becomes an object first when it is not one.
    Json::Value& DocumentForWrite();
    // The device document inside a profile root (null when absent or not an object).
    const Json::Value& DeviceDocumentOf(const Json::Value& root) const;

private:
    std::filesystem::path profile_path_;
    std::filesystem::path default_profile_path_;
    std::filesystem::path preset_list_path_;
    Json::Value document_;
    int device_index_ = 0;
    const LightInfoRanges* light_ranges_ = nullptr;
    std::span<const device::AssignmentCode> factory_codes_;
};

}  // namespace calvorn::storage

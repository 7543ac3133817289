/*
 * Implements loading, repairing and saving of one device's element in a profile file, and the
 * typed readers and writers of the base sections. Load reads the file, takes "Device"[device
 * index], and checks each section's shape against kSectionShapes. It repairs from the default
 * profile, first keeping a damaged copy when the file held something else. SaveTo reads the file
 * again and replaces only the device element. The readers work on document_ through tolerant
 * accessors. The checks on light values and key codes apply only after a subclass set light ranges
 * or factory codes.
 */
#include "storage/basic_profiledata.h"

#include <string>

#include "platform/trace.h"
#include "storage/damaged_files.h"
#include "storage/json_access.h"
#include "storage/json_file.h"

namespace calvorn::storage {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDeviceKey = "Device";
// Three bytes, the largest value a key code can take.
constexpr std::int64_t kMaxCode = 0xFFFFFF;

// Bits 16-23, 8-15 and 0-7 of a stored key code.
device::AssignmentCode CodeOf(const Json::Value& value) {
    return device::CodeFromAssignment(WordOf(value));
}

bool IsCode(const Json::Value& value) {
    // A boolean is refused even where IsNumeric would accept it, so true never passes as code 1.
    if (!IsNumeric(value) || value.isBool()) {
        return false;
    }
    const std::int64_t number = IntegerOf(value);
    // For example, 16777215 passes, while 16777216 and -1 fail. A double must also lie below 1e8.
    return number >= 0 && number <= kMaxCode && (!value.isDouble() || value.asDouble() < 1e8);
}

// The JSON type each section of a device document has when present, and for arrays the most
// elements the program ever writes. Null stands for an absent section and is accepted.
struct SectionShape {
    const char* key;
    Json::ValueType type;
    Json::ArrayIndex max_elements;
};
// The cap for arrays that have no tighter known size.
constexpr Json::ArrayIndex kMaxSectionElements = 4096;
constexpr SectionShape kSectionShapes[] = {
    {"LightInfo", Json::objectValue, 0},
    {"LightList", Json::arrayValue, kMaxSectionElements},
    {"KeyList", Json::arrayValue, 512},  // key positions of a 512-byte key table
    {"SystemStages", Json::objectValue, 0},
    {"CustomLightMode", Json::objectValue, 0},
    {"DPIStages", Json::objectValue, 0},
    {"ReportStages", Json::objectValue, 0},
    {"CorrectInfo", Json::arrayValue, kMaxSectionElements},
    {"SystemSetStages", Json::objectValue, 0},
    {"EQHzValueInfo", Json::arrayValue, kMaxSectionElements},
    {"CustomEQNameInfo", Json::arrayValue, kMaxSectionElements},
    {"CustomEQHzValueInfo", Json::arrayValue, kMaxSectionElements},
};

// The sections of `document` that do not have their shape.
std::vector<const char*> MisshapenSections(const Json::Value& document) {
    std::vector<const char*> sections;
    for (const SectionShape& shape : kSectionShapes) {
        const Json::Value& section = Member(document, shape.key);
        // An absent section is never reported; the readers treat it as empty.
        if (section.isNull()) {
            continue;
        }
        // For example, a "KeyList" of 600 elements is reported, and so is a "LightInfo" stored as
        // an array.
        if (section.type() != shape.type ||
            (shape.type == Json::arrayValue && section.size() > shape.max_elements)) {
            sections.push_back(shape.key);
        }
    }
    return sections;
}

// Whether a file read as `stored` held something else than a profile document: unreadable
// content, a root that is not an object, or a "Device" entry of the wrong type.
bool HeldSomethingElse(const StoredDocument& stored, std::size_t device_index) {
    if (stored.state == StoredFileState::kDamaged) {
        return true;
    }
    // A missing file holds nothing worth a copy.
    if (stored.state == StoredFileState::kMissing) {
        return false;
    }
    if (!stored.root.isObject()) {
        return true;
    }
    const Json::Value& devices = Member(stored.root, kDeviceKey);
    // An object without "Device" is an unused profile, not a damaged one.
    if (devices.isNull()) {
        return false;
    }
    const Json::Value& element = Element(devices, device_index);
    // An index past the end of the array reads as null and is accepted; a present element that is
    // not an object is not.
    return !devices.isArray() || (!element.isNull() && !element.isObject());
}

}  // namespace

void CBasicProfiledata::SetProfilePath(const fs::path& path) {
    if (!path.empty()) {
        profile_path_ = path;
    }
}

void CBasicProfiledata::SetDefaultProfilePath(const fs::path& path) {
    if (!path.empty()) {
        default_profile_path_ = path;
    }
}

void CBasicProfiledata::SetPresetListPath(const fs::path& path) {
    if (!path.empty()) {
        preset_list_path_ = path;
    }
}

void CBasicProfiledata::SetDeviceIndex(int index) {
    // Out-of-range values leave the previous index in place.
    if (index >= 0 && index <= kMaxDeviceIndex) {
        device_index_ = index;
    }
}

const Json::Value& CBasicProfiledata::DeviceDocumentOf(const Json::Value& root) const {
    const Json::Value& document =
        Element(Member(root, kDeviceKey), static_cast<std::size_t>(device_index_));
    // A non-object element is reported as null, so callers see it as absent.
    return document.isObject() ? document : Json::Value::nullSingleton();
}

Json::Value& CBasicProfiledata::DocumentForWrite() {
    // This also covers the null document left by a load that found nothing.
    if (!document_.isObject()) {
        document_ = Json::Value(Json::objectValue);
    }
    return document_;
}

Json::Value CBasicProfiledata::Load(const fs::path& path) {
    StoredDocument stored = ReadStoredDocument(path);
    Json::Value& root = stored.root;
    // document_ is replaced before any check. For the default profile it is returned as read, with
    // no shape check and no write.
    document_ = DeviceDocumentOf(root);
    if (path == default_profile_path_) {
        return document_;
    }
    const std::vector<const char*> misshapen = MisshapenSections(document_);
    // The usual path: a document is present and every section has its shape, so the file is not
    // touched.
    if (!document_.isNull() && misshapen.empty()) {
        return document_;
    }
    const auto index = static_cast<std::size_t>(device_index_);
    // A copy is kept only for a wrong shape or foreign content. A missing file, or an object
    // without this device's element, is filled in without a copy.
    if (HeldSomethingElse(stored, index) || !misshapen.empty()) {
        KeepDamagedFile(path);
    }
    const Json::Value defaults = DeviceDocumentOf(ReadJsonFile(default_profile_path_));
    if (document_.isNull()) {
        // When document_ was null, misshapen is empty, so the whole default document is used and
        // the loop below does nothing.
        document_ = defaults;
    }
    for (const char* key : misshapen) {
        platform::TraceFormat("profile section %s of %s has the wrong shape; using the default",
                              key, path.c_str());
        // A section that the default profile also lacks becomes null, which the readers treat as
        // absent.
        document_[key] = Member(defaults, key);
    }
    if (!root.isObject()) {
        root = Json::Value(Json::objectValue);
        // For example, a file named "3f2a.Json" gets "profileUUID" "3f2a".
        root["profileUUID"] = path.stem().string();
    }
    ElementForWrite(MemberForWrite(root, kDeviceKey), index) = document_;
    // The write result is not checked; the repaired document is returned either way.
    WriteJsonFile(path, root);
    return document_;
}

bool CBasicProfiledata::Save() {
    return SaveTo(document_, profile_path_);
}

bool CBasicProfiledata::SaveTo(const Json::Value& value, const fs::path& path) {
    // The file is read again, so the other keys and the other devices' elements written since Load
    // survive.
    StoredDocument stored = ReadStoredDocument(path);
    const auto index = static_cast<std::size_t>(device_index_);
    if (HeldSomethingElse(stored, index)) {
        KeepDamagedFile(path);
        // An object root is kept as it is; only its device element is overwritten below.
        if (!stored.root.isObject()) {
            stored.root = Json::Value(Json::objectValue);
        }
    }
    ElementForWrite(MemberForWrite(stored.root, kDeviceKey), index) = value;
    return WriteJsonFile(path, stored.root);
}

bool CBasicProfiledata::WriteWhole(const Json::Value& value, const fs::path& path) {
    // No merge: the file's earlier content is lost.
    return WriteJsonFile(path, value);
}

LightSetting CBasicProfiledata::ReadLightInfo() {
    static constexpr const char* kKeys[] = {"SelectItem",  "Light",      "Speed", "Fx",
                                            "MultiColor",  "Red",        "Green", "Blue",
                                            "ZZCCLedMode", "CustomGroup"};
    const Json::Value& info = Member(document_, "LightInfo");
    LightSetting setting;
    if (info.isNull()) {
        // The default-constructed setting.
        return setting;
    }
    std::array<std::uint8_t, 10> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Json::Value& value = Member(info, kKeys[i]);
        // The loop relies on kKeys having the same order as LightInfoRanges. With ranges, the
        // checked value carries a label such as "LightInfo.Speed" for its trace line.
        values[i] = light_ranges_ == nullptr
                        ? ByteOf(value)
                        : static_cast<std::uint8_t>(CheckedInteger(
                              value, (*light_ranges_)[i], std::string("LightInfo.") + kKeys[i]));
    }
    setting.select_item = values[0];
    setting.light = values[1];
    setting.speed = values[2];
    setting.fx = values[3];
    // Without ranges the full integer decides, not its low byte: a stored 256 gives 1, although
    // ByteOf alone would give 0.
    setting.multi_color = IntegerOf(Member(info, "MultiColor")) != 0 ? 1 : 0;
    if (light_ranges_ != nullptr) {
        setting.multi_color = values[4] != 0 ? 1 : 0;
    }
    setting.red = values[5];
    setting.green = values[6];
    setting.blue = values[7];
    setting.zzcc_led_mode = values[8];
    setting.custom_group = values[9];
    return setting;
}

void CBasicProfiledata::WriteLightInfo(const LightSetting& setting) {
    // The section is rebuilt, so keys in "LightInfo" that are not written here are dropped.
    Json::Value info(Json::objectValue);
    info["SelectItem"] = setting.select_item;
    info["Light"] = setting.light;
    info["Speed"] = setting.speed;
    info["Fx"] = setting.fx;
    info["MultiColor"] = setting.multi_color != 0 ? 1 : 0;
    info["Red"] = setting.red;
    info["Green"] = setting.green;
    info["Blue"] = setting.blue;
    info["ZZCCLedMode"] = setting.zzcc_led_mode;
    info["CustomGroup"] = setting.custom_group;
    DocumentForWrite()["LightInfo"] = std::move(info);
}

std::vector<LightEffectRecord> CBasicProfiledata::ReadLightList() {
    std::vector<LightEffectRecord> list;
    const Json::Value& array = Member(document_, "LightList");
    if (!array.isArray()) {
        return list;
    }
    list.reserve(array.size());
    for (const Json::Value& element : array) {
        LightEffectRecord record;
        // A null element still adds a default-constructed record, so list positions keep matching
        // array indexes.
        if (!element.isNull()) {
            record.mode = ByteOf(Member(element, "LEDREGMode"));
            record.brightness = ByteOf(Member(element, "LEDBrightness"));
            record.speed = ByteOf(Member(element, "LEDSpeed"));
            record.direction = IntegerOf(Member(element, "LEDDirection")) != 0 ? 1 : 0;
            record.multi_color = IntegerOf(Member(element, "LEDMultiColor")) != 0 ? 1 : 0;
            record.red = ByteOf(Member(element, "red"));
            record.green = ByteOf(Member(element, "green"));
            record.blue = ByteOf(Member(element, "blue"));
            record.present = 1;
        }
        list.push_back(record);
    }
    return list;
}

std::vector<KeyAssignmentPair> CBasicProfiledata::ReadKeyAssignments() {
    std::vector<KeyAssignmentPair> keys;
    const Json::Value& array = Member(document_, "KeyList");
    if (!array.isArray()) {
        return keys;
    }
    keys.reserve(array.size());
    for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
        const Json::Value& element = array[i];
        // The position is the array index, not a value stored in the element.
        const auto position = static_cast<std::uint16_t>(i);
        const Json::Value& assignment = Member(element, "Assignment");
        const Json::Value& fallback = Member(element, "DefaultAssignment");
        KeyAssignmentPair pair{position, CodeOf(assignment), position, CodeOf(fallback)};
        // Without factory codes, stored values pass through CodeOf unchecked.
        if (!factory_codes_.empty()) {
            const device::AssignmentCode factory =
                i < factory_codes_.size() ? factory_codes_[i] : device::AssignmentCode{};
            // The default is fixed first, so an invalid assignment falls back to the corrected
            // default. For example, at index 3 with "Assignment" "x", no "DefaultAssignment" and
            // factory code F, both codes become F.
            if (!IsCode(fallback)) {
                pair.default_code = factory;
            }
            if (!IsCode(assignment)) {
                platform::TraceFormat("stored key %u holds no valid code; using its default", i);
                pair.code = pair.default_code;
            }
        }
        keys.push_back(pair);
    }
    return keys;
}

void CBasicProfiledata::WriteKeyAssignments(const std::vector<KeyAssignmentPair>& keys) {
    Json::Value& array = MemberForWrite(DocumentForWrite(), "KeyList");
    // Entry i goes to element i whatever its position field holds. Missing elements are created on
    // the way.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        MemberForWrite(ElementForWrite(array, i), "Assignment") =
            static_cast<Json::Int>(device::AssignmentFromCode(keys[i].code));
    }
}

}  // namespace calvorn::storage

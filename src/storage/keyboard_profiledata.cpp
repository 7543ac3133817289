/*
 * Maps the keyboard's profile sections to the values the device takes. The six SystemStages fields
 * are packed in pairs into three 32-bit words on read and split back into them on write;
 * CustomLightMode holds one colour array per group plus the selected group. Reads pass through
 * CheckedInteger, so a wrong type or an out-of-range value takes its KeyboardValueRanges default,
 * while writes go through the write accessors, which replace sections of the wrong type.
 */
#include "storage/keyboard_profiledata.h"

#include <algorithm>
#include <string>

#include "device/key_codes.h"
#include "storage/json_access.h"

namespace calvorn::storage {

namespace {

constexpr const char* kSystemStages = "SystemStages";
constexpr const char* kCustomLightMode = "CustomLightMode";
constexpr const char* kLightColorInfo = "LightColorInfo";
constexpr const char* kGroupIndex = "CustomLightModeGroupIndex";

// The cast to 16 bits loses nothing, because every range used with it lies within 0..31. The trace
// name carries the section, e.g. "SystemStages.Repeat".
std::uint16_t CheckedHalf(const Json::Value& section, const char* key, const ValueRange& range) {
    return static_cast<std::uint16_t>(
        CheckedInteger(Member(section, key), range, std::string("SystemStages.") + key));
}

std::uint32_t Halves(const Json::Value& section, const char* low, const ValueRange& low_range,
                     const char* high, const ValueRange& high_range) {
    // Low field in bits 0-15, high field in bits 16-31: Repeat 31 with RepeatDelay 1 gives
    // 0x0001001F.
    return CheckedHalf(section, low, low_range) |
           (static_cast<std::uint32_t>(CheckedHalf(section, high, high_range)) << 16);
}

std::uint8_t ColorByte(const Json::Value& element, const char* key) {
    return static_cast<std::uint8_t>(CheckedInteger(Member(element, key),
                                                    KeyboardValueRanges::kColorByte,
                                                    std::string("LightColorInfo.") + key));
}

void WriteHalves(Json::Value& section, const char* low, const char* high, std::uint32_t word) {
    // The inverse of Halves, with no range check: 0x0001001F stores 31 and 1. This relies on the
    // caller having made `section` an object.
    section[low] = static_cast<Json::UInt>(word & 0xFFFF);
    section[high] = static_cast<Json::UInt>(word >> 16);
}

void WriteColor(Json::Value& element, device::LedColor color) {
    MemberForWrite(element, "Red") = color.red;
    MemberForWrite(element, "Green") = color.green;
    MemberForWrite(element, "Blue") = color.blue;
    // Brightness is stored under "Alpha", the key that ReadCustomColours reads back as the fourth
    // byte.
    MemberForWrite(element, "Alpha") = color.brightness;
}

}  // namespace

CKeyboardProfiledata::CKeyboardProfiledata() {
    SetLightInfoRanges(&KeyboardValueRanges::kLight);
    SetFactoryKeyCodes(device::kDefaultKeyboardKeys);
}

KeyboardSystemWords CKeyboardProfiledata::ReadSystemStages() {
    using Ranges = KeyboardValueRanges;
    const Json::Value& stages = Member(Document(), kSystemStages);
    // A missing section gives all-zero words rather than the defaults. A present section missing
    // one field also gives 0 for that field, since every range here includes 0.
    if (stages.isNull()) {
        return {0, 0, 0};
    }
    return {Halves(stages, "Repeat", Ranges::kRepeat, "RepeatDelay", Ranges::kRepeatDelay),
            Halves(stages, "Key6Flag", Ranges::kFlag, "PollingRate", Ranges::kPollingRate),
            Halves(stages, "WFlag", Ranges::kFlag, "WinFlag", Ranges::kFlag)};
}

void CKeyboardProfiledata::WriteSystemStages(std::uint32_t word0, std::uint32_t word1,
                                             std::uint32_t word2) {
    Json::Value& stages = MemberForWrite(DocumentForWrite(), kSystemStages);
    // WriteHalves uses operator[], which jsoncpp refuses on a value that is neither null nor an
    // object, so a stored section of another type is replaced first.
    if (!stages.isObject()) {
        stages = Json::Value(Json::objectValue);
    }
    WriteHalves(stages, "Repeat", "RepeatDelay", word0);
    WriteHalves(stages, "Key6Flag", "PollingRate", word1);
    WriteHalves(stages, "WFlag", "WinFlag", word2);
}

std::vector<device::LedColor> CKeyboardProfiledata::ReadCustomColours(int group,
                                                                      std::size_t count) {
    std::vector<device::LedColor> colors;
    // An invalid group, or a count above the capacity, returns empty without touching the
    // document.
    if (group < 0 || group >= kMaxCustomGroups || count > kMaxCustomColors) {
        return colors;
    }
    colors.reserve(count);
    // Reading goes through the write accessors so that missing colours can be filled in. For group
    // 2 on an empty document, LightColorInfo becomes [null, null, [...]].
    Json::Value& groups =
        MemberForWrite(MemberForWrite(DocumentForWrite(), kCustomLightMode), kLightColorInfo);
    Json::Value& entries = ElementForWrite(groups, static_cast<std::size_t>(group));
    for (std::size_t i = 0; i < count; ++i) {
        const Json::Value& element = Element(entries, i);
        // Covers both an index past the array and a stored null. An element that is present but
        // not an object is kept, and every byte reads as 0.
        if (element.isNull()) {
            WriteColor(ElementForWrite(entries, i), {});
            colors.push_back({});
            continue;
        }
        colors.push_back({ColorByte(element, "Red"), ColorByte(element, "Green"),
                          ColorByte(element, "Blue"), ColorByte(element, "Alpha")});
    }
    return colors;
}

void CKeyboardProfiledata::WriteCustomColours(const std::vector<device::LedColor>& colors,
                                              int group) {
    if (group < 0 || group >= kMaxCustomGroups) {
        return;
    }
    Json::Value& groups =
        MemberForWrite(MemberForWrite(DocumentForWrite(), kCustomLightMode), kLightColorInfo);
    Json::Value& entries = ElementForWrite(groups, static_cast<std::size_t>(group));
    // Extra colours are dropped. Stored entries past colors.size() keep their values, so writing 3
    // colours over 10 changes only the first 3.
    const std::size_t count = std::min(colors.size(), kMaxCustomColors);
    for (std::size_t i = 0; i < count; ++i) {
        WriteColor(ElementForWrite(entries, i), colors[i]);
    }
}

int CKeyboardProfiledata::ReadCustomGroupIndex() {
    // Range 0..4 with fallback 0: a stored 7, or the string "2", reads as 0 and writes a trace
    // line.
    return static_cast<int>(
        CheckedInteger(Member(Member(Document(), kCustomLightMode), kGroupIndex),
                       ValueRange{0, kMaxCustomGroups - 1, 0}, "CustomLightModeGroupIndex"));
}

void CKeyboardProfiledata::WriteCustomGroupIndex(int group) {
    // Stored unchecked; ReadCustomGroupIndex maps an out-of-range value back to 0.
    MemberForWrite(MemberForWrite(DocumentForWrite(), kCustomLightMode), kGroupIndex) = group;
}

}  // namespace calvorn::storage

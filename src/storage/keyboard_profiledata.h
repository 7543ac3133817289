#pragma once

// `CKeyboardProfiledata`: the keyboard's profile document. Adds the keyboard's
// "SystemStages" (repeat, six-key, report-rate, W-key and Windows-key settings) and its
// "CustomLightMode" (per-key colours by custom light group, and the selected group).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/color_array.h"
#include "storage/basic_profiledata.h"

namespace calvorn::storage {

// Three 32-bit words of two 16-bit halves each: word 0 = "Repeat" (low), "RepeatDelay"
// (high); word 1 = "Key6Flag", "PollingRate"; word 2 = "WFlag", "WinFlag".
using KeyboardSystemWords = std::array<std::uint32_t, 3>;

// What a keyboard accepts, and the default of each field (the shipped default profile's
// value). A stored value outside its range, or of the wrong type, reads as the default, so
// nothing out of range reaches the keyboard's memory.
struct KeyboardValueRanges {
    // "LightInfo": any effect number (host-only effects are sent as 0), brightness levels 0-5,
    // speeds 0-4, a direction, a flag, colour bytes, an effect code and custom groups 0-4 (the
    // group is the block number of a custom light write).
    static constexpr CBasicProfiledata::LightInfoRanges kLight = {{
        {0, 255, 4},  // "SelectItem"
        {0, 5, 5},    // "Light"
        {0, 4, 2},    // "Speed"
        {0, 255, 1},  // "Fx"
        {0, 1, 1},    // "MultiColor"
        {0, 255, 255},
        {0, 255, 0},
        {0, 255, 0},
        {0, 255, 0},  // "ZZCCLedMode"
        {0, 4, 0},    // "CustomGroup"
    }};
    // "SystemStages": the repeat-rate slider 0-31, four repeat delays, the flags, four report
    // rates.
    static constexpr ValueRange kRepeat{0, 31, 31};
    static constexpr ValueRange kRepeatDelay{0, 3, 1};
    static constexpr ValueRange kFlag{0, 1, 0};
    static constexpr ValueRange kPollingRate{0, 3, 0};
    // A colour component of "CustomLightMode".
    static constexpr ValueRange kColorByte{0, 255, 0};
};

class CKeyboardProfiledata : public CBasicProfiledata {
public:
    // Custom light groups (blocks of the keyboard's custom light memory) and colours per group
    // beyond these are refused.
    static constexpr int kMaxCustomGroups = 5;
    static constexpr std::size_t kMaxCustomColors = device::ColorArray::kCapacity;

    // Checks stored values against KeyboardValueRanges, and gives key-list elements without a
    // valid code the keyboard's factory code of their key.
    CKeyboardProfiledata();

    // All zero when the section is missing. Values out of range read as their defaults.
    KeyboardSystemWords ReadSystemStages();
    void WriteSystemStages(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2);

    // The first `count` colours (red, green, blue, "Alpha" as the brightness byte) of custom
    // light group `group`. Missing colours read as zero and are added to the document as
    // zeros.
    std::vector<device::LedColor> ReadCustomColours(int group, std::size_t count);
    void WriteCustomColours(const std::vector<device::LedColor>& colors, int group);

    // "CustomLightModeGroupIndex"; 0 when missing or not a custom group.
    int ReadCustomGroupIndex();
    void WriteCustomGroupIndex(int group);
};

}  // namespace calvorn::storage

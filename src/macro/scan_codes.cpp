#include "macro/scan_codes.h"

namespace calvorn::macro {

// Linux key codes 1 to 88 are the set-1 make codes of the same keys; the extended keys and
// the international keys have codes of their own.
const std::array<ScanCodeRow, kScanCodeRows> kScanCodes = {{
    // Modifiers: left Ctrl, Shift, Alt, Windows; right Ctrl, Shift, Alt, Windows.
    {0xA2, 0x1D, false, 29},
    {0xA0, 0x2A, false, 42},
    {0xA4, 0x38, false, 56},
    {0x5B, 0x5B, true, 125},
    {0xA3, 0x1D, true, 97},
    {0xA1, 0x36, false, 54},
    {0xA5, 0x38, true, 100},
    {0x5C, 0x5C, true, 126},
    // A to Z.
    {0x41, 0x1E, false, 30},
    {0x42, 0x30, false, 48},
    {0x43, 0x2E, false, 46},
    {0x44, 0x20, false, 32},
    {0x45, 0x12, false, 18},
    {0x46, 0x21, false, 33},
    {0x47, 0x22, false, 34},
    {0x48, 0x23, false, 35},
    {0x49, 0x17, false, 23},
    {0x4A, 0x24, false, 36},
    {0x4B, 0x25, false, 37},
    {0x4C, 0x26, false, 38},
    {0x4D, 0x32, false, 50},
    {0x4E, 0x31, false, 49},
    {0x4F, 0x18, false, 24},
    {0x50, 0x19, false, 25},
    {0x51, 0x10, false, 16},
    {0x52, 0x13, false, 19},
    {0x53, 0x1F, false, 31},
    {0x54, 0x14, false, 20},
    {0x55, 0x16, false, 22},
    {0x56, 0x2F, false, 47},
    {0x57, 0x11, false, 17},
    {0x58, 0x2D, false, 45},
    {0x59, 0x15, false, 21},
    {0x5A, 0x2C, false, 44},
    // 1 to 9, 0.
    {0x31, 0x02, false, 2},
    {0x32, 0x03, false, 3},
    {0x33, 0x04, false, 4},
    {0x34, 0x05, false, 5},
    {0x35, 0x06, false, 6},
    {0x36, 0x07, false, 7},
    {0x37, 0x08, false, 8},
    {0x38, 0x09, false, 9},
    {0x39, 0x0A, false, 10},
    {0x30, 0x0B, false, 11},
    // Enter, Esc, Backspace, Tab, Space.
    {0x0D, 0x1C, false, 28},
    {0x1B, 0x01, false, 1},
    {0x08, 0x0E, false, 14},
    {0x09, 0x0F, false, 15},
    {0x20, 0x39, false, 57},
    // - = [ ] \ ; ' ` , . /
    {0xBD, 0x0C, false, 12},
    {0xBB, 0x0D, false, 13},
    {0xDB, 0x1A, false, 26},
    {0xDD, 0x1B, false, 27},
    {0xDC, 0x2B, false, 43},
    {0xBA, 0x27, false, 39},
    {0xDE, 0x28, false, 40},
    {0xC0, 0x29, false, 41},
    {0xBC, 0x33, false, 51},
    {0xBE, 0x34, false, 52},
    {0xBF, 0x35, false, 53},
    // Caps Lock.
    {0x14, 0x3A, false, 58},
    // F1 to F12.
    {0x70, 0x3B, false, 59},
    {0x71, 0x3C, false, 60},
    {0x72, 0x3D, false, 61},
    {0x73, 0x3E, false, 62},
    {0x74, 0x3F, false, 63},
    {0x75, 0x40, false, 64},
    {0x76, 0x41, false, 65},
    {0x77, 0x42, false, 66},
    {0x78, 0x43, false, 67},
    {0x79, 0x44, false, 68},
    {0x7A, 0x57, false, 87},
    {0x7B, 0x58, false, 88},
    // Print Screen, Scroll Lock, Pause.
    {0x2C, 0x37, true, 99},
    {0x91, 0x46, false, 70},
    {0x13, 0x45, false, 119},
    // Insert, Home, Page Up, Delete, End, Page Down.
    {0x2D, 0x52, true, 110},
    {0x24, 0x47, true, 102},
    {0x21, 0x49, true, 104},
    {0x2E, 0x53, true, 111},
    {0x23, 0x4F, true, 107},
    {0x22, 0x51, true, 109},
    // Right, Left, Down, Up.
    {0x27, 0x4D, true, 106},
    {0x25, 0x4B, true, 105},
    {0x28, 0x50, true, 108},
    {0x26, 0x48, true, 103},
    // Num Lock, keypad / * - + Enter.
    {0x90, 0x45, true, 69},
    {0x6F, 0x35, true, 98},
    {0x6A, 0x37, false, 55},
    {0x6D, 0x4A, false, 74},
    {0x6B, 0x4E, false, 78},
    {0x101, 0x1C, true, 96},
    // Keypad 1 to 9, 0, decimal point.
    {0x61, 0x4F, false, 79},
    {0x62, 0x50, false, 80},
    {0x63, 0x51, false, 81},
    {0x64, 0x4B, false, 75},
    {0x65, 0x4C, false, 76},
    {0x66, 0x4D, false, 77},
    {0x67, 0x47, false, 71},
    {0x68, 0x48, false, 72},
    {0x69, 0x49, false, 73},
    {0x60, 0x52, false, 82},
    {0x6E, 0x53, false, 83},
    // Application (menu) key.
    {0x5D, 0x5D, true, 127},
    // The international keys: K45 (102nd key), K56 (Ro), K14 (Yen), K107 (keypad comma),
    // K131 (Muhenkan), K132 (Henkan), K133 (Katakana/Hiragana), K150 (Hanja), K151 (Hangul).
    {0xE2, 0x56, false, 86},
    {0xC1, 0x73, false, 89},
    {0xFF, 0x7D, false, 124},
    {0xC2, 0x7E, false, 121},
    {0xEB, 0x7B, false, 94},
    {0xFF, 0x79, false, 92},
    {0xFF, 0x70, false, 93},
    {0xE9, 0x71, false, 123},
    {0xFF, 0x72, false, 122},
}};

std::optional<std::size_t> ScanCodeRowIndex(ScanCode scan) {
    for (std::size_t i = 0; i < kScanCodes.size(); ++i) {
        if (kScanCodes[i].scan_code == scan.code && kScanCodes[i].extended == scan.extended) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> LinuxKeyRowIndex(std::uint16_t linux_code) {
    if (linux_code == 0) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kScanCodes.size(); ++i) {
        if (kScanCodes[i].linux_code == linux_code) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace calvorn::macro

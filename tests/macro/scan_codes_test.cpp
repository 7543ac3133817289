/*
 * Checks the recordable-key scan code table row by row against the device keyboard table. Each row
 * at index i must carry the virtual key of keyboard row i, plus the Linux key code that a second,
 * separate mapping gives that row's HID usage. UsageOfKeyboardRow recovers the usage from the
 * row's code fields, and HidUsageToLinux turns that usage into the expected Linux code. A second
 * test pins the scan code and extended flag of chosen keys and requires that exactly those keys
 * are extended. It also requires that no two rows share a pair of scan code and flag, so each pair
 * leads back to one row.
 */
#include "macro/scan_codes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "device/key_codes.h"

namespace calvorn::macro {
namespace {

// The Linux key code the kernel's HID input layer gives each keyboard usage (its table of the
// keyboard/keypad usage page), for the usages of the recordable keys. It is a second, separate
// source for the key of every row: a row out of line with the keyboard table shows up as a
// usage that maps to another key.
const std::map<std::uint8_t, std::uint16_t>& HidUsageToLinux() {
    // Built once by the lambda on the first call; later calls return the same map. A usage missing
    // from it makes the find in the first test fail.
    static const std::map<std::uint8_t, std::uint16_t> table = [] {
        std::map<std::uint8_t, std::uint16_t> t;
        // Indexed by usage minus 0x04, so entry 0 is for usage 0x04 and entry 25 for 0x1D; the
        // array must keep exactly 26 values for the loop below.
        const std::uint16_t letters[] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
        for (std::uint8_t i = 0; i < 26; ++i) {
            t[static_cast<std::uint8_t>(0x04 + i)] = letters[i];
        }
        // The digit-row usages 0x1E to 0x27 get consecutive codes 2 to 11: i = 9 stores 0x27 with
        // code 11.
        for (std::uint8_t i = 0; i < 10; ++i) {
            t[static_cast<std::uint8_t>(0x1E + i)] = static_cast<std::uint16_t>(2 + i);
        }
        // The remaining single usages. None of them falls in a range filled by one of the loops,
        // so the order in which the loops and this list are applied does not change the map.
        const std::pair<std::uint8_t, std::uint16_t> rest[] = {
            {0x28, 28},  {0x29, 1},   {0x2A, 14},  {0x2B, 15},  {0x2C, 57},  {0x2D, 12},
            {0x2E, 13},  {0x2F, 26},  {0x30, 27},  {0x31, 43},  {0x33, 39},  {0x34, 40},
            {0x35, 41},  {0x36, 51},  {0x37, 52},  {0x38, 53},  {0x39, 58},  {0x44, 87},
            {0x45, 88},  {0x46, 99},  {0x47, 70},  {0x48, 119}, {0x49, 110}, {0x4A, 102},
            {0x4B, 104}, {0x4C, 111}, {0x4D, 107}, {0x4E, 109}, {0x4F, 106}, {0x50, 105},
            {0x51, 108}, {0x52, 103}, {0x53, 69},  {0x54, 98},  {0x55, 55},  {0x56, 74},
            {0x57, 78},  {0x58, 96},  {0x59, 79},  {0x5A, 80},  {0x5B, 81},  {0x5C, 75},
            {0x5D, 76},  {0x5E, 77},  {0x5F, 71},  {0x60, 72},  {0x61, 73},  {0x62, 82},
            {0x63, 83},  {0x64, 86},  {0x65, 127}, {0x85, 121}, {0x87, 89},  {0x88, 93},
            {0x89, 124}, {0x8A, 92},  {0x8B, 94},  {0x90, 122}, {0x91, 123},
        };
        // i = 9 maps usage 0x43 to code 68.
        for (std::uint8_t i = 0; i < 10; ++i) {
            t[static_cast<std::uint8_t>(0x3A + i)] = static_cast<std::uint16_t>(59 + i);  // F1-F10
        }
        for (const auto& [usage, code] : rest) {
            t[usage] = code;
        }
        // Modifier usages 0xE0-0xE7 in the order of the modifier bits.
        const std::uint16_t modifiers[] = {29, 42, 56, 125, 97, 54, 100, 126};
        // Bit i of the modifier byte stands for usage 0xE0 + i, the same rule UsageOfKeyboardRow
        // uses to derive a modifier's usage from value1.
        for (std::uint8_t i = 0; i < 8; ++i) {
            t[static_cast<std::uint8_t>(0xE0 + i)] = modifiers[i];
        }
        return t;
    }();
    return table;
}

// Returns the HID usage of a keyboard row: value2 when it is set, otherwise the modifier usage for
// a value1 with exactly one bit set. For example, value1 0x04 gives bit 2 and usage 0xE2. A value1
// of zero or with several bits set yields 0, which is not a key of HidUsageToLinux, so the test's
// lookup fails for that row.
std::uint8_t UsageOfKeyboardRow(const device::KeyboardKeyRow& row) {
    if (row.code.value2 != 0) {
        return row.code.value2;
    }
    for (std::uint8_t bit = 0; bit < 8; ++bit) {
        if (row.code.value1 == (1u << bit)) {
            return static_cast<std::uint8_t>(0xE0 + bit);
        }
    }
    return 0;
}

TEST(ScanCodeTableTest, EveryRowIsTheKeyOfTheKeyboardTableRowWithTheSameIndex) {
    // Only the first kScanCodeRows keyboard rows are recordable, and the two tables are matched by
    // position, not by searching.
    for (std::size_t i = 0; i < kScanCodeRows; ++i) {
        const device::KeyboardKeyRow& key = device::kKeyboardKeys[i];
        const ScanCodeRow& row = kScanCodes[i];
        // Tags every failure in this iteration with the key's name, since the index alone says
        // little.
        SCOPED_TRACE(std::string(key.name));
        EXPECT_EQ(key.code.type, device::kCodeKeyboardKey);
        EXPECT_EQ(row.virtual_key, key.virtual_key);
        // The expected Linux code comes from the keyboard row's usage, not from kScanCodes, so a
        // row shifted against the keyboard table compares with another key's code and fails.
        const auto usage = HidUsageToLinux().find(UsageOfKeyboardRow(key));
        // ASSERT ends the whole test at the first row without a known usage, instead of
        // dereferencing end() below.
        ASSERT_NE(usage, HidUsageToLinux().end());
        EXPECT_EQ(row.linux_code, usage->second);
        // Round trip: looking the Linux code up again must lead back to this index, which also
        // fails if two rows share a Linux code.
        EXPECT_EQ(LinuxKeyRowIndex(row.linux_code), i);
    }
    // The row after the table (K42) is the first that cannot be recorded.
    EXPECT_EQ(device::kKeyboardKeys[kScanCodeRows].name, "keyboard_key_K42");
}

TEST(ScanCodeTableTest, ScanCodesAndExtendedFlagsAsTheKeyboardRecordReportsThem) {
    struct Case {
        std::string_view name;
        ScanCode scan;
    };
    // Keys with the same scan code are told apart only by the flag: Pause is 0x45 and Num Lock is
    // 0x45 extended, Enter is 0x1C and Num Enter is 0x1C extended.
    const Case cases[] = {
        {"keyboard_key_A", {0x1E, false}},        {"keyboard_key_1", {0x02, false}},
        {"keyboard_key_Enter", {0x1C, false}},    {"keyboard_key_F11", {0x57, false}},
        {"keyboard_key_F12", {0x58, false}},      {"keyboard_key_Pause", {0x45, false}},
        {"keyboard_key_LShift", {0x2A, false}},   {"keyboard_key_RShift", {0x36, false}},
        {"keyboard_key_RCtrl", {0x1D, true}},     {"keyboard_key_RAlt", {0x38, true}},
        {"keyboard_key_LWin", {0x5B, true}},      {"keyboard_key_RWin", {0x5C, true}},
        {"keyboard_key_Print Scr", {0x37, true}}, {"keyboard_key_Insert", {0x52, true}},
        {"keyboard_key_Home", {0x47, true}},      {"keyboard_key_Page Up", {0x49, true}},
        {"keyboard_key_Delete", {0x53, true}},    {"keyboard_key_End", {0x4F, true}},
        {"keyboard_key_Page Down", {0x51, true}}, {"keyboard_key_Right", {0x4D, true}},
        {"keyboard_key_Left", {0x4B, true}},      {"keyboard_key_Down", {0x50, true}},
        {"keyboard_key_Up", {0x48, true}},        {"keyboard_key_Num Lock", {0x45, true}},
        {"keyboard_key_Num /", {0x35, true}},     {"keyboard_key_Num Enter", {0x1C, true}},
        {"keyboard_key_App", {0x5D, true}},       {"keyboard_key_K45", {0x56, false}},
        {"keyboard_key_K56", {0x73, false}},      {"keyboard_key_K14", {0x7D, false}},
        {"keyboard_key_K107", {0x7E, false}},     {"keyboard_key_K131", {0x7B, false}},
        {"keyboard_key_K132", {0x79, false}},     {"keyboard_key_K133", {0x70, false}},
        {"keyboard_key_K150", {0x71, false}},     {"keyboard_key_K151", {0x72, false}},
    };
    // Collects the names listed as extended, for the check over all rows below.
    std::set<std::string_view> extended_names;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        // The lookup goes from scan code and flag to a row index, and that row must be the listed
        // key.
        const std::optional<std::size_t> row = ScanCodeRowIndex(c.scan);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(device::kKeyboardKeys[*row].name, c.name);
        if (c.scan.extended) {
            extended_names.insert(c.name);
        }
    }
    // Exactly the keys above are extended, and no two rows share a scan code and flag.
    std::set<std::pair<std::uint8_t, bool>> seen;
    for (std::size_t i = 0; i < kScanCodeRows; ++i) {
        SCOPED_TRACE(std::string(device::kKeyboardKeys[i].name));
        // A row is extended exactly when its key is one of the extended cases above, so an
        // extended row missing from the list fails here.
        EXPECT_EQ(kScanCodes[i].extended, extended_names.contains(device::kKeyboardKeys[i].name));
        // insert reports false for a pair it has already seen, which catches two rows with the
        // same scan code and flag.
        EXPECT_TRUE(seen.insert({kScanCodes[i].scan_code, kScanCodes[i].extended}).second);
    }
    // A uses 0x1E without the flag, so the same code with the flag set must find no row.
    EXPECT_FALSE(ScanCodeRowIndex({0x1E, true}).has_value());
    EXPECT_FALSE(LinuxKeyRowIndex(0).has_value());
    EXPECT_FALSE(LinuxKeyRowIndex(183).has_value());  // F13: no row
}

}  // namespace
}  // namespace calvorn::macro

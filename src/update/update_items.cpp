/*
 * Holds the constant table of update items and the conversions between versions and the text that
 * the service and the list use. BuildUpdateItems pairs the table with the versions found on this
 * machine and drops the unknown ones. ApplicationKey gives each item's key for the service. The
 * version helpers read the build's CALVORN_VERSION both as a number for comparison and as padded
 * display text.
 */
#include "update/update_items.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace calvorn::update {
namespace {

constexpr std::string_view kVendorCode = "TV";
constexpr std::string_view kBoardCode = "KBC-0901-A";
constexpr std::string_view kKindCode = "KB";

// All firmware rows share the vendor, board and kind codes and the first number 1. Only the second
// number and the display key differ.
constexpr UpdateItemRow Firmware(std::int32_t second, std::string_view name) {
    return {UpdateKind::kFirmware, 1, second, kVendorCode, kBoardCode, kKindCode, name};
}

// The last row is the application row: it has first number 2 and kApplicationMarker as its board
// code, which is what IsApplication tests.
constexpr std::array<UpdateItemRow, kUpdateRowCount> kTable{{
    Firmware(1, "update_item_keyboard_1"),
    Firmware(2, "update_item_keyboard_2"),
    Firmware(3, "update_item_keyboard_3"),
    Firmware(4, "update_item_keyboard_4"),
    Firmware(5, "update_item_keyboard_5"),
    Firmware(6, "update_item_keyboard_6"),
    Firmware(7, "update_item_keyboard_7"),
    Firmware(8, "update_item_keyboard_8"),
    Firmware(9, "update_item_keyboard_9"),
    {UpdateKind::kApplication, 2, 1, kVendorCode, kApplicationMarker, "Calvorn", kApplicationName},
}};

}  // namespace

const std::array<UpdateItemRow, kUpdateRowCount>& UpdateItemTable() {
    return kTable;
}

std::string UpdateItem::Name() const {
    return std::string(IsApplication() ? kApplicationName : row.display_name);
}

std::string UpdateItem::LocalVersionText() const {
    char text[32];
    if (row.kind == UpdateKind::kFirmware) {
        // Firmware versions print as at least four lower-case hex digits, so 260 gives "V0104".
        // The application's version prints in decimal. 32 bytes hold either.
        std::snprintf(text, sizeof text, "V%04x", current_version);
    } else {
        std::snprintf(text, sizeof text, "V%d", static_cast<int>(current_version));
    }
    return text;
}

std::vector<UpdateItem> BuildUpdateItems(std::span<const std::uint32_t> device_versions,
                                         std::uint32_t application_version) {
    std::vector<UpdateItem> items;
    for (std::size_t k = 0; k < kUpdateRowCount; ++k) {
        // Each item starts at version 0. A firmware row with no entry in `device_versions` keeps 0
        // and is dropped below.
        UpdateItem item{kTable[k], 0};
        // The application row is tested first, so a tenth device version, at index 9, is never
        // used.
        if (k == kApplicationRow) {
            item.current_version = application_version;
        } else if (k < device_versions.size()) {
            item.current_version = device_versions[k];
        }
        // Example: versions {0x104, 0} with application version 100 give the first keyboard row
        // and the application row only.
        if (item.current_version != 0) {
            items.push_back(item);
        }
    }
    return items;
}

std::string ApplicationKey(const UpdateItem& item) {
    // BuildUpdateItems never yields a zero version, so this case only arises for items built
    // elsewhere.
    if (item.current_version == 0) {
        return "NULL";
    }
    // Example: table row 0 gives "TV_1_KBC-0901-A_KB_1", and the application row gives
    // "TV_2_APP_Calvorn_1".
    std::string key(item.row.vendor_code);
    key += '_';
    key += std::to_string(item.row.first_number);
    key += '_';
    key += item.row.board_code;
    key += '_';
    key += item.row.kind_code;
    key += '_';
    key += std::to_string(item.row.second_number);
    return key;
}

std::uint32_t VersionFromText(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c != '.') {
            digits += c;
        }
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Any character other than digits and dots, or a value above the 32-bit range, gives 0.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return 0;
    }
    return value;
}

std::uint32_t InstalledApplicationVersion() {
    return VersionFromText(CALVORN_VERSION);
}

std::string ApplicationVersionText() {
    std::string text = "V";
    text += CALVORN_VERSION;
    int dots = 0;
    for (const char c : std::string_view(CALVORN_VERSION)) {
        dots += c == '.' ? 1 : 0;
    }
    for (; dots < 3; ++dots) {
        text += ".0";
    }
    return text;
}

}  // namespace calvorn::update

#pragma once

// The update-item table: which firmware and which application the update check asks about,
// with the identity values the update service knows them by. Deployment data, all here.
//
// Rows 0 to 8 are firmware rows for the keyboard's controller board; row k stands for the
// k-th entry of the main window's device selector. Row 9 is the application row.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace calvorn::update {

// Versions of firmware rows are hexadecimal, of the application row decimal.
enum class UpdateKind : std::int32_t { kApplication = 0, kFirmware = 1 };

struct UpdateItemRow {
    UpdateKind kind;
    std::int32_t first_number;
    std::int32_t second_number;
    std::string_view vendor_code;   // two capital letters
    std::string_view board_code;    // ten characters; the application marker in the last row
    std::string_view kind_code;     // two capital letters; the model name in the last row
    std::string_view display_name;  // a language key for firmware rows
};

inline constexpr std::size_t kUpdateRowCount = 10;
inline constexpr std::size_t kApplicationRow = 9;
// The board code that marks the application row.
inline constexpr std::string_view kApplicationMarker = "APP";
// The name a row of the application shows (a language key).
inline constexpr std::string_view kApplicationName = "AP";

const std::array<UpdateItemRow, kUpdateRowCount>& UpdateItemTable();

// One row with the version found on this machine; `current_version` 0 means unknown.
struct UpdateItem {
    UpdateItemRow row;
    std::uint32_t current_version = 0;

    bool IsApplication() const { return row.board_code == kApplicationMarker; }
    // The display name, or "AP" for the application.
    std::string Name() const;
    // "V%04x" of the version for firmware, "V%d" for the application.
    std::string LocalVersionText() const;
};

// The items worth asking about: row k gets `device_versions[k]` (0 for a selector entry whose
// device is not open) for k below the number of firmware rows, the application row gets
// `application_version`; items whose version is 0 are left out.
std::vector<UpdateItem> BuildUpdateItems(std::span<const std::uint32_t> device_versions,
                                         std::uint32_t application_version);

// The key the update service knows an item by: vendor code, first number, board code, kind
// code and second number joined by "_"; "NULL" when the item's version is 0.
std::string ApplicationKey(const UpdateItem& item);

// A version written with dots ("1.0.1.0") read as the decimal number of its digits (1010);
// 0 when what is left is empty or not a number.
std::uint32_t VersionFromText(std::string_view text);

// The installed application's version as a number (this build's version, dots removed).
std::uint32_t InstalledApplicationVersion();
// This build's version as four numbers after a "V" ("V0.1.0.0").
std::string ApplicationVersionText();

}  // namespace calvorn::update

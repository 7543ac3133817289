#pragma once

// The keys a macro can record, as the keyboard hook reports them: one row for each of the
// keyboard table's rows 0 to 112 (the modifiers and the plain keys, device/key_codes.h), in
// the same order, so row i here and row i there are the same key. Each row holds the key's
// virtual-key code, its set-1 make code with the extended flag (what a low-level keyboard
// record carries) and the Linux key code the desktop reports for it. The keyboard table's
// rows from 113 on (K42, consumer, system, M and function keys) cannot be recorded.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace calvorn::macro {

struct ScanCodeRow {
    std::uint16_t virtual_key;
    std::uint8_t scan_code;
    bool extended;
    std::uint16_t linux_code;
};

inline constexpr std::size_t kScanCodeRows = 113;
extern const std::array<ScanCodeRow, kScanCodeRows> kScanCodes;

struct ScanCode {
    std::uint8_t code = 0;
    bool extended = false;
    friend bool operator==(const ScanCode&, const ScanCode&) = default;
};

// The row of the first key with this scan code and extended flag, or nullopt.
std::optional<std::size_t> ScanCodeRowIndex(ScanCode scan);
// The row of the key with this Linux key code, or nullopt for a key no row has.
std::optional<std::size_t> LinuxKeyRowIndex(std::uint16_t linux_code);

}  // namespace calvorn::macro

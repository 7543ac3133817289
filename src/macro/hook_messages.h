#pragma once

// The messages an input hook sends to its target window, registered by name, and the records
// they carry. A key message's wParam is the keyboard message (kKeyDown or kSysKeyDown for a
// press, anything else a release) and its lParam points to a KeyHookRecord; a mouse message's
// wParam is the mouse message (kLeftDown ... kExtraUp) and its lParam points to a
// MouseHookRecord. The records live only while the message is handled: the hook sends, it
// never posts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ui_loop.h"

namespace calvorn::macro {

// Hook modes. Only kModeSingleKey (key capture for the key-setting panel) and the four
// recording modes are ever started.
inline constexpr int kModeSingleKey = 1;
inline constexpr int kModeHitKey = 2;
inline constexpr int kModeRecordAppend = 4;
inline constexpr int kModeRecordBefore = 8;
inline constexpr int kModeRecordAfter = 16;
inline constexpr int kModeRecordReplace = 32;
inline constexpr int kModeMouseSingleKey = 256;
inline constexpr int kModeMouseHitKey = 512;
inline constexpr int kModeMouseRecord = 1024;

// Keyboard window messages (wParam of a key message).
inline constexpr platform::WParam kKeyDown = 0x100;
inline constexpr platform::WParam kKeyUp = 0x101;
inline constexpr platform::WParam kSysKeyDown = 0x104;
inline constexpr platform::WParam kSysKeyUp = 0x105;
// Mouse window messages (wParam of a mouse message).
inline constexpr platform::WParam kLeftDown = 0x201;
inline constexpr platform::WParam kLeftUp = 0x202;
inline constexpr platform::WParam kRightDown = 0x204;
inline constexpr platform::WParam kRightUp = 0x205;
inline constexpr platform::WParam kMiddleDown = 0x207;
inline constexpr platform::WParam kMiddleUp = 0x208;
inline constexpr platform::WParam kExtraDown = 0x20B;
inline constexpr platform::WParam kExtraUp = 0x20C;
// Extra-button numbers in the high 16 bits of MouseHookRecord::mouse_data.
inline constexpr std::uint16_t kExtraBack = 1;
inline constexpr std::uint16_t kExtraForward = 2;

// A low-level keyboard record: the receiver reads the scan code and bit 0 of the flags.
struct KeyHookRecord {
    std::uint32_t virtual_key = 0;
    std::uint32_t scan_code = 0;
    std::uint32_t flags = 0;  // bit 0: extended key
    std::uint32_t time =
        0;  // when the key was seen: the UI loop's clock, milliseconds, low 32 bits
    std::uintptr_t extra_info = 0;
};
inline constexpr std::uint32_t kKeyFlagExtended = 0x01;

// A mouse record: the cursor's screen position first, the extra-button number in the high
// 16 bits of the 32-bit field at byte offset 20.
struct MouseHookRecord {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t window = 0;
    std::uint32_t hit_test = 0;
    std::uint32_t extra_info = 0;
    std::uint32_t mouse_data = 0;
};
static_assert(offsetof(KeyHookRecord, scan_code) == 4 && offsetof(KeyHookRecord, flags) == 8);
static_assert(offsetof(MouseHookRecord, mouse_data) == 20);

// When the key of `record` happened, on the UI loop's clock, given the clock's time `now`
// (sources hand some keys on a moment after they happened); `now` for a time out of reach.
platform::Millis KeySeenAt(const KeyHookRecord& record, platform::Millis now);

// The registered names, in table order: the key messages of modes 1, 2, 4, 8, 16, 32, the
// four mouse recording messages (append, before, after, replace), the mouse-hook messages of
// modes 256, 512, 1024 and one unused, then five unused mouse notices.
inline constexpr std::array<std::string_view, 19> kHookMessageNames = {
    "WM_HOOK_KEY_SINGLEKEY_MSG",     "WM_HOOK_KEY_HITKEY_MSG",
    "WM_HOOK_KEY_KBMACRO_MSG",       "WM_HOOK_KEY_KBMACROPREVIOUS_MSG",
    "WM_HOOK_KEY_KBMACROLATER_MSG",  "WM_HOOK_KEY_KBMACROSINGLE_MSG",
    "WM_HOOK_KEY_MSMACRO_MSG",       "WM_HOOK_KEY_MSMACROPREVIOUS_MSG",
    "WM_HOOK_KEY_MSMACROLATER_MSG",  "WM_HOOK_KEY_MSMACROSINGLE_MSG",
    "WM_HOOK_MOU_SINGLEKEY_MSG",     "WM_HOOK_MOU_HITKEY_MSG",
    "WM_HOOK_MOU_KBMACRO_MSG",       "WM_HOOK_MOU_MSMACRO_MSG",
    "UWM_MOUSERBUTTONDOWN_USER_MSG", "UWM_MOUSELBUTTONUP_USER_MSG",
    "UWM_MOUSELBUTTONDOWN_USER_MSG", "UWM_MOUSERBUTTONUP_USER_MSG",
    "UWM_MOUSEMOVE_USER_MSG",
};

// Where a recorded action goes. Each has its own key message and mouse message.
enum class Placement : std::uint8_t { kAppend, kBefore, kAfter, kReplace };

struct HookMessages {
    platform::MessageId key_single = 0;                 // key capture (mode 1)
    platform::MessageId key_hit = 0;                    // mode 2, never started
    std::array<platform::MessageId, 4> key_record{};    // by Placement
    std::array<platform::MessageId, 4> mouse_record{};  // by Placement
    platform::MessageId mouse_single = 0;               // modes 256, 512, 1024: never started
    platform::MessageId mouse_hit = 0;
    platform::MessageId mouse_key_record = 0;
    platform::MessageId mouse_mouse_record = 0;
    std::array<platform::MessageId, 5> mouse_notices{};  // never sent

    // Every id, for the window's list of messages it admits from other processes.
    std::array<platform::MessageId, kHookMessageNames.size()> All() const;
    // The key message of a hook mode, or 0 for a mode that sends none.
    platform::MessageId KeyMessageForMode(int mode) const;
    // The mouse message of a recording mode (4, 8, 16, 32), or 0.
    platform::MessageId MouseMessageForMode(int mode) const;
};

// Registers every hook message by name (the same ids on every call).
const HookMessages& RegisteredHookMessages();

// The placement of a recording mode (4, 8, 16, 32); nullopt for any other mode.
std::optional<Placement> PlacementForMode(int mode);

}  // namespace calvorn::macro

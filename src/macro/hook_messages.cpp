#include "macro/hook_messages.h"

namespace calvorn::macro {

std::array<platform::MessageId, kHookMessageNames.size()> HookMessages::All() const {
    return {
        key_single,       key_hit,          key_record[0],    key_record[1],      key_record[2],
        key_record[3],    mouse_record[0],  mouse_record[1],  mouse_record[2],    mouse_record[3],
        mouse_single,     mouse_hit,        mouse_key_record, mouse_mouse_record, mouse_notices[0],
        mouse_notices[1], mouse_notices[2], mouse_notices[3], mouse_notices[4]};
}

platform::MessageId HookMessages::KeyMessageForMode(int mode) const {
    switch (mode) {
        case kModeSingleKey:
            return key_single;
        case kModeHitKey:
            return key_hit;
        case kModeMouseSingleKey:
            return mouse_single;
        case kModeMouseHitKey:
            return mouse_hit;
        case kModeMouseRecord:
            return mouse_key_record;
        default:
            break;
    }
    const std::optional<Placement> placement = PlacementForMode(mode);
    return placement ? key_record[static_cast<std::size_t>(*placement)] : 0;
}

platform::MessageId HookMessages::MouseMessageForMode(int mode) const {
    const std::optional<Placement> placement = PlacementForMode(mode);
    return placement ? mouse_record[static_cast<std::size_t>(*placement)] : 0;
}

platform::Millis KeySeenAt(const KeyHookRecord& record, platform::Millis now) {
    // The record holds the low 32 bits; the difference is right across their wrap.
    const std::uint32_t age = static_cast<std::uint32_t>(now.count()) - record.time;
    return age < 60'000 ? now - platform::Millis(age) : now;
}

const HookMessages& RegisteredHookMessages() {
    static const HookMessages messages = [] {
        std::array<platform::MessageId, kHookMessageNames.size()> ids{};
        for (std::size_t i = 0; i < ids.size(); ++i) {
            ids[i] = platform::RegisterWindowMessage(kHookMessageNames[i]);
        }
        HookMessages m;
        m.key_single = ids[0];
        m.key_hit = ids[1];
        m.key_record = {ids[2], ids[3], ids[4], ids[5]};
        m.mouse_record = {ids[6], ids[7], ids[8], ids[9]};
        m.mouse_single = ids[10];
        m.mouse_hit = ids[11];
        m.mouse_key_record = ids[12];
        m.mouse_mouse_record = ids[13];
        m.mouse_notices = {ids[14], ids[15], ids[16], ids[17], ids[18]};
        return m;
    }();
    return messages;
}

std::optional<Placement> PlacementForMode(int mode) {
    switch (mode) {
        case kModeRecordAppend:
            return Placement::kAppend;
        case kModeRecordBefore:
            return Placement::kBefore;
        case kModeRecordAfter:
            return Placement::kAfter;
        case kModeRecordReplace:
            return Placement::kReplace;
        default:
            return std::nullopt;
    }
}

}  // namespace calvorn::macro

/*
 * Turns hook messages into rows for one panel's recording. RecordKey and RecordMouse check each
 * message against the per-placement last inputs that the caller shares between panels, drop
 * repeats and duplicates, and map the message to an event type and button. They then call Place,
 * which picks a delay by timing mode and inserts or replaces a row through IRecordingRows. Begin
 * must come first: it sets the timing mode, the start time and the constant delay, and clears the
 * shared last inputs.
 */
#include "macro/macro_recorder.h"

#include <algorithm>

#include "device/key_codes.h"
#include "macro/macro_event.h"

namespace calvorn::macro {
namespace {

// One hook message, with the button bit it stands for and whether it is a press.
struct MouseRow {
    platform::WParam message;
    int button;
    bool down;
};

// Left, right and middle by their own messages; the extra buttons share theirs and are told
// apart by the extra-button number.
constexpr MouseRow kMouseRows[] = {
    {kLeftDown, kButtonLeft, true},     {kLeftUp, kButtonLeft, false},
    {kRightDown, kButtonRight, true},   {kRightUp, kButtonRight, false},
    {kMiddleDown, kButtonMiddle, true}, {kMiddleUp, kButtonMiddle, false},
};
// Both extra-button tables use the same two messages; the high word of mouse_data picks between
// them.
constexpr MouseRow kForwardRows[] = {{kExtraDown, kButtonForward, true},
                                     {kExtraUp, kButtonForward, false}};
constexpr MouseRow kBackRows[] = {{kExtraDown, kButtonBack, true}, {kExtraUp, kButtonBack, false}};

// Each placement gets its own slot in the arrays of LastRecordedInputs.
std::size_t Index(Placement placement) {
    return static_cast<std::size_t>(placement);
}

}  // namespace

void MacroRecorder::Begin(TimingMode timing, platform::Millis now, int constant_delay,
                          LastRecordedInputs& last) {
    timing_ = timing;
    last_action_ = now;
    // A negative constant delay becomes 0, and one above 65535 becomes 65535.
    constant_delay_ = std::clamp(constant_delay, 0, kMaxDelay);
    recording_ = true;
    last = LastRecordedInputs{};
}

bool MacroRecorder::RecordKey(Placement placement, platform::WParam message,
                              const KeyHookRecord& record, platform::Millis now,
                              IRecordingRows& rows, LastRecordedInputs& last) {
    const bool press = message == kKeyDown || message == kSysKeyDown;
    // The extended flag is part of the key, so the same scan byte with and without it counts as
    // two different keys.
    const ScanCode scan{static_cast<std::uint8_t>(record.scan_code),
                        (record.flags & kKeyFlagExtended) != 0};
    // Example: A down, A down, A up records A once each way. A, then B, then A again records A
    // twice, because the last press is B by then.
    std::optional<ScanCode>& last_press = last.press[Index(placement)];
    if (press) {
        if (last_press == scan) {
            return false;  // the key is held: its repeat
        }
        last_press = scan;
    } else if (last_press == scan) {
        last_press.reset();
    }
    // Scan codes wider than a byte are dropped only after the repeat bookkeeping, so they still
    // update the last press.
    if (record.scan_code > 0xFF) {
        return false;
    }
    const std::optional<std::size_t> row = ScanCodeRowIndex(scan);
    if (!row) {
        return false;
    }
    const device::AssignmentCode code = device::kKeyboardKeys[*row].code;
    // A HID usage takes precedence: the row becomes type 10 if it has one, type 9 if it has only a
    // modifier bit, and is dropped if it has neither.
    if (code.value2 != 0) {
        return Place(placement, kTypeKey, code.value2, press, now, rows);
    }
    if (code.value1 != 0) {
        return Place(placement, kTypeModifier, code.value1, press, now, rows);
    }
    return false;
}

bool MacroRecorder::RecordMouse(Placement placement, platform::WParam message,
                                const MouseHookRecord& record, platform::Millis now,
                                IRecordingRows& rows, LastRecordedInputs& last) {
    const MouseRow* row = nullptr;
    for (const MouseRow& candidate : kMouseRows) {
        if (candidate.message == message) {
            row = &candidate;
        }
    }
    if (row == nullptr && (message == kExtraDown || message == kExtraUp)) {
        // For the extra-button messages, the button number is in the high 16 bits of mouse_data;
        // any number other than forward or back is dropped.
        const std::uint32_t number = record.mouse_data >> 16;
        const MouseRow* pair = number == kExtraForward ? kForwardRows
                               : number == kExtraBack  ? kBackRows
                                                       : nullptr;
        if (pair != nullptr) {
            row = message == kExtraDown ? &pair[0] : &pair[1];
        }
    }
    if (row == nullptr) {
        return false;
    }
    // The same row again is a duplicate. The extra buttons share their messages, so the
    // button tells them apart: the forward button pressed while back is held is no duplicate.
    std::optional<LastMouse>& last_mouse = last.mouse[Index(placement)];
    const LastMouse current{row->message, row->button};
    if (last_mouse == current) {
        return false;
    }
    last_mouse = current;
    // The duplicate state is updated before this test, so a click on the stop button still counts
    // as the last mouse message even though it adds no row. Only left-button messages are checked
    // against the stop button.
    if ((message == kLeftDown || message == kLeftUp) && rows.IsOnStopButton(record.x, record.y)) {
        return false;
    }
    return Place(placement, kTypeMouseButton, row->button, row->down, now, rows);
}

// Example in record-time mode, with Begin at 0 and an empty list: A down at 1000 becomes row 0
// with the integer Delay 0. A up at 1150 then becomes row 1 with "0", and row 0 gets 150. Replace
// does not look at the row limit and leaves last_action_ alone.
bool MacroRecorder::Place(Placement placement, int type, int button, bool down,
                          platform::Millis now, IRecordingRows& rows) {
    const int selected = rows.SelectedRow();
    if (placement == Placement::kReplace) {
        if (selected < 0) {
            return false;
        }
        rows.ReplaceSelectedInput(type, button);
        return true;
    }
    const int count = rows.RowCount();
    if (count >= kMaxRecordedRows || (placement != Placement::kAppend && selected < 0)) {
        return false;
    }
    int delay = 0;
    if (timing_ == TimingMode::kConstantTime) {
        delay = constant_delay_;
    } else if (timing_ == TimingMode::kRecordTime) {
        // If the clock runs backwards the delay is 0 rather than negative.
        delay =
            static_cast<int>(std::clamp<std::int64_t>((now - last_action_).count(), 0, kMaxDelay));
        last_action_ = now;
    }
    // new_row is where the new row ends up, which tells Place which row comes just before it.
    const int new_row = placement == Placement::kAppend   ? count
                        : placement == Placement::kBefore ? selected
                                                          : selected + 1;
    Json::Value event =
        MakeEvent(type, button, down, timing_ == TimingMode::kConstantTime ? delay : 0);
    if (count == 0) {
        event["Delay"] = 0;  // the only row: written as a number, as a fresh recording's first
    }
    rows.InsertRow(event, placement);
    // new_row > 0 skips the case of inserting before row 0, where no row comes first. With
    // kBefore, the row that gets the delay is selected - 1, not the selected row that now follows
    // the new one.
    if (count > 0 && has_recorded_ && new_row > 0) {
        rows.SetRowDelay(new_row - 1, delay);
    }
    has_recorded_ = true;
    return true;
}

}  // namespace calvorn::macro

#pragma once

// Recording a macro: turns the input hook's key and mouse messages (hook_messages.h) into
// action rows of a macro panel, as event objects {"Action", "Button", "Delay", "Type"}
// (macro_event.h).
//
// - Keys: a press of the key pressed last is the key's repeat and dropped; its release clears
//   that. Keys without a scan-code row are dropped. A key becomes "Type" 10 with its HID usage,
//   or "Type" 9 with its modifier bit.
// - Mouse buttons: the same message for the same button as the last one taken is dropped; a
//   left press or release on
//   the stop button is left out (the click that ends the recording is not part of the macro).
//   A button becomes "Type" 1 with its button bit.
// - Placement: append (at the end, the new row selected), before (just before the selected
//   row, which stays selected, so a series keeps its order), after (just after the selected
//   row, the new row selected), replace (the selected row takes the new key or button and
//   keeps its action and delay). Nothing is added without a selected row (before, after,
//   replace) or when the list holds kMaxRecordedRows rows (append, before, after).
// - Delays (append, before, after): d is the constant delay (timing mode 2), 0 (mode 3), or
//   the time since the last recorded action, at most 65535 ms (mode 1). The only row of a list
//   gets 0; otherwise the new row gets d in mode 2 and 0 in the others, and once this panel has
//   recorded a row, the row in front of the new one gets d. So in mode 1 a row's delay is the
//   time to the next action and the last row of a recording keeps 0.
//
// The last press and the last mouse message are kept per placement and shared by every
// panel; each recording starts with them cleared, so a key still held or a click that stopped
// the previous recording cannot swallow the first action of the next. UI thread only.

#include <json/json.h>

#include <array>
#include <cstdint>
#include <optional>

#include "macro/hook_messages.h"
#include "macro/scan_codes.h"
#include "platform/clock.h"

namespace calvorn::macro {

enum class TimingMode { kRecordTime = 1, kConstantTime = 2, kIgnoreTime = 3 };

inline constexpr int kMaxRecordedRows = 3000;

// The action rows that recording changes (a macro panel).
class IRecordingRows {
public:
    virtual ~IRecordingRows() = default;
    virtual int RowCount() = 0;
    // -1 when no row is selected.
    virtual int SelectedRow() = 0;
    // kAppend, kBefore or kAfter, with the selection moving as described above.
    virtual void InsertRow(const Json::Value& event, Placement placement) = 0;
    // The selected row takes `type` and `button`.
    virtual void ReplaceSelectedInput(int type, int button) = 0;
    virtual void SetRowDelay(int row, int delay) = 0;
    // The screen point lies on the button that stops the recording.
    virtual bool IsOnStopButton(int x, int y) = 0;
};

// The last mouse message taken, with the button it was for.
struct LastMouse {
    platform::WParam message = 0;
    int button = 0;
    friend bool operator==(const LastMouse&, const LastMouse&) = default;
};

// The last press and mouse message of each placement, shared by all panels.
struct LastRecordedInputs {
    std::array<std::optional<ScanCode>, 4> press;
    std::array<std::optional<LastMouse>, 4> mouse;
};

// The recording state of one panel.
class MacroRecorder {
public:
    // Starts a recording at `now` (the clock's time); `constant_delay` is used in timing mode 2.
    void Begin(TimingMode timing, platform::Millis now, int constant_delay,
               LastRecordedInputs& last);
    void End() { recording_ = false; }
    bool IsRecording() const { return recording_; }
    TimingMode Timing() const { return timing_; }
    bool HasRecorded() const { return has_recorded_; }

    // One hook message each; true when a row was added or changed.
    bool RecordKey(Placement placement, platform::WParam message, const KeyHookRecord& record,
                   platform::Millis now, IRecordingRows& rows, LastRecordedInputs& last);
    bool RecordMouse(Placement placement, platform::WParam message, const MouseHookRecord& record,
                     platform::Millis now, IRecordingRows& rows, LastRecordedInputs& last);

private:
    bool Place(Placement placement, int type, int button, bool down, platform::Millis now,
               IRecordingRows& rows);

    TimingMode timing_ = TimingMode::kRecordTime;
    platform::Millis last_action_{0};
    int constant_delay_ = 0;
    bool has_recorded_ = false;  // set by the first recorded row, never cleared
    bool recording_ = false;
};

}  // namespace calvorn::macro

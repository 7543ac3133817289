/*
 * Tests MacroRecorder by feeding it keyboard and mouse hook records and watching what it writes
 * into Rows, a small in-memory table that implements IRecordingRows. Each recording starts with
 * Begin, which takes a timing mode, a start time and a LastRecordedInputs. Events then pass
 * through RecordKey or RecordMouse with a placement. The recorder adds rows through InsertRow,
 * changes rows through ReplaceSelectedInput and SetRowDelay, and asks IsOnStopButton whether a
 * left click belongs to the stop control. The tests compare the rows as "type:button:down/up"
 * strings and compare their delays as numbers.
 */
#include "macro/macro_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macro/macro_event.h"

namespace calvorn::macro {
namespace {

using platform::Millis;

// Action rows as a panel keeps them, with its selection rules.
class Rows final : public IRecordingRows {
public:
    // Mirrors a panel's list of rows. `selected` is -1 when no row is selected.
    int RowCount() override { return static_cast<int>(events.size()); }
    int SelectedRow() override { return selected; }
    // Before inserts at the selection and then moves the selection past the new row, so it stays
    // on the same original row. After inserts behind the selection and selects the new row. Either
    // way, rows from one recording stay in the order they were recorded. For example, with B
    // selected at 1, Before gives [A, C-up, B-up, B, C], and After gives [A, B, C-up, B-up, C].
    void InsertRow(const Json::Value& event, Placement placement) override {
        switch (placement) {
            case Placement::kAppend:
                events.push_back(event);
                selected = RowCount() - 1;
                break;
            case Placement::kBefore:
                events.insert(events.begin() + selected, event);
                ++selected;
                break;
            case Placement::kAfter:
                events.insert(events.begin() + selected + 1, event);
                ++selected;
                break;
            // No row is added for Replace; the recorder calls ReplaceSelectedInput instead.
            case Placement::kReplace:
                break;
        }
    }
    void ReplaceSelectedInput(int type, int button) override {
        // Only Type and Button change. The press flag and the delay stay as they were.
        events[static_cast<std::size_t>(selected)]["Type"] = type;
        events[static_cast<std::size_t>(selected)]["Button"] = button;
    }
    void SetRowDelay(int row, int delay) override {
        // Delays are written as strings, as the panel stores them.
        events[static_cast<std::size_t>(row)]["Delay"] = std::to_string(delay);
    }
    // The stop button covers x 500-579 and y 10-39. The test point (520, 20) falls inside it.
    bool IsOnStopButton(int x, int y) override { return x >= 500 && x < 580 && y >= 10 && y < 40; }

    // "Type:Button:down/up" of each row, and the delays.
    std::vector<std::string> Actions() const {
        std::vector<std::string> out;
        for (const Json::Value& e : events) {
            out.push_back(std::to_string(EventType(e)) + ":" + std::to_string(EventButton(e)) +
                          (IsPress(e) ? ":down" : ":up"));
        }
        return out;
    }
    std::vector<int> Delays() const {
        std::vector<int> out;
        for (const Json::Value& e : events) {
            // EventDelay reads both the numeric form of a first row and the string form written by
            // SetRowDelay.
            out.push_back(EventDelay(e));
        }
        return out;
    }

    std::vector<Json::Value> events;
    int selected = -1;
};

KeyHookRecord Key(std::uint32_t scan, bool extended = false) {
    KeyHookRecord record;
    record.scan_code = scan;
    // Extended keys send the same scan code as some other keys. Only this flag sets them apart.
    record.flags = extended ? kKeyFlagExtended : 0;
    return record;
}

MouseHookRecord At(int x, int y, std::uint16_t extra = 0) {
    MouseHookRecord record;
    record.x = x;
    record.y = y;
    // The extra button's id goes in the high 16 bits of mouse_data.
    record.mouse_data = std::uint32_t{extra} << 16;
    return record;
}

// The expected rows show these scan codes as usages 4, 5 and 6.
constexpr std::uint32_t kScanA = 0x1E;
constexpr std::uint32_t kScanB = 0x30;
constexpr std::uint32_t kScanC = 0x2E;

class MacroRecorderTest : public ::testing::Test {
protected:
    void Begin(TimingMode timing, int constant_delay = 0) {
        // Every recording starts at `now` and shares `last` with the recorder.
        recorder.Begin(timing, now, constant_delay, last);
    }
    bool KeyAt(Millis at, std::uint32_t scan, bool press, Placement p = Placement::kAppend,
               bool extended = false) {
        // Key times are given as offsets from `now`, so delays can be read straight off the
        // arguments.
        return recorder.RecordKey(p, press ? kKeyDown : kKeyUp, Key(scan, extended), now + at, rows,
                                  last);
    }
    bool Mouse(platform::WParam message, MouseHookRecord record, Placement p = Placement::kAppend) {
        // Mouse events always arrive at `now`, so these tests do not check mouse timing.
        return recorder.RecordMouse(p, message, record, now, rows, last);
    }

    Millis now{5'000'000};
    // This state outlives a single recording and is passed to every Begin and Record call.
    LastRecordedInputs last;
    MacroRecorder recorder;
    Rows rows;
};

TEST_F(MacroRecorderTest, AHeldKeyRecordsOnePressAndOneRelease) {
    Begin(TimingMode::kIgnoreTime);
    // Only the first press is recorded. The auto-repeats that follow while the key is held return
    // false until the key is released.
    EXPECT_TRUE(KeyAt(Millis(0), kScanA, true));
    for (int i = 1; i <= 20; ++i) {
        EXPECT_FALSE(KeyAt(Millis(30 * i), kScanA, true));  // the keyboard's repeats
    }
    EXPECT_TRUE(KeyAt(Millis(700), kScanA, false));
    // Pressed again after the release, it is a new press.
    EXPECT_TRUE(KeyAt(Millis(800), kScanA, true));
    EXPECT_EQ(rows.Actions(), (std::vector<std::string>{"10:4:down", "10:4:up", "10:4:down"}));
}

TEST_F(MacroRecorderTest, RecordedTimeIsTheDelayToTheNextActionAndTheLastKeepsZero) {
    Begin(TimingMode::kRecordTime);
    KeyAt(Millis(0), kScanA, true);
    // The first row of a fresh recording gets its delay as a number, not a string.
    EXPECT_TRUE(rows.events[0]["Delay"].isInt());  // the first row of a fresh recording
    KeyAt(Millis(120), kScanA, false);
    KeyAt(Millis(400), kScanB, true);
    // Each row's delay is the gap to the next row: 120 - 0 = 120, then 400 - 120 = 280. The newest
    // row has 0.
    EXPECT_EQ(rows.Delays(), (std::vector<int>{120, 280, 0}));
    // A pause longer than a delay can hold is cut to 65535 ms.
    KeyAt(Millis(400 + 100'000), kScanB, false);
    EXPECT_EQ(rows.Delays(), (std::vector<int>{120, 280, 65535, 0}));
}

TEST_F(MacroRecorderTest, ConstantAndIgnoredTime) {
    // Constant mode gives every row the same 75, including the last row, and ignores the real
    // gaps.
    Begin(TimingMode::kConstantTime, 75);
    KeyAt(Millis(0), kScanA, true);
    KeyAt(Millis(999), kScanA, false);
    KeyAt(Millis(5000), kScanB, true);
    EXPECT_EQ(rows.Delays(), (std::vector<int>{75, 75, 75}));

    Rows fresh;
    MacroRecorder other;
    other.Begin(TimingMode::kIgnoreTime, now, 75, last);
    other.RecordKey(Placement::kAppend, kKeyDown, Key(kScanA), now + Millis(300), fresh, last);
    other.RecordKey(Placement::kAppend, kKeyUp, Key(kScanA), now + Millis(900), fresh, last);
    // Ignore mode writes 0 even when it is given a constant of 75.
    EXPECT_EQ(fresh.Delays(), (std::vector<int>{0, 0}));
}

TEST_F(MacroRecorderTest, KeysModifiersAndKeysWithoutARow) {
    Begin(TimingMode::kIgnoreTime);
    EXPECT_TRUE(KeyAt(Millis(0), 0x1D, true));                             // left Ctrl
    EXPECT_TRUE(KeyAt(Millis(0), 0x1D, true, Placement::kAppend, true));   // right Ctrl
    EXPECT_TRUE(KeyAt(Millis(0), 0x1C, true, Placement::kAppend, true));   // keypad Enter
    EXPECT_FALSE(KeyAt(Millis(0), 0x64, true));                            // F13: no row
    EXPECT_FALSE(KeyAt(Millis(0), 0x1E, true, Placement::kAppend, true));  // no such key
    // Modifiers become type 9 rows, and the extended flag sets their button apart (1 vs 16). The
    // extended code 0x1C gives key usage 88.
    EXPECT_EQ(rows.Actions(), (std::vector<std::string>{"9:1:down", "9:16:down", "10:88:down"}));
}

TEST_F(MacroRecorderTest, MouseButtonsRepeatedMessagesAndTheStopClick) {
    Begin(TimingMode::kIgnoreTime);
    EXPECT_TRUE(Mouse(kLeftDown, At(10, 10)));
    // An immediate repeat of the same mouse message is dropped, just as a held key's repeats are.
    EXPECT_FALSE(Mouse(kLeftDown, At(10, 10)));  // the same message again
    EXPECT_TRUE(Mouse(kLeftUp, At(10, 10)));
    EXPECT_TRUE(Mouse(kRightDown, At(0, 0)));
    EXPECT_TRUE(Mouse(kMiddleUp, At(0, 0)));
    EXPECT_TRUE(Mouse(kExtraDown, At(0, 0, kExtraForward)));
    EXPECT_FALSE(Mouse(kExtraDown, At(0, 0, kExtraForward)));
    // Back pressed while forward is held shares the message, not the button: it counts.
    EXPECT_TRUE(Mouse(kExtraDown, At(0, 0, kExtraBack)));
    EXPECT_TRUE(Mouse(kExtraUp, At(0, 0, kExtraBack)));
    // An extra-button id other than back or forward adds no row.
    EXPECT_FALSE(Mouse(kExtraDown, At(0, 0, 3)));  // no such extra button
    EXPECT_FALSE(Mouse(0x20A, At(0, 0)));          // the wheel is not a button
    // The click on the stop button is left out; a right click there is not the stop click.
    EXPECT_FALSE(Mouse(kLeftDown, At(520, 20)));
    EXPECT_FALSE(Mouse(kLeftUp, At(520, 20)));
    EXPECT_TRUE(Mouse(kRightDown, At(520, 20)));
    EXPECT_EQ(rows.Actions(),
              (std::vector<std::string>{"1:1:down", "1:1:up", "1:2:down", "1:4:up", "1:16:down",
                                        "1:8:down", "1:8:up", "1:2:down"}));
}

TEST_F(MacroRecorderTest, ANewRecordingDoesNotInheritTheLastPressOrClick) {
    Begin(TimingMode::kIgnoreTime);
    KeyAt(Millis(0), kScanA, true);  // still held when the recording stops
    Mouse(kLeftDown, At(520, 20));   // the stop click's press; its release never came
    // After End and Begin, the held A and the stop click's press that was never released are both
    // forgotten, so both are recorded again as new.
    recorder.End();
    rows = Rows{};
    Begin(TimingMode::kIgnoreTime);
    EXPECT_TRUE(KeyAt(Millis(0), kScanA, true));
    EXPECT_TRUE(Mouse(kLeftDown, At(10, 10)));
    EXPECT_EQ(rows.Actions(), (std::vector<std::string>{"10:4:down", "1:1:down"}));
}

TEST_F(MacroRecorderTest, Placements) {
    struct Case {
        Placement placement;
        std::vector<std::string> actions;
        int selected;
    };
    // Rows A-down, B-down, C-down with B selected; then the releases of C and B recorded.
    const Case cases[] = {
        {Placement::kAppend, {"10:4:down", "10:5:down", "10:6:down", "10:6:up", "10:5:up"}, 4},
        {Placement::kBefore, {"10:4:down", "10:6:up", "10:5:up", "10:5:down", "10:6:down"}, 3},
        {Placement::kAfter, {"10:4:down", "10:5:down", "10:6:up", "10:5:up", "10:6:down"}, 3},
        {Placement::kReplace, {"10:4:down", "10:5:down", "10:6:down"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.placement));
        rows = Rows{};
        rows.events = {MakeEvent(kTypeKey, 4, true, 11), MakeEvent(kTypeKey, 5, true, 22),
                       MakeEvent(kTypeKey, 6, true, 33)};
        rows.selected = 1;
        // Each case uses a fresh recorder, with B (row 1) selected.
        recorder = MacroRecorder{};
        Begin(TimingMode::kConstantTime, 40);
        EXPECT_TRUE(KeyAt(Millis(0), kScanC, false, c.placement));
        EXPECT_TRUE(KeyAt(Millis(0), kScanB, false, c.placement));
        EXPECT_EQ(rows.Actions(), c.actions);
        EXPECT_EQ(rows.selected, c.selected);
    }
    // Replace: the selected row took the last key (B, usage 5) with its own action and delay.
    EXPECT_EQ(rows.Delays(), (std::vector<int>{11, 22, 33}));
}

TEST_F(MacroRecorderTest, TheRowInFrontOfANewRowGetsItsDelayOnceThePanelHasRecorded) {
    rows.events = {MakeEvent(kTypeKey, 4, true, 11), MakeEvent(kTypeKey, 5, true, 22)};
    rows.selected = 1;
    Begin(TimingMode::kConstantTime, 40);
    // This is the panel's first recorded row, and it leaves row 1's delay of 22 alone. The second
    // row then sets 40 on the row in front of it.
    KeyAt(Millis(0), kScanC, true, Placement::kAfter);  // the panel's first recorded row
    KeyAt(Millis(0), kScanC, false, Placement::kAfter);
    EXPECT_EQ(rows.Delays(), (std::vector<int>{11, 22, 40, 40}));
    EXPECT_TRUE(recorder.HasRecorded());
    // Before row 0 there is no row in front.
    rows.selected = 0;
    KeyAt(Millis(0), kScanA, true, Placement::kBefore);
    // The row inserted before row 0 takes the constant 40 itself, and there is no earlier row to
    // update.
    EXPECT_EQ(rows.Delays(), (std::vector<int>{40, 11, 22, 40, 40}));
}

TEST_F(MacroRecorderTest, NothingIsAddedWithoutASelectionOrPastTheRowBound) {
    Begin(TimingMode::kIgnoreTime);
    rows.events = {MakeEvent(kTypeKey, 4, true, 0)};
    rows.selected = -1;
    // With no selection, Before, After and Replace all record nothing.
    for (const Placement p : {Placement::kBefore, Placement::kAfter, Placement::kReplace}) {
        EXPECT_FALSE(KeyAt(Millis(0), kScanB, true, p));
        EXPECT_FALSE(Mouse(kRightUp, At(0, 0), p));
    }
    EXPECT_EQ(rows.RowCount(), 1);

    // With the table full at kMaxRecordedRows, Append, Before and After are refused, and no delay
    // changes (row 9 keeps 7).
    rows.events.assign(kMaxRecordedRows, MakeEvent(kTypeKey, 4, true, 7));
    rows.selected = 10;
    for (const Placement p : {Placement::kAppend, Placement::kBefore, Placement::kAfter}) {
        EXPECT_FALSE(KeyAt(Millis(0), kScanC, false, p));
        EXPECT_FALSE(Mouse(kMiddleDown, At(0, 0), p));
    }
    EXPECT_EQ(rows.RowCount(), kMaxRecordedRows);
    EXPECT_EQ(rows.Delays()[9], 7);
    // Replacing adds no row, so the bound does not apply.
    EXPECT_TRUE(KeyAt(Millis(0), kScanC, true, Placement::kReplace));
    // Replace writes C's usage 6 into the selected row 10.
    EXPECT_EQ(EventButton(rows.events[10]), 6);
}

}  // namespace
}  // namespace calvorn::macro

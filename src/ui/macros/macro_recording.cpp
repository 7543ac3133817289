/*
 * Connects the input hook to a macro panel for as long as a recording lasts. Start ends any
 * running recording, completes the panel's row fill, starts the hook in the requested mode and
 * begins the panel's MacroRecorder. Stop undoes these steps and saves the macro. While a recording
 * runs, HandleHookMessage matches the registered hook messages and wraps the panel in PanelRows so
 * the recorder can read and change rows. After each change it arms a one-shot timer that scrolls
 * to the newest row. panel_ and page_ are set together; IsRecording depends on panel_ alone.
 */
#include "ui/macros/macro_recording.h"

#include <span>

#include "device/usb_device.h"
#include "dui/paint_manager.h"
#include "dui/window_host.h"
#include "ui/macros/macro_control_ui.h"

namespace calvorn::ui {
namespace {

constexpr std::string_view kStartButton = "macro_btn_starredio";
constexpr std::string_view kStopButton = "macro_btn_stopredio";

struct RecordCommand {
    std::string_view name;
    int timing;  // 0: recorded time, or constant time when "macro_check_time" is selected
    int hook_mode;
};

// Each timing value is cast straight to macro::TimingMode. A 0 is resolved when used, from the
// state of "macro_check_time".
constexpr RecordCommand kRecordCommands[] = {
    {"redio_previous_record_time", 0, macro::kModeRecordBefore},
    {"redio_previous_constant_time", 2, macro::kModeRecordBefore},
    {"redio_previous_ignore_time", 3, macro::kModeRecordBefore},
    {"redio_later_record_time", 0, macro::kModeRecordAfter},
    {"redio_later_constant_time", 2, macro::kModeRecordAfter},
    {"redio_later_ignore_time", 3, macro::kModeRecordAfter},
    {"macro_action_edit", 3, macro::kModeRecordReplace},
};

// The panel's action rows as the recorder sees them.
class PanelRows final : public macro::IRecordingRows {
public:
    explicit PanelRows(CMacroControlUI& panel) : panel_(panel) {}

    int RowCount() override { return panel_.ActionCount(); }
    int SelectedRow() override { return panel_.SelectedAction(); }
    // Each recorded event is inserted alone, as a one-element span. Any Placement other than
    // before or after appends.
    void InsertRow(const Json::Value& event, macro::Placement placement) override {
        const ActionPlacement where =
            placement == macro::Placement::kBefore  ? ActionPlacement::kBefore
            : placement == macro::Placement::kAfter ? ActionPlacement::kAfter
                                                    : ActionPlacement::kAppend;
        panel_.InsertActions(std::span<const Json::Value>(&event, 1), where);
    }
    void ReplaceSelectedInput(int type, int button) override {
        panel_.ReplaceActionInput(type, button);
    }
    void SetRowDelay(int row, int delay) override { panel_.SetActionDelay(row, delay); }
    // x and y are screen coordinates. The button's client rectangle is converted corner by corner,
    // with the right and bottom edges excluded. Example: a button at client (10,20)-(90,44), with
    // the client origin at screen (100,200), matches x 110..189 and y 220..243.
    bool IsOnStopButton(int x, int y) override {
        dui::Control* stop = panel_.FindSubControl(kStopButton);
        dui::PaintManager* manager = panel_.GetManager();
        if (stop == nullptr || manager == nullptr || manager->GetHost() == nullptr) {
            return false;
        }
        const dui::Rect rect = stop->GetPos();
        const dui::Point top_left = manager->GetHost()->ClientToScreen({rect.left, rect.top});
        const dui::Point bottom_right =
            manager->GetHost()->ClientToScreen({rect.right, rect.bottom});
        return x >= top_left.x && x < bottom_right.x && y >= top_left.y && y < bottom_right.y;
    }

private:
    CMacroControlUI& panel_;
};

}  // namespace

MacroRecording::MacroRecording(MacroRecordingHost host) : host_(std::move(host)) {}

MacroRecording::~MacroRecording() {
    // Removes the scroll timer, whose callback captures `this`, so it cannot run after
    // destruction.
    host_.loop->KillTimers(this);
}

void MacroRecording::OnRecorderClick(std::string_view name) {
    // Stop is accepted in any state, since it does nothing without a recording. Start is accepted
    // only when no recording runs.
    if (name == kStopButton) {
        Stop();
    } else if (name == kStartButton && !IsRecording()) {
        CMacroControlUI* panel =
            FindMacroPanel(host_.current_page ? host_.current_page() : nullptr);
        if (panel != nullptr) {
            Start(panel->CheckTimeSelected() ? macro::TimingMode::kConstantTime
                                             : macro::TimingMode::kRecordTime,
                  macro::kModeRecordAppend);
        }
    }
}

void MacroRecording::OnRecordCommand(std::string_view command) {
    CMacroControlUI* panel = FindMacroPanel(host_.current_page ? host_.current_page() : nullptr);
    if (panel == nullptr || IsRecording()) {
        return;
    }
    for (const RecordCommand& row : kRecordCommands) {
        if (row.name == command) {
            // Example: "redio_later_record_time" has timing 0, so it becomes 2 when the check box
            // is selected and 1 otherwise. The constant rows keep 2 and the ignore rows keep 3.
            const int timing = row.timing != 0 ? row.timing : panel->CheckTimeSelected() ? 2 : 1;
            Start(static_cast<macro::TimingMode>(timing), row.hook_mode);
            return;
        }
    }
}

bool MacroRecording::Start(macro::TimingMode timing, int hook_mode) {
    // Ends and saves a running recording before the hook is started again.
    Stop();
    device::CTalvexUSBDevice* page = host_.current_page ? host_.current_page() : nullptr;
    CMacroControlUI* panel = FindMacroPanel(page);
    if (panel == nullptr) {
        return false;
    }
    // The fill is completed so the recorder sees every row of the macro, not only the slices shown
    // so far.
    panel->FinishFilling();
    // Only constant timing reads the edit, which caps the value and writes it back. Otherwise the
    // panel's last constant delay is passed.
    const int constant_delay = timing == macro::TimingMode::kConstantTime
                                   ? panel->ReadConstantDelay()
                                   : panel->ConstantDelay();
    if (!host_.hook->StartHook(0, hook_mode, host_.window, true, true)) {
        return false;
    }
    // recorders_[panel] creates the panel's recorder on first use. last_ is one object shared by
    // every panel's recorder.
    recorders_[panel].Begin(timing, host_.loop->GetClock().Now(), constant_delay, last_);
    // Set only after the hook has started, so a failed start leaves IsRecording false.
    panel_ = panel;
    page_ = page;
    panel->SetRecording(true);
    if (host_.enable_panels) {
        host_.enable_panels(*page, false);
    }
    if (host_.notice) {
        host_.notice(host_.hook->Notice());
    }
    return true;
}

void MacroRecording::Stop() {
    if (panel_ == nullptr) {
        return;
    }
    // The hook first: what its source still held back is recorded before the end.
    host_.hook->StopHook();
    CMacroControlUI* panel = panel_;
    device::CTalvexUSBDevice* page = page_;
    if (panel == nullptr) {
        return;  // a message handled while stopping ended the recording already
    }
    // Cleared before the callbacks below, so a Stop entered again from them returns at once.
    panel_ = nullptr;
    page_ = nullptr;
    recorders_[panel].End();
    panel->SetRecording(false);
    if (host_.enable_panels) {
        host_.enable_panels(*page, true);
    }
    if (host_.notice) {
        host_.notice({});
    }
    // Whatever ended the recording, the recorded rows are kept.
    if (!panel->SaveMacro() && host_.notice) {
        host_.notice("macro_save_failed");
    }
}

bool MacroRecording::HandleHookMessage(platform::MessageId message, platform::WParam wparam,
                                       platform::LParam lparam) {
    const macro::HookMessages& messages = macro::RegisteredHookMessages();
    // The same index i selects the message slot and the Placement handed to the recorder.
    for (std::size_t i = 0; i < messages.key_record.size(); ++i) {
        const bool key = message == messages.key_record[i];
        if (!key && message != messages.mouse_record[i]) {
            continue;
        }
        // A message of a recording mode is consumed even when no recording runs or it carries no
        // record.
        if (panel_ == nullptr || lparam == 0) {
            return true;
        }
        const auto placement = static_cast<macro::Placement>(i);
        PanelRows rows(*panel_);
        macro::MacroRecorder& recorder = recorders_[panel_];
        const platform::Millis now = host_.loop->GetClock().Now();
        // lparam points to the hook's record structure, which is read in place.
        const bool changed =
            key ? recorder.RecordKey(
                      placement, wparam, *reinterpret_cast<const macro::KeyHookRecord*>(lparam),
                      macro::KeySeenAt(*reinterpret_cast<const macro::KeyHookRecord*>(lparam), now),
                      rows, last_)
                : recorder.RecordMouse(placement, wparam,
                                       *reinterpret_cast<const macro::MouseHookRecord*>(lparam),
                                       now, rows, last_);
        // Only a change re-arms the 50 ms scroll. The callback checks panel_ because the recording
        // may end before the timer fires.
        if (changed) {
            host_.loop->SetTimer(
                this, kTimerScrollToRecorded, platform::Millis(50),
                [this] {
                    if (panel_ != nullptr) {
                        panel_->EnsureSelectedVisible();
                    }
                },
                platform::UiLoop::TimerMode::kOnce);
        }
        return true;
    }
    // Any other message is left for the caller to handle.
    return false;
}

}  // namespace calvorn::ui

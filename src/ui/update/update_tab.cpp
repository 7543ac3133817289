/*
 * Runs the update tab. Start fills the list with one row per item in state 7, copies what the
 * query needs into a shared block and starts the update thread. The thread stores each row's
 * outcome under the block's mutex and posts kMsgRowAnswered with the row index to the tab's
 * message window; HandleMessage copies the outcome out under the lock and ShowRow applies it. Once
 * the thread ends without being stopped it posts kMsgCheckDone, and FinishCheck enables and ticks
 * the rows that need action. After the user confirms, OnUpdateProgress advances whichever row
 * RowBeingUpdated picks, and SetUpdateState drives the status text, the image and the ring timer.
 */
#include "ui/update/update_tab.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

#include "dui/button.h"
#include "dui/list.h"
#include "dui/paint_manager.h"
#include "dui/progress.h"
#include "dui/tab_layout.h"
#include "dui/ui_context.h"
#include "ui/update/update_info_list_item.h"
#include "update/update_config.h"

namespace calvorn::ui {
namespace {

// Messages from the update thread to the tab's message window.
constexpr platform::MessageId kMsgRowAnswered = platform::kMsgUser + 0x101;  // wParam: row
// Posted only when the thread ends without its stop event set.
constexpr platform::MessageId kMsgCheckDone = platform::kMsgUser + 0x102;

// While checking, the ring advances by kRingStep every 50 ms.
constexpr std::uint32_t kRingTimer = 1;
constexpr platform::Millis kRingPeriod{50};
constexpr int kRingStep = 4;

// The rows' states that matter here.
constexpr int kRowLess = 0;
// These numbers index the row's own state table.
constexpr int kRowNewer = 1;
constexpr int kRowNeeded = 2;
constexpr int kRowWaiting = 3;
constexpr int kRowDownloading = 4;
constexpr int kRowDownloaded = 5;
constexpr int kRowUpdating = 6;
constexpr int kRowCurrent = 7;
constexpr int kRowFailed = 8;

// UWM_UPDATE_PROGRESS's wParam.
constexpr platform::WParam kProgressFinished = 1;
// Both failure codes are handled the same way.
constexpr platform::WParam kProgressFailed = 2;
constexpr platform::WParam kProgressFailedToo = 3;
constexpr platform::WParam kProgressPercent = 4;

struct StateLook {
    std::string_view text;
    std::string_view mark;  // the status image's glyph
    dui::Color mark_color;
};
// Indexed by tab state 0 to 4; the checking look has no mark because the ring is shown in its
// place.
constexpr StateLook kLooks[] = {
    {"GetUpdateInfoText", "", 0xFF2EC5FF}, {"HaveUpdateInfoText", "↑", 0xFF2EC5FF},
    {"NoUpdateInfoText", "!", 0xFFFFB547}, {"ISUpdateINGText", "↻", 0xFF2EC5FF},
    {"UpdateIsLastText", "✓", 0xFF3DD68C},
};

// States in which a row is still being handled, so the window must stay open.
bool IsBusy(int state) {
    return state == kRowLess || state == kRowWaiting || state == kRowDownloading ||
           state == kRowDownloaded || state == kRowUpdating;
}

}  // namespace

// Shared by the tab and the thread. items, api_base and today are set before the thread starts and
// are only read afterwards; outcomes holds one slot per item, empty until that item is answered.
struct CUpdateTab::Shared {
    std::vector<update::UpdateItem> items;
    std::string api_base;
    std::function<std::string()> today;
    std::mutex mutex;
    std::vector<std::optional<update::UpdateRowOutcome>> outcomes;  // guarded by mutex
};

CUpdateTab::CUpdateTab(dui::PaintManager& window, platform::ThreadSlot& slot,
                       UpdateTabOptions options)
    : window_(window), slot_(slot), options_(std::move(options)) {
    handle_ = window_.Loop().CreateWindow(this);
}

CUpdateTab::~CUpdateTab() {
    window_.Loop().KillTimers(this);
    window_.Loop().DestroyWindow(handle_);
}

dui::List* CUpdateTab::List() const {
    return dynamic_cast<dui::List*>(window_.FindControl("update_info_list"));
}

std::vector<CUpdateInfoListItemUI*> CUpdateTab::Rows() const {
    std::vector<CUpdateInfoListItemUI*> rows;
    if (dui::List* list = List()) {
        for (int i = 0; i < list->GetCount(); ++i) {
            if (auto* row = dynamic_cast<CUpdateInfoListItemUI*>(list->GetItemAt(i))) {
                rows.push_back(row);
            }
        }
    }
    return rows;
}

void CUpdateTab::Start(std::vector<update::UpdateItem> items) {
    const auto today = [this] {
        return options_.today ? options_.today()
                              : update::FormatCheckDate(std::chrono::system_clock::now());
    };
    // A stored date is kept as it is; today's date is written only when none is stored.
    if (std::optional<std::string> stored = update::ReadCheckDate()) {
        check_date_ = *stored;
    } else {
        check_date_ = today();
        update::WriteCheckDate(check_date_);
    }

    // Reset so that CheckFinished stays false while a query runs.
    finished_ = false;
    items_ = std::move(items);
    SetUpdateState(update::kWindowChecking);
    if (dui::List* list = List()) {
        list->RemoveAll();
        for (const update::UpdateItem& item : items_) {
            std::unique_ptr<CUpdateInfoListItemUI> row = CUpdateInfoListItemUI::Create(window_);
            // When a row cannot be built, listing stops, leaving fewer rows than items; ShowRow
            // then ignores answers for the missing rows.
            if (!row) {
                break;
            }
            row->SetItemName(item.Name());
            row->SetOldRev(item.LocalVersionText());
            row->SetState(kRowCurrent);
            list->Add(std::move(row));
        }
    }

    // Each Start makes a new block, while a thread from an earlier Start keeps the block it
    // captured.
    shared_ = std::make_shared<Shared>();
    shared_->items = items_;
    shared_->api_base = options_.api_base;
    // With no API base given, the configured HTTP setup and server base are used.
    if (shared_->api_base.empty()) {
        update::ConfigureUpdateHttp();
        shared_->api_base = update::UpdateServerBase();
    }
    shared_->outcomes.resize(items_.size());
    if (options_.today) {
        shared_->today = options_.today;
    } else {
        shared_->today = [] { return update::FormatCheckDate(std::chrono::system_clock::now()); };
    }

    // The thread holds the shared block, the loop (which outlives every thread) and the
    // message window's number: nothing that the tab's destruction could pull away.
    std::shared_ptr<Shared> shared = shared_;
    platform::UiLoop* loop = &window_.Loop();
    const platform::WindowHandle handle = handle_;
    // When the slot does not start the thread, FinishCheck runs at once with no outcomes, and the
    // rows stay in state 7.
    const bool started = slot_.Start([shared, loop, handle](platform::ManualResetEvent& stop) {
        update::UpdateCheckOptions options;
        options.api_base = shared->api_base;
        options.cancel = &stop;
        options.today = shared->today;
        // The outcome is stored before the message is posted, so the UI thread finds it when the
        // message arrives.
        options.on_row = [&](std::size_t index, const update::UpdateRowOutcome& row) {
            {
                std::lock_guard lock(shared->mutex);
                shared->outcomes[index] = row;
            }
            loop->PostMessage(handle, kMsgRowAnswered, index, 0);
        };
        update::RunUpdateCheck(shared->items, options);
        // A stopped check posts nothing, so FinishCheck does not run after Stop.
        if (!stop.IsSet()) {
            loop->PostMessage(handle, kMsgCheckDone, 0, 0);
        }
    });
    if (!started) {
        FinishCheck();
    }
}

platform::LResult CUpdateTab::HandleMessage(platform::WindowHandle, platform::MessageId message,
                                            platform::WParam wparam, platform::LParam) {
    if (message == kMsgRowAnswered && shared_) {
        std::optional<update::UpdateRowOutcome> outcome;
        {
            std::lock_guard lock(shared_->mutex);
            // An index outside the outcome slots, or a slot still empty, is ignored.
            if (wparam < shared_->outcomes.size()) {
                outcome = shared_->outcomes[wparam];
            }
        }
        if (outcome) {
            ShowRow(wparam, *outcome);
        }
    } else if (message == kMsgCheckDone) {
        FinishCheck();
    }
    return 0;
}

void CUpdateTab::ShowRow(std::size_t index, const update::UpdateRowOutcome& outcome) {
    const std::vector<CUpdateInfoListItemUI*> rows = Rows();
    if (index >= rows.size()) {
        return;
    }
    CUpdateInfoListItemUI* row = rows[index];
    row->SetItemName(outcome.name);
    row->SetOldRev(outcome.old_rev);
    row->SetUpdateRev(outcome.update_rev);
    row->SetState(outcome.state);
}

// Rows in state 7 or 0 get a disabled tick box, and every other row is enabled and ticked. For
// example, rows in states 1, 7 and 8 leave the first and third ticked and give tab state 1. With
// nothing ticked, the tab state comes from the outcomes that arrived, through FinalWindowState.
void CUpdateTab::FinishCheck() {
    finished_ = true;
    bool ticked = false;
    for (CUpdateInfoListItemUI* row : Rows()) {
        if (row->State() == kRowCurrent || row->State() == kRowLess) {
            row->SetTickEnabled(false);
        } else {
            row->SetTickEnabled(true);
            row->SetTicked(true);
            ticked = true;
        }
    }
    UpdateConfirmButton();
    if (ticked) {
        SetUpdateState(update::kWindowHaveUpdate);
        return;
    }
    std::vector<update::UpdateRowOutcome> outcomes;
    if (shared_) {
        std::lock_guard lock(shared_->mutex);
        for (const auto& outcome : shared_->outcomes) {
            if (outcome) {
                outcomes.push_back(*outcome);
            }
        }
    }
    SetUpdateState(update::FinalWindowState(outcomes));
}

void CUpdateTab::SetUpdateState(int state) {
    update_state_ = state;
    // An out-of-range state takes the nearest look, so -1 shows look 0 and 7 shows look 4.
    const StateLook& look = kLooks[std::clamp(state, 0, 4)];
    if (dui::Control* text = window_.FindControl("Update_Status_text")) {
        // The language text is resolved only once here, which is why OnLanguageChanged calls this
        // again.
        if (state == update::kWindowIsLatest) {
            // The resolved text followed by the date, shown as literal text.
            text->SetResourceText(false);
            text->SetText(window_.Context().Language().Resolve(look.text) + check_date_);
        } else {
            text->SetResourceText(true);
            text->SetText(look.text);
        }
    }
    const bool checking = state == update::kWindowChecking;
    if (dui::Control* ring = window_.FindControl("update_status_ring")) {
        ring->SetVisible(checking);
    }
    if (dui::Control* image = window_.FindControl("update_status_image")) {
        image->SetVisible(!checking);
        image->SetText(look.mark);
        image->SetTextColor(look.mark_color);
    }
    // The ring timer runs only in the checking state and is killed in every other state.
    if (checking) {
        window_.Loop().SetTimer(this, kRingTimer, kRingPeriod, [this] { SpinRing(); });
    } else {
        window_.Loop().KillTimer(this, kRingTimer);
    }
    // This also fires when OnLanguageChanged sets state 4 again.
    if (state == update::kWindowIsLatest && options_.on_is_latest) {
        options_.on_is_latest();
    }
}

void CUpdateTab::SpinRing() {
    if (auto* ring = dynamic_cast<dui::Progress*>(window_.FindControl("update_status_ring"))) {
        // The value wraps past the maximum: with a maximum of 100, 98 becomes 102 % 101 = 1.
        ring->SetValue((ring->GetValue() + kRingStep) % (ring->GetMaxValue() + 1));
        ring->Invalidate();
    }
}

void CUpdateTab::UpdateConfirmButton() {
    const std::vector<CUpdateInfoListItemUI*> rows = Rows();
    // The confirm button is shown and enabled only while at least one row is ticked.
    const bool any = std::any_of(rows.begin(), rows.end(),
                                 [](const CUpdateInfoListItemUI* row) { return row->IsTicked(); });
    if (dui::Control* button = window_.FindControl("update_fw_and_ap")) {
        button->SetEnabled(any);
        button->SetVisible(any);
    }
}

bool CUpdateTab::HandleNotify(const dui::Notify& notify) {
    if (notify.sender == nullptr) {
        return false;
    }
    const std::string& name = notify.sender->GetName();
    // Every tick box notification is claimed, but only selectchanged recounts the ticks.
    if (name == "check_name_select") {
        if (notify.type == "selectchanged") {
            UpdateConfirmButton();
        }
        return true;
    }
    if (notify.type != "click") {
        return false;
    }
    auto* pages = dynamic_cast<dui::TabLayout*>(window_.FindControl("get_update_tab_layout"));
    // Opens page 1 of the tab layout; update_OK_btn returns to page 0.
    if (name == "update_fw_and_ap") {
        if (pages != nullptr) {
            pages->SelectItem(1);
        }
        return true;
    }
    if (name == "update_OK_btn") {
        bool confirmed = false;
        for (CUpdateInfoListItemUI* row : Rows()) {
            // Only rows in state 1 or 2 take part: a ticked row moves to state 3 and an unticked
            // row is locked. Failed rows in state 8 are left as they are.
            if (row->State() != kRowNewer && row->State() != kRowNeeded) {
                continue;
            }
            if (row->IsTicked()) {
                row->SetState(kRowWaiting);
                confirmed = true;
            } else {
                row->SetTickEnabled(false);
            }
        }
        if (dui::Control* button = window_.FindControl("update_fw_and_ap")) {
            button->SetEnabled(false);
        }
        // Tab state 3 is set only when at least one row was confirmed.
        if (confirmed) {
            SetUpdateState(update::kWindowUpdating);
        }
        if (pages != nullptr) {
            pages->SelectItem(0);
        }
        return true;
    }
    return false;
}

CUpdateInfoListItemUI* CUpdateTab::RowBeingUpdated() const {
    // The updater reports on one row at a time: the one it is working on, else the first
    // that waits for it.
    const std::vector<CUpdateInfoListItemUI*> rows = Rows();
    // Rows are chosen by state in the order 6, 5, 4, 3, and within a state the first row in list
    // order wins.
    for (const int state : {kRowUpdating, kRowDownloaded, kRowDownloading, kRowWaiting}) {
        for (CUpdateInfoListItemUI* row : rows) {
            if (row->State() == state) {
                return row;
            }
        }
    }
    return nullptr;
}

void CUpdateTab::OnUpdateProgress(platform::WParam wparam, platform::LParam lparam) {
    CUpdateInfoListItemUI* row = RowBeingUpdated();
    if (row == nullptr) {
        return;
    }
    // The percentage is clamped, so 150 shows as 100%, and the row moves to state 6.
    if (wparam == kProgressPercent) {
        row->SetState(kRowUpdating);
        row->SetProgress(static_cast<int>(std::clamp<platform::LParam>(lparam, 0, 100)));
    } else if (wparam == kProgressFailed || wparam == kProgressFailedToo) {
        row->SetState(kRowFailed);
    } else if (wparam == kProgressFinished) {
        // The offered version becomes the installed one, and the offered label is cleared and
        // hidden.
        row->SetOldRev(row->UpdateRev());
        row->SetUpdateRev("");
        row->SetState(kRowCurrent);
        row->SetTicked(false);
        const std::vector<CUpdateInfoListItemUI*> rows = Rows();
        const bool more = std::any_of(rows.begin(), rows.end(), [](CUpdateInfoListItemUI* r) {
            return r->IsTicked() && r->State() != kRowCurrent;
        });
        // Other ticked rows that are not yet current still wait for their own progress messages.
        if (more) {
            return;
        }
        bool left = false;
        // Rows not yet current get their tick box back, and the tab shows state 1 while any such
        // row remains, otherwise state 4.
        for (CUpdateInfoListItemUI* other : rows) {
            if (other->State() != kRowCurrent) {
                other->SetTickEnabled(true);
                left = true;
            }
        }
        SetUpdateState(left ? update::kWindowHaveUpdate : update::kWindowIsLatest);
    }
}

bool CUpdateTab::CanClose() const {
    const std::vector<CUpdateInfoListItemUI*> rows = Rows();
    return std::none_of(rows.begin(), rows.end(),
                        [](const CUpdateInfoListItemUI* row) { return IsBusy(row->State()); });
}

void CUpdateTab::OnLanguageChanged() {
    // Only state 4 holds resolved language text plus the date, so only that state needs
    // rebuilding.
    if (update_state_ == update::kWindowIsLatest) {
        SetUpdateState(update::kWindowIsLatest);
    }
}

void CUpdateTab::Stop() {
    window_.Loop().KillTimer(this, kRingTimer);
    // Waits for the update thread for up to kUpdateStopTimeout.
    slot_.Stop(kUpdateStopTimeout);
}

}  // namespace calvorn::ui

#pragma once

// `CUpdateTab`: the settings window's update tab ("XML\CustomControlXML\UpdateTab.xml").
// Each time the window opens it lists the items with a known version, asks the update
// service about each on the update thread (the window's thread slot 0) and shows the answers
// row by row; the user ticks items and confirms, and the rows then wait for the external
// updater, whose progress arrives as UWM_UPDATE_PROGRESS.
//
// Tab states (`updateState`, "Update_Status_text"): 0 checking (the ring turns), 1 an update
// is available, 2 no information (every item failed), 3 updating, 4 up to date (with the
// date of the last check).
//
// The update thread never touches the window: it hands each row's outcome to the UI thread
// through the tab's own message window, so the tab may be destroyed while a query is still
// under way.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dui/event.h"
#include "platform/thread_slot.h"
#include "platform/ui_loop.h"
#include "update/update_check.h"
#include "update/update_items.h"

namespace calvorn::dui {
class PaintManager;
class List;
}  // namespace calvorn::dui

namespace calvorn::ui {

class CUpdateInfoListItemUI;

inline constexpr std::string_view kUpdateTabLayout = "XML\\CustomControlXML\\UpdateTab.xml";
// How long closing waits for the update thread.
inline constexpr platform::Millis kUpdateStopTimeout{500};

struct UpdateTabOptions {
    // The service's API base; empty: the configured one (update/update_config.h).
    std::string api_base;
    // Today's date as the check date file stores it; empty: the local date.
    std::function<std::string()> today;
    // Called when the tab shows state 4; the settings window clears the main window's update
    // mark then (message 3094).
    std::function<void()> on_is_latest;
};

class CUpdateTab final : public platform::MessageHandler {
public:
    // `window` holds the tab's controls and `slot` is the settings window's update thread
    // slot; both must outlive the tab.
    CUpdateTab(dui::PaintManager& window, platform::ThreadSlot& slot,
               UpdateTabOptions options = {});
    ~CUpdateTab() override;
    CUpdateTab(const CUpdateTab&) = delete;
    CUpdateTab& operator=(const CUpdateTab&) = delete;

    // The window's "windowinit": keeps the stored check date (writing today's when there is
    // none), lists `items` in state 7 and starts the update thread.
    void Start(std::vector<update::UpdateItem> items);

    // "check_name_select", "update_fw_and_ap" and "update_OK_btn". True when the notification
    // was the tab's.
    bool HandleNotify(const dui::Notify& notify);

    // UWM_UPDATE_PROGRESS for the row being updated: wParam 1 finished, 2 and 3 failed, 4 with
    // lParam the progress in percent.
    void OnUpdateProgress(platform::WParam wparam, platform::LParam lparam);

    // Whether the window may close: not while a row is busy (state 0, 3, 4, 5 or 6).
    bool CanClose() const;

    // The language changed: state 4's text is rebuilt in the new language.
    void OnLanguageChanged();

    // Stops the update thread (waiting up to 500 ms). Closing the window calls it.
    void Stop();

    int UpdateState() const { return update_state_; }
    const std::string& CheckDate() const { return check_date_; }
    // Whether every answer has arrived.
    bool CheckFinished() const { return finished_; }
    std::vector<CUpdateInfoListItemUI*> Rows() const;

    platform::LResult HandleMessage(platform::WindowHandle window, platform::MessageId message,
                                    platform::WParam wparam, platform::LParam lparam) override;

private:
    struct Shared;

    void SetUpdateState(int state);
    void ShowRow(std::size_t index, const update::UpdateRowOutcome& outcome);
    void FinishCheck();
    void UpdateConfirmButton();
    CUpdateInfoListItemUI* RowBeingUpdated() const;
    void SpinRing();
    dui::List* List() const;

    dui::PaintManager& window_;
    platform::ThreadSlot& slot_;
    UpdateTabOptions options_;
    platform::WindowHandle handle_ = 0;
    std::shared_ptr<Shared> shared_;
    std::vector<update::UpdateItem> items_;
    int update_state_ = -1;
    std::string check_date_;
    bool finished_ = false;
};

}  // namespace calvorn::ui

/*
 * Drives the update tab inside a fake window host. The fixture builds the tab's layout from the
 * skin, and each test starts a check against either a test HTTP server or an address where nothing
 * answers. The UI loop is pumped until the check finishes, and the tests then inspect rows and
 * named controls. Clicks and tick changes are sent to HandleNotify as notifications built by hand,
 * and the updater's reports are fed straight into OnUpdateProgress. Row states are plain integers;
 * the first test's table pairs each one with its status text, marks, tick box and colour.
 */
#include "ui/update/update_tab.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dui/builder.h"
#include "dui/check_box.h"
#include "dui/fake_window_host.h"
#include "dui/paint_manager.h"
#include "dui/tab_layout.h"
#include "dui/ui_context.h"
#include "net/http_test_server.h"
#include "platform/test_support.h"
#include "platform/ui_loop.h"
#include "ui/controls/custom_controls.h"
#include "ui/update/update_info_list_item.h"
#include "update/update_check.h"

namespace calvorn::ui {
namespace {

using net::testing::TestHttpServer;
using platform::testing::PumpUntil;
using platform::testing::ScopedEnv;
using platform::testing::TempFolder;

class UpdateTabTest : public ::testing::Test {
protected:
    // The member order guarantees that context is built before manager, which takes it. The
    // resource index and the custom control factories are set up before Build, so the layout can
    // be built from them; the window size of 590 by 380 is applied to the finished root.
    UpdateTabTest()
        : context(loop, std::filesystem::path(CALVORN_SOURCE_DIR) / "skin"), manager(context) {
        context.Resources().LoadIndex("res.xml");
        RegisterCustomControls(context.Factory());
        manager.SetHost(&host);
        manager.SetRoot(dui::Builder(manager).Build(kUpdateTabLayout));
        manager.SetWindowSize({590, 380});
    }

    // Opens the tab against `api_base` over one keyboard at 0x0103 and the program at 10.
    void Open(const std::string& api_base) {
        UpdateTabOptions options;
        options.api_base = api_base;
        // A fixed today keeps the date in the status text and the stored check date predictable,
        // for example "UpdateIsLastText2024-3-5".
        options.today = [] { return std::string("2024-3-5"); };
        // Counts is-latest notices, so tests can check that one arrives per check and another on a
        // language change.
        options.on_is_latest = [this] { ++latest_notices; };
        tab = std::make_unique<CUpdateTab>(manager, slot, options);
        // BuildUpdateItems gives one row per nonzero firmware version plus the AP row, so two rows
        // here.
        tab->Start(update::BuildUpdateItems(std::vector<std::uint32_t>{0x0103}, 10));
        // The check's results reach the tab through the loop, so the loop is pumped until
        // CheckFinished turns true; the assertion fails if PumpUntil gives up first.
        ASSERT_TRUE(PumpUntil(loop, [this] { return tab->CheckFinished(); }));
    }

    CUpdateInfoListItemUI& Row(std::size_t index) { return *tab->Rows().at(index); }
    // A missing control counts as hidden, so this is also safe for names that may not exist.
    bool Shown(std::string_view name) {
        const dui::Control* control = manager.FindControl(name);
        return control != nullptr && control->IsVisible();
    }
    // The named control must exist; the result of FindControl is used without a check.
    std::string Text(std::string_view name) { return manager.FindControl(name)->GetText(); }
    // The control becomes the notification's sender, HandleNotify must claim the click, and the
    // control name is added to the failure message.
    void Click(std::string_view name) {
        dui::Notify notify;
        notify.type = "click";
        notify.sender = manager.FindControl(name);
        EXPECT_TRUE(tab->HandleNotify(notify)) << name;
    }
    // The box is changed first and the change reported afterwards, so the tab sees the new tick
    // when it handles selectchanged.
    void Tick(CUpdateInfoListItemUI& row, bool ticked) {
        row.TickBox()->SetCheck(ticked, false);
        dui::Notify notify;
        notify.type = "selectchanged";
        notify.sender = row.TickBox();
        EXPECT_TRUE(tab->HandleNotify(notify));
    }
    // Page 0 is the row list and page 1 the confirmation that appears after update_fw_and_ap is
    // clicked.
    int Page() {
        return dynamic_cast<dui::TabLayout*>(manager.FindControl("get_update_tab_layout"))
            ->GetCurSel();
    }

    TempFolder data;
    // Points the data home at a fresh temporary folder, so the check date the tab reads and writes
    // starts out empty in every test.
    ScopedEnv data_home{"CALVORN_DATA_HOME", data.path().string()};
    // Keeps proxy settings in the environment from routing requests meant for the local test
    // server.
    net::testing::NoProxyEnvironment no_proxy;
    platform::UiLoop loop;
    dui::UiContext context;
    dui::PaintManager manager;
    dui::testing::FakeWindowHost host;
    platform::ThreadSlot slot{platform::StopTexts::kShutdown};
    // Declared last, so it is destroyed before the slot, manager, context and loop it was built
    // with.
    std::unique_ptr<CUpdateTab> tab;
    int latest_notices = 0;
};

TEST_F(UpdateTabTest, RowStatesShowTheirTextMarksAndTickBox) {
    struct Case {
        int state;
        const char* text;
        bool progress;
        bool ok;
        bool tick;
        dui::Color color;
    };
    // Columns are state, status text, progress mark shown, ok mark shown, tick enabled and tick
    // text colour. Ticking is allowed only in states 1, 2 and 8. States 4 and 6 show progress,
    // only 5 shows the ok mark, and 0 and 7 share one tick colour.
    const Case cases[] = {
        {0, "LessUpdateText", false, false, false, 0xFFFFFFFF},
        {1, "NeedUpdateText", false, false, true, 0xFF0099FF},
        {2, "NeedUpdateText", false, false, true, 0xFF0099FF},
        {3, "DownloadWaitText", false, false, false, 0xFF0099FF},
        {4, "DownloadIngText", true, false, false, 0xFF0099FF},
        {5, "DownloadOkText", false, true, false, 0xFF0099FF},
        {6, "UpdateIngText", true, false, false, 0xFF0099FF},
        {7, "UpdateOkText", false, false, false, 0xFFFFFFFF},
        {8, "UpdateFailText", false, false, true, 0xFF0099FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // A fresh row for each case, so no state carries over between cases.
        std::unique_ptr<CUpdateInfoListItemUI> row = CUpdateInfoListItemUI::Create(manager);
        ASSERT_NE(row, nullptr);
        row->SetState(c.state);
        auto find = [&](std::string_view name) {
            return dui::PaintManager::FindSubControlByName(row.get(), name);
        };
        EXPECT_EQ(find("update_status_text")->GetText(), c.text);
        EXPECT_EQ(find("update_status_ing")->IsVisible(), c.progress);
        EXPECT_EQ(find("update_status_ok")->IsVisible(), c.ok);
        EXPECT_EQ(row->IsTickEnabled(), c.tick);
        EXPECT_EQ(row->TickBox()->GetTextColor(), c.color);
        // Setting the state the row already has changes nothing.
        row->SetTickEnabled(!c.tick);
        row->SetState(c.state);
        EXPECT_EQ(row->IsTickEnabled(), !c.tick);
    }
    std::unique_ptr<CUpdateInfoListItemUI> row = CUpdateInfoListItemUI::Create(manager);
    // A non-empty revision shows the updateRev label and an empty one hides it.
    row->SetUpdateRev("V104");
    EXPECT_TRUE(dui::PaintManager::FindSubControlByName(row.get(), "updateRev")->IsVisible());
    row->SetUpdateRev("");
    EXPECT_FALSE(dui::PaintManager::FindSubControlByName(row.get(), "updateRev")->IsVisible());
    // Progress is shown as a whole percentage, so 42 becomes "42%".
    row->SetProgress(42);
    EXPECT_EQ(
        dui::PaintManager::FindSubControlByName(row.get(), "update_progress_value")->GetText(),
        "42%");
}

TEST_F(UpdateTabTest, WithoutAServerEveryRowStaysCurrentAndTheTabSaysNoInformation) {
    // Nothing answers at this address, so every query fails.
    Open("http://127.0.0.1:1/api/");
    EXPECT_EQ(tab->UpdateState(), update::kWindowNoInfo);
    EXPECT_EQ(Text("Update_Status_text"), "NoUpdateInfoText");
    EXPECT_FALSE(Shown("update_status_ring"));
    ASSERT_EQ(tab->Rows().size(), 2U);
    for (CUpdateInfoListItemUI* row : tab->Rows()) {
        // State 7 is also the state a finished update ends in, with ticking turned off.
        EXPECT_EQ(row->State(), 7);
        EXPECT_FALSE(row->IsTickEnabled());
        EXPECT_EQ(row->UpdateRev(), "");
    }
    // The firmware's 0x0103 is shown as hex digits, V0103, while the program's 10 is shown in
    // decimal, V10.
    EXPECT_EQ(Row(0).OldRev(), "V0103");
    EXPECT_EQ(Row(1).ItemName(), "AP");
    EXPECT_EQ(Row(1).OldRev(), "V10");
    EXPECT_FALSE(Shown("update_fw_and_ap"));
    EXPECT_TRUE(tab->CanClose());
    // A check that got no answers still stores today's date.
    EXPECT_EQ(update::ReadCheckDate(), "2024-3-5");
}

TEST_F(UpdateTabTest, AnOfferedUpdateIsTickedConfirmedAndFollowedToTheEnd) {
    TestHttpServer server;
    ASSERT_TRUE(server.Started());
    Json::Value script;
    // Every key gets the AP body unless the key has its own entry in by_key. The keyboard is
    // offered 104, which in hex is above its 0x0103, while the AP's 10 equals the local 10.
    script["body"] = R"({"version":"10","name":"AP"})";
    script["by_key"]["TV_1_KBC-0901-A_KB_1"] = R"({"version":"104","name":"Keyboard firmware"})";
    server.SetScript(script);
    Open(server.Origin() + "/api/");

    EXPECT_EQ(tab->UpdateState(), update::kWindowHaveUpdate);
    EXPECT_EQ(Text("Update_Status_text"), "HaveUpdateInfoText");
    EXPECT_EQ(Row(0).ItemName(), "Keyboard firmware");
    // A row offered an update starts in state 1 and is ticked.
    EXPECT_EQ(Row(0).State(), 1);
    EXPECT_EQ(Row(0).UpdateRev(), "V104");
    EXPECT_TRUE(Row(0).IsTicked());
    EXPECT_EQ(Row(1).State(), 7);
    EXPECT_FALSE(Row(1).IsTickEnabled());
    // The confirm button is shown while a row is ticked.
    EXPECT_TRUE(Shown("update_fw_and_ap"));

    // The confirm button follows the ticks.
    Tick(Row(0), false);
    EXPECT_FALSE(Shown("update_fw_and_ap"));
    Tick(Row(0), true);
    EXPECT_TRUE(Shown("update_fw_and_ap"));

    Click("update_fw_and_ap");
    EXPECT_EQ(Page(), 1);
    // Confirming returns to the list, moves ticked rows to state 3 (waiting), disables the confirm
    // button and refuses closing while the update runs.
    Click("update_OK_btn");
    EXPECT_EQ(Page(), 0);
    EXPECT_EQ(Row(0).State(), 3);
    EXPECT_FALSE(manager.FindControl("update_fw_and_ap")->IsEnabled());
    EXPECT_EQ(tab->UpdateState(), update::kWindowUpdating);
    EXPECT_FALSE(tab->CanClose());

    // The updater's reports: progress, then done.
    tab->OnUpdateProgress(4, 55);
    EXPECT_EQ(Row(0).State(), 6);
    EXPECT_TRUE(dui::PaintManager::FindSubControlByName(&Row(0), "update_status_ing")->IsVisible());
    EXPECT_FALSE(tab->CanClose());
    // A report with 1 finishes the row. Its offered revision becomes OldRev and its tick clears.
    // With nothing left to update, the tab turns to is-latest, appends today's date to the text
    // and sends one notice.
    tab->OnUpdateProgress(1, 0);
    EXPECT_EQ(Row(0).State(), 7);
    EXPECT_EQ(Row(0).OldRev(), "V104");
    EXPECT_EQ(Row(0).UpdateRev(), "");
    EXPECT_FALSE(Row(0).IsTicked());
    EXPECT_EQ(tab->UpdateState(), update::kWindowIsLatest);
    EXPECT_EQ(Text("Update_Status_text"), "UpdateIsLastText2024-3-5");
    EXPECT_EQ(latest_notices, 1);
    EXPECT_TRUE(tab->CanClose());
}

TEST_F(UpdateTabTest, AFailedUpdateLeavesTheRowToTryAgain) {
    TestHttpServer server;
    ASSERT_TRUE(server.Started());
    // One answer for every key: 999 is above both 0x0103 and 10, so both rows are offered and
    // ticked.
    server.Answer(200, R"({"version":"999","name":"Newer"})");
    Open(server.Origin() + "/api/");
    ASSERT_EQ(tab->UpdateState(), update::kWindowHaveUpdate);
    // Confirming straight away queues both ticked rows for the updater.
    Click("update_OK_btn");
    // A report with 3 fails row 0, leaving it in state 8 with its tick enabled.
    tab->OnUpdateProgress(3, 0);
    EXPECT_EQ(Row(0).State(), 8);
    EXPECT_TRUE(Row(0).IsTickEnabled());
    // The next report concerns the next row that waits for the updater.
    tab->OnUpdateProgress(2, 0);
    EXPECT_EQ(Row(1).State(), 8);
    tab->OnUpdateProgress(1, 0);  // no row is waiting: nothing changes
    EXPECT_EQ(Row(0).State(), 8);
    // With no row waiting for the updater, closing is allowed again.
    EXPECT_TRUE(tab->CanClose());
}

TEST_F(UpdateTabTest, EverythingCurrentShowsTheStoredCheckDate) {
    // Seeds a stored date, so the date the tab shows can be told apart from the one the check
    // writes.
    ASSERT_TRUE(update::WriteCheckDate("2023-12-31"));
    TestHttpServer server;
    ASSERT_TRUE(server.Started());
    // Version 0 is not above 0x0103 or 10, so every row is current.
    server.Answer(200, R"({"version":"0","name":"Same"})");
    Open(server.Origin() + "/api/");
    EXPECT_EQ(tab->UpdateState(), update::kWindowIsLatest);
    // The date kept at opening; the check itself has written today's since.
    EXPECT_EQ(tab->CheckDate(), "2023-12-31");
    EXPECT_EQ(Text("Update_Status_text"), "UpdateIsLastText2023-12-31");
    EXPECT_EQ(update::ReadCheckDate(), "2024-3-5");
    EXPECT_EQ(latest_notices, 1);
    // A language change sends the is-latest notice again.
    tab->OnLanguageChanged();
    EXPECT_EQ(latest_notices, 2);
}

TEST_F(UpdateTabTest, ClosingStopsAQueryThatHasNoAnswerYet) {
    TestHttpServer server;
    ASSERT_TRUE(server.Started());
    Json::Value script;
    // With silent set, the server takes the request and gives no answer, so the query is still
    // open when the tab stops.
    script["silent"] = true;
    server.SetScript(script);
    UpdateTabOptions options;
    options.api_base = server.Origin() + "/api/";
    tab = std::make_unique<CUpdateTab>(manager, slot, options);
    tab->Start(update::BuildUpdateItems(std::vector<std::uint32_t>{0x0103}, 10));
    // Start returns while the check runs, with the checking ring shown.
    EXPECT_EQ(tab->UpdateState(), update::kWindowChecking);
    EXPECT_TRUE(Shown("update_status_ring"));
    // Waits on the server without pumping the UI loop, so the tab is still checking when Stop is
    // called.
    ASSERT_TRUE(platform::testing::WaitUntil([&] { return !server.Requests().empty(); }));
    tab->Stop();
    tab.reset();
    // Draining the loop after the reset lets pending work finish. Afterwards the slot must hold no
    // thread, and the server must have seen exactly one request.
    loop.RunUntilIdle();
    EXPECT_FALSE(slot.HasThread());
    EXPECT_EQ(server.Requests().size(), 1U);
}

}  // namespace
}  // namespace calvorn::ui

// The update tab inside the real settings window, opened from the main window against a local
// update service, with the updater's progress forwarded by the main window.

#include "shell/settings_update_tab.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dui/button.h"
#include "dui/fake_window_host.h"
#include "hid/virtual_hid_backend.h"
#include "net/http_test_server.h"
#include "platform/settings_store.h"
#include "platform/test_support.h"
#include "shell/main_wnd.h"
#include "shell/shell_test_doubles.h"
#include "ui/controls/custom_controls.h"
#include "ui/device_option_ui.h"
#include "ui/update/update_info_list_item.h"
#include "update/update_check.h"
#include "update/update_items.h"

namespace calvorn::shell {
namespace {

using net::testing::TestHttpServer;
using platform::testing::PumpUntil;
using platform::testing::ScopedEnv;
using platform::testing::TempFolder;

// Plays the user: runs `during` while the window is "on screen".
class ScriptedRunner final : public IModalRunner {
public:
    // Stands in for a modal loop. The window is hosted in a fake host and laid out so its controls
    // have positions, then the scripted user runs. Afterwards the host is unhooked and the close
    // query dropped, so a later SystemClose cannot call into a window that is gone.
    void RunModal(dui::PaintManager& window, std::string_view) override {
        window.SetHost(&host);
        window.UpdateLayout();
        if (during) {
            during(window);
        }
        window.SetHost(nullptr);
        query = nullptr;
    }
    // Only records the request; the run itself ends when RunModal returns after `during`.
    void EndModal(dui::PaintManager&) override { ended = true; }
    void SetCloseQuery(dui::PaintManager&, std::function<bool()> may_close) override {
        query = std::move(may_close);
    }
    // Acts as the title bar's close button: false when no close rule was set, otherwise whatever
    // the window's rule answers.
    bool SystemClose() { return query && query(); }

    dui::testing::FakeWindowHost host;
    std::function<void(dui::PaintManager&)> during;
    std::function<bool()> query;
    bool ended = false;
};

// Follows the whole path. The real tab checks the local server, the user starts an update, and
// progress posted to the main window must reach the tab's row and finally clear the main window's
// update mark.
TEST(SettingsUpdateTabTest, TheSettingsWindowChecksAndFollowsTheUpdater) {
    TempFolder folder;
    // The runtime, data and config folders point into the temp folder, so no real user files are
    // touched; each ScopedEnv restores its variable at the end.
    ScopedEnv runtime{"XDG_RUNTIME_DIR", folder.path().string()};
    ScopedEnv data{"CALVORN_DATA_HOME", (folder / "data").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (folder / "config").string()};
    net::testing::NoProxyEnvironment no_proxy;
    TestHttpServer server;
    ASSERT_TRUE(server.Started());
    // The updater takes its service address from this variable, so the check goes to the local
    // server. The answered version is far above the build's, so an update is offered.
    ScopedEnv url{"CALVORN_UPDATE_URL", server.Origin() + "/api/"};
    server.Answer(200, R"({"version":"999","version_name":"V9.9.9.0","name":"Calvorn"})");

    platform::FakeClock clock;
    platform::UiLoop loop{clock};
    dui::UiContext context{loop, std::filesystem::path(CALVORN_SOURCE_DIR) / "skin"};
    context.Resources().LoadIndex("res.xml");
    ui::RegisterCustomControls(context.Factory());
    ui::RegisterDeviceEntryControls(context.Factory());
    RegisteredMessages messages;
    RegisterCooperationMessages(messages);
    hid::VirtualHidBackend backend;
    testing::AnsweringPrompt prompt{0};
    ScriptedRunner runner;
    platform::SettingsStore store{folder / "registry.json"};
    dui::testing::FakeWindowHost host;
    testing::StillFrame frame{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}};

    // Declared before the options because the factory captures it by reference. The factory runs
    // only when the settings window opens, by which time `window` is set.
    std::unique_ptr<CMainWnd> window;
    SettingsUpdateTab* made = nullptr;
    MainWndOptions options;
    options.scanner_thread = false;
    options.settings = &store;
    options.modal_runner = &runner;
    // Keeps a raw pointer to the tab it made so `during` can inspect it; a factory result of any
    // other type leaves `made` null, which `during` asserts against.
    options.update_tab = [&] {
        std::unique_ptr<ISettingsUpdateTab> tab =
            MakeSettingsUpdateTab(window->Manager(), window->Handle());
        made = dynamic_cast<SettingsUpdateTab*>(tab.get());
        return tab;
    };
    window = std::make_unique<CMainWnd>(context, messages, backend, prompt, std::move(options));
    ASSERT_TRUE(window->Create());
    window->AttachFrame(&frame);
    window->Manager().SetHost(&host);
    window->Manager().SetWindowSize({1000, 640});
    window->Manager().UpdateLayout();
    auto* setbtn = dynamic_cast<dui::Button*>(window->Manager().FindControl("setbtn"));
    ASSERT_NE(setbtn, nullptr);
    // Set by hand so the end of the test can see the mark removed once the tab reports the program
    // is up to date.
    setbtn->SetForeImage("update_mark.png");

    // Goes through the main window's queue rather than straight to the tab, so forwarding is
    // exercised; RunUntilIdle delivers it before the next check.
    auto progress = [&](platform::WParam wparam, platform::LParam lparam) {
        loop.PostMessage(window->Handle(), messages.update_progress, wparam, lparam);
        loop.RunUntilIdle();
    };
    runner.during = [&](dui::PaintManager& settings) {
        ASSERT_NE(made, nullptr);
        ui::CUpdateTab& tab = *made->Tab();
        // The check answers asynchronously, so the loop is pumped until the tab reports it
        // finished.
        ASSERT_TRUE(PumpUntil(loop, [&] { return tab.CheckFinished(); }));
        ASSERT_NE(settings.FindControl("update_info_list"), nullptr);
        ASSERT_EQ(tab.Rows().size(), 1U);
        ui::CUpdateInfoListItemUI& row = *tab.Rows()[0];
        EXPECT_EQ(tab.UpdateState(), update::kWindowHaveUpdate);
        EXPECT_EQ(row.State(), 1);
        EXPECT_EQ(row.UpdateRev(), "V9.9.9.0");

        // Picking the update and confirming it changes the row's state at once, before any
        // progress arrives.
        settings.SendNotify(settings.FindControl("update_fw_and_ap"), "click");
        settings.SendNotify(settings.FindControl("update_OK_btn"), "click");
        EXPECT_EQ(row.State(), 3);
        EXPECT_FALSE(runner.SystemClose()) << "a row waits for the updater";

        progress(4, 30);
        EXPECT_EQ(row.State(), 6);
        progress(1, 0);
        EXPECT_EQ(row.State(), 7);
        EXPECT_EQ(row.OldRev(), "V9.9.9.0");
        EXPECT_EQ(tab.UpdateState(), update::kWindowIsLatest);
        EXPECT_TRUE(runner.SystemClose());
    };
    // Opening the settings runs RunModal inside message handling, so `during` has finished when
    // RunUntilIdle returns.
    loop.PostMessage(window->Handle(), kMsgOpenSettings, 0, 0);
    loop.RunUntilIdle();
    EXPECT_TRUE(runner.ended);
    // Up to date: the main window's update mark is gone.
    loop.RunUntilIdle();
    EXPECT_EQ(setbtn->GetForeImage(), "");
    // A single request shows the check ran once and its body starts with the app key field.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].body.substr(0, 27), "app_key=TV_2_APP_Calvorn_1&");
    window.reset();
}

}  // namespace
}  // namespace calvorn::shell

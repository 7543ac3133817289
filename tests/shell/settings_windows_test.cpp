// The settings, about and skin windows as the main window opens them: the language combo and
// the switch it asks for, the update tab's hooks and close rules, the about window's version
// text, the skin frame's choices and "main.ini", and the background restored at start.

#include "shell/settings/settings_windows.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dui/button.h"
#include "dui/combo.h"
#include "dui/container.h"
#include "dui/fake_window_host.h"
#include "dui/menu.h"
#include "dui/tab_layout.h"
#include "hid/virtual_hid_backend.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/test_support.h"
#include "platform/trace.h"
#include "shell/main_wnd.h"
#include "shell/scripted_file_chooser.h"
#include "shell/shell_test_doubles.h"
#include "storage/json_file.h"
#include "ui/controls/custom_controls.h"
#include "ui/device_option_ui.h"

namespace calvorn::shell {
namespace {

using platform::testing::ScopedEnv;
using platform::testing::TempFolder;
using testing::AnsweringPrompt;

// Plays the user of a modal window: runs `during` while the window is "on screen" (it may
// click, send messages, ask to close), then reports whether the window ended itself.
class ScriptedRunner final : public IModalRunner {
public:
    // Records each title so a test can tell which window opened, and marks the window as running
    // so EndModal can match it. `ended` is reset for every run. Afterwards it clears the host, the
    // running window, the close query and the pending placement, so nothing from one run reaches
    // the next.
    void RunModal(dui::PaintManager& window, std::string_view title) override {
        titles.emplace_back(title);
        running = &window;
        ended = false;
        window.SetHost(&host);
        window.UpdateLayout();
        if (during) {
            during(window);
        }
        window.SetHost(nullptr);
        running = nullptr;
        query = nullptr;
        next_placement.reset();
    }
    // Every placement is appended to `placements`; `next_placement` holds only the one for the
    // coming run and is reset when that run ends.
    void SetPlacement(dui::PaintManager&, dui::Point screen_point) override {
        next_placement = screen_point;
        placements.push_back(screen_point);
    }
    // Only a request from the window being run counts; an EndModal for any other manager leaves
    // `ended` unchanged.
    void EndModal(dui::PaintManager& window) override {
        if (&window == running) {
            ended = true;
        }
    }
    void SetCloseQuery(dui::PaintManager&, std::function<bool()> may_close) override {
        query = std::move(may_close);
    }
    // The title bar's close button.
    bool SystemClose() { return query && query(); }

    dui::testing::FakeWindowHost host;
    std::function<void(dui::PaintManager&)> during;
    std::vector<std::string> titles;
    dui::PaintManager* running = nullptr;
    std::function<bool()> query;
    bool ended = false;
    std::optional<dui::Point> next_placement;
    std::vector<dui::Point> placements;  // of the runs that were placed
};

// An update tab that records what the window tells it.
class RecordingUpdateTab final : public ISettingsUpdateTab {
public:
    explicit RecordingUpdateTab(std::vector<std::string>& log) : calls(log) {}
    // Adds an update_OK_btn to the update_page container so clicks on it reach OnNotify; nothing
    // is added if that control is missing or not a Container. It also starts a worker in the
    // window's slot that waits up to 5000 ms on the stop event and then sets worker_stopped.
    // Detach logs "detach, stopped" only when the flag is already set, which shows whether the
    // slot was stopped before the tab was detached.
    void Attach(dui::PaintManager& window, platform::WindowHandle handle,
                platform::ThreadSlot& slot) override {
        calls.push_back("attach");
        attached_window = &window;
        attached_handle = handle;
        // The tab fills its page, as the real one does from its layout.
        if (auto* page = dynamic_cast<dui::Container*>(window.FindControl("update_page"))) {
            auto button = std::make_unique<dui::Button>();
            button->SetName("update_OK_btn");
            page->Add(std::move(button));
        }
        slot.Start([this](platform::ManualResetEvent& stop) {
            stop.Wait(5000);
            worker_stopped = true;
        });
    }
    // Claims only notifications from update_OK_btn; returning false leaves every other
    // notification to the window.
    bool OnNotify(dui::Notify& notify) override {
        if (notify.sender != nullptr && notify.sender->GetName() == "update_OK_btn") {
            calls.push_back("update_OK_btn");
            return true;
        }
        return false;
    }
    // Claims every message it is given and logs its id and wparam; lparam is not recorded.
    bool OnMessage(platform::MessageId message, platform::WParam wparam,
                   platform::LParam) override {
        calls.push_back("message " + std::to_string(message) + " " + std::to_string(wparam));
        return true;
    }
    void OnLanguageChanged() override { calls.push_back("language"); }
    // Tests flip `busy` to decide whether the window's close rule lets it close.
    bool IsBusy() const override { return busy; }
    void Detach() override { calls.push_back(worker_stopped ? "detach, stopped" : "detach"); }

    std::vector<std::string>& calls;  // outlives the tab, which goes with its window
    dui::PaintManager* attached_window = nullptr;
    platform::WindowHandle attached_handle = 0;
    bool busy = false;
    std::atomic<bool> worker_stopped{false};
};

// The constructor loads the skin index and registers controls and messages once, before any window
// exists. Start can then be called again after `window` is reset, to see what the next start
// restores.
class SettingsWindowsTest : public ::testing::Test {
protected:
    SettingsWindowsTest() {
        context.Resources().LoadIndex("res.xml");
        ui::RegisterCustomControls(context.Factory());
        ui::RegisterDeviceEntryControls(context.Factory());
        messages.instance_activate = RegisterInstanceActivate();
        RegisterCooperationMessages(messages);
    }

    // The scanner thread is off and the fixture's store, runner and chooser are used. With
    // `with_tab` false no factory is set, so the settings window gets no update tab. The 1000 by
    // 640 size fixes the coordinates that placement and popup checks rely on.
    void Start(bool with_tab = true) {
        MainWndOptions options;
        options.scanner_thread = false;
        options.settings = &store;
        options.modal_runner = &runner;
        options.file_chooser = &chooser;
        if (with_tab) {
            // Runs each time a settings window opens and points `tab` at the new tab.
            options.update_tab = [this] {
                auto made = std::make_unique<RecordingUpdateTab>(tab_calls);
                tab = made.get();
                return made;
            };
        }
        window = std::make_unique<CMainWnd>(context, messages, backend, prompt, std::move(options));
        ASSERT_TRUE(window->Create());
        window->AttachFrame(&shown_frame);
        window->Manager().SetHost(&host);
        window->Manager().SetWindowSize({1000, 640});
        window->Manager().UpdateLayout();
    }
    void Click(dui::PaintManager& manager, std::string_view name) {
        dui::Control* control = manager.FindControl(name);
        ASSERT_NE(control, nullptr) << name;
        manager.SendNotify(control, "click");
    }
    dui::Control* Root() { return window->Manager().FindControl("root"); }
    // Reads one key of the SKINIMAGE section of main.ini under the data folder. It returns
    // "(none)" when the file, section or key is absent or not a string, so a test can tell "never
    // written" from an empty value.
    std::string Kept(std::string_view key) {
        const Json::Value root = storage::ReadJsonFile(folder / "data" / "Calvorn" / "main.ini");
        const Json::Value& value = root["SKINIMAGE"][std::string(key)];
        return value.isString() ? value.asString() : "(none)";
    }
    // Builds the absolute path of a skin file, which is the key the fake host's image sizes are
    // looked up by.
    std::string Skin(std::string_view name) {
        return (std::filesystem::path(CALVORN_SOURCE_DIR) / "skin" / name).string();
    }

    TempFolder folder;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", folder.path().string()};
    ScopedEnv data{"CALVORN_DATA_HOME", (folder / "data").string()};
    ScopedEnv config_home{"XDG_CONFIG_HOME", (folder / "config").string()};
    // LC_ALL and LC_MESSAGES are unset and LANG is fixed, so the language chosen at start does not
    // depend on the machine running the test.
    ScopedEnv all{"LC_ALL", std::nullopt};
    ScopedEnv lc_messages{"LC_MESSAGES", std::nullopt};
    ScopedEnv lang{"LANG", "C.UTF-8"};
    platform::FakeClock clock;
    platform::UiLoop loop{clock};
    dui::UiContext context{loop, std::filesystem::path(CALVORN_SOURCE_DIR) / "skin"};
    dui::testing::FakeWindowHost host;
    testing::StillFrame shown_frame{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}};
    hid::VirtualHidBackend backend;
    RegisteredMessages messages;
    AnsweringPrompt prompt;
    ScriptedRunner runner;
    ScriptedFileChooser chooser;
    platform::SettingsStore store{folder / "registry.json"};
    RecordingUpdateTab* tab = nullptr;  // while the settings window is open
    std::vector<std::string> tab_calls;
    std::unique_ptr<CMainWnd> window;
};

// A stored language value is mapped to combo index 3 at start. Changing the combo applies the
// language and tells the tab at once, and the store holds the new value once the window has
// closed.
TEST_F(SettingsWindowsTest, TheLanguageComboListsTheLanguagesAndSwitchesAtOnce) {
    ASSERT_TRUE(store.SetInt(kLanguageValueName, 1041));
    Start();
    ASSERT_EQ(window->LanguageIndex(), 3);
    std::vector<std::string> rows;
    int preselected = -1;
    runner.during = [&](dui::PaintManager& settings) {
        auto* combo = dynamic_cast<dui::Combo*>(settings.FindControl("Language_combox_info"));
        ASSERT_NE(combo, nullptr);
        for (int i = 0; i < combo->GetCount(); ++i) {
            rows.push_back(combo->GetItemAt(i)->GetText());
            EXPECT_GT(combo->GetItemAt(i)->GetFixedHeight(), 0) << "the drop list needs a height";
        }
        preselected = combo->GetCurSel();
        // Row 5 is picked while the window is still open, so its effects are checked before the
        // close.
        combo->SelectItem(5);
        EXPECT_EQ(window->LanguageIndex(), 5) << "applied while the window is open";
        EXPECT_EQ(tab_calls.back(), "language") << "and the window was told";
        Click(settings, "closebtn");
    };
    Click(window->Manager(), "setbtn");
    ASSERT_EQ(runner.titles, std::vector<std::string>{"SetWnd"});
    // Thirteen rows, with the first, fourth and last checked by their native names.
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0], "English");
    EXPECT_EQ(rows[3], "日本語");
    EXPECT_EQ(rows[12], "Türkçe");
    EXPECT_EQ(preselected, 3) << "the applied language is preselected";
    ASSERT_EQ(runner.placements.size(), 1u) << "the gear places the window";
    // 1000 is the main window width set in Start, so the expected x is 1000 - 30 - 630 = 340.
    EXPECT_EQ(runner.placements[0].x, 1000 - 30 - 630) << "30 pixels left of the right edge";
    EXPECT_EQ(runner.placements[0].y, 60);
    EXPECT_TRUE(runner.ended);
    // The value differs from the one written before Start, so the combo's choice was stored.
    EXPECT_EQ(store.GetInt(kLanguageValueName), 1031);
    // Once the modal run returns, the main window no longer holds a settings window.
    EXPECT_EQ(window->Windows()->SettingsWindow(), nullptr);
}

// The log must show, in order, the attach, the click, a progress message forwarded through the
// main window, and a detach after the worker stopped. Any close is refused while the tab is busy.
TEST_F(SettingsWindowsTest, TheUpdateTabIsAttachedAndTheWindowClosesOnlyWhenItIsIdle) {
    Start();
    runner.during = [&](dui::PaintManager& settings) {
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->attached_window, &settings);
        EXPECT_TRUE(settings.FindControl("set_update_tab")->GetVisibleFlag());
        Click(settings, "update_OK_btn");
        // The update progress reaches the tab through the main window.
        loop.PostMessage(window->Handle(), messages.update_progress, 42, 0);
        loop.RunUntilIdle();
        tab->busy = true;
        EXPECT_FALSE(runner.SystemClose()) << "busy: the close command is refused";
        // The main window's own close request obeys the same rule, so the busy tab keeps the run
        // going.
        window->Windows()->CloseWindows();
        EXPECT_FALSE(runner.ended);
        tab->busy = false;
        EXPECT_TRUE(runner.SystemClose());
        EXPECT_TRUE(runner.ended);
    };
    loop.PostMessage(window->Handle(), kMsgOpenSettings, 0, 0);
    loop.RunUntilIdle();
    ASSERT_EQ(runner.titles.size(), 1u);
    EXPECT_TRUE(runner.placements.empty()) << "message 3093 centres the window";
    const std::vector<std::string> expected = {
        "attach", "update_OK_btn", "message " + std::to_string(messages.update_progress) + " 42",
        "detach, stopped"};
    EXPECT_EQ(tab_calls, expected) << "the worker slot is stopped before the tab is detached";
}

// Built without an update tab. Each round opens the tray menu with a right-button-up message and
// clicks one row. While the opened window runs, a left tray click must end it.
TEST_F(SettingsWindowsTest, OpensFromTheTrayMenuAndTheTrayClickClosesIt) {
    Start(false);
    std::vector<std::string> opened;
    runner.during = [&](dui::PaintManager& shown) {
        // The about window is recognised by its version label; any other window counts as
        // settings.
        opened.push_back(shown.FindControl("software_ver_label") != nullptr ? "about" : "settings");
        if (shown.FindControl("set_update_tab") != nullptr) {
            EXPECT_FALSE(shown.FindControl("set_update_tab")->GetVisibleFlag()) << "no update tab";
        }
        loop.PostMessage(window->Handle(), kMsgTrayIcon, 0, kTrayLeftButtonUp);
        loop.RunUntilIdle();
        EXPECT_TRUE(runner.ended) << "a tray click closes the open window";
    };
    for (const char* item : {"about_menu", "setwnd_menu"}) {
        // Cleared each round so index 0 is this round's menu.
        host.popups.clear();
        loop.PostMessage(window->Handle(), kMsgTrayIcon, 0, kTrayRightButtonUp);
        loop.RunUntilIdle();
        loop.AdvanceBy(platform::Millis(10));
        ASSERT_EQ(host.popups.size(), 1u);
        dui::PaintManager& menu = *host.popups[0].manager;
        menu.UpdateLayout();
        dui::Control* row = menu.FindControl(item);
        ASSERT_NE(row, nullptr) << item;
        const dui::Rect& r = row->GetPos();
        const dui::Point centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        // The row is clicked with a full pointer sequence at its centre, so the menu's own hit
        // testing picks the item rather than a synthetic notify.
        menu.OnMouseMove(centre);
        menu.OnButtonDown(centre);
        menu.OnButtonUp(centre);
        loop.RunUntilIdle();
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"about", "settings"}));
}

// The about window is built on its own, without a main window, with version "1.2.3".
TEST_F(SettingsWindowsTest, TheAboutWindowShowsTheVersionInTheCurrentLanguage) {
    CAboutWnd about(context, runner, "1.2.3");
    ASSERT_TRUE(about.Create(96));
    dui::Control* label = about.Manager().FindControl("software_ver_label");
    ASSERT_NE(label, nullptr);
    // With no language loaded the label shows the text id followed by the version.
    EXPECT_EQ(label->GetText(), "software_rev_text1.2.3") << "no language loaded";
    context.Language().LoadFromString(
        R"(<Language><Text id="software_rev_text" value="Version "/></Language>)");
    // SendMessage delivers the change synchronously, so the label can be checked right after.
    loop.SendMessage(about.Handle(), kMsgSettingsLanguageChanged, 0, 0);
    EXPECT_EQ(label->GetText(), "Version 1.2.3");

    // The capture starts before the windows given unusual DPI values are created, so their traces
    // are caught.
    platform::TraceCapture trace;
    CAboutWnd odd(context, runner, "1.2.3");
    // Neither 100 nor 110 is accepted: both windows fall back to 96 and trace an error.
    ASSERT_TRUE(odd.Create(100));
    EXPECT_EQ(odd.Manager().GetDpi(), 96);
    EXPECT_TRUE(trace.Contains("ABOUT_WND DPI SET ERROR"));
    CSetWnd settings(context, runner, 0, {BuiltInLanguage()}, 0, nullptr);
    ASSERT_TRUE(settings.Create(110));
    EXPECT_EQ(settings.Manager().GetDpi(), 96);
    EXPECT_TRUE(trace.Contains("SET_WND DPI SET ERROR"));
}

TEST_F(SettingsWindowsTest, TheSkinFrameAppliesAndKeepsEachChoice) {
    Start();
    // The fake host loads only images it knows a size for; giving aurora one lets the image choice
    // succeed.
    host.image_sizes[Skin("backgrounds/aurora.png")] = {1500, 960};
    Click(window->Manager(), "skinbtn");
    ASSERT_EQ(host.popups.size(), 1u);
    const dui::Rect button = window->Manager().FindControl("skinbtn")->GetPos();
    EXPECT_EQ(host.popups[0].rect.right, button.right) << "right edges aligned";
    EXPECT_EQ(host.popups[0].rect.top, button.bottom) << "below the button";
    dui::PaintManager& frame = *host.popups[0].manager;
    frame.UpdateLayout();

    // An image: the window's background, kept as FLAGS 1.
    std::vector<dui::Control*> images;
    std::vector<dui::Control*> colours;
    // Choices are found by class and name in the frame's tree, so images[1] and colours[2] are
    // fixed entries of the skin layout.
    for (dui::Control* c : frame.FindSubControlsByClass(frame.GetRoot(), "Button")) {
        if (c->GetName() == "skin_image_btn") {
            images.push_back(c);
        } else if (c->GetName() == "skin_color_btn") {
            colours.push_back(c);
        }
    }
    ASSERT_GE(images.size(), 4u);
    ASSERT_GE(colours.size(), 6u);
    frame.SendNotify(images[1], "click");
    EXPECT_EQ(Root()->GetBkImage(), "backgrounds/aurora.png");
    // Picking an image clears any colour to 0.
    EXPECT_EQ(Root()->GetBkColor(), 0u);
    EXPECT_EQ(Kept("FLAGS"), "1");
    EXPECT_EQ(Kept("IMAGE"), "backgrounds/aurora.png");

    // The colour tab, then a colour: kept as FLAGS 2.
    Click(frame, "skin_color");
    EXPECT_EQ(dynamic_cast<dui::TabLayout*>(frame.FindControl("skin_tab"))->GetCurSel(), 1);
    frame.SendNotify(colours[2], "click");
    // The root takes exactly the clicked swatch's colour, and its image is cleared.
    EXPECT_EQ(Root()->GetBkColor(), colours[2]->GetBkColor());
    EXPECT_EQ(Root()->GetBkImage(), "");
    EXPECT_EQ(Kept("FLAGS"), "2");

    // The default.
    Click(frame, "skin_reset");
    EXPECT_EQ(Root()->GetBkImage(), "common/background.png");
    EXPECT_EQ(Kept("FLAGS"), "0");
    EXPECT_EQ(Kept("IMAGE"), "common/background.png");

    // The kept choice comes back at the next start.
    frame.SendNotify(images[1], "click");
    window.reset();
    Start();
    EXPECT_EQ(Root()->GetBkImage(), "backgrounds/aurora.png");
}

TEST_F(SettingsWindowsTest, ACustomImageIsKeptOnlyWhenItLoads) {
    Start();
    const std::filesystem::path good = folder / "mine.png";
    const std::filesystem::path bad = folder / "notes.txt";
    host.image_sizes[good.string()] = {640, 480};
    // Answers are used in order: the first dialog gets the text file, the second the image, the
    // third a cancel.
    chooser.Answer(bad);
    chooser.Answer(good);
    chooser.Answer(std::nullopt);

    Click(window->Manager(), "skinbtn");
    Click(*host.popups.at(0).manager, "skin_Custom");
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(chooser.asked[0].mode, FileChoice::Mode::kOpen);
    EXPECT_EQ(prompt.texts, std::vector<std::string>{"skin_image_refused"});
    EXPECT_EQ(Root()->GetBkImage(), "") << "refused: the background stays";
    EXPECT_EQ(Kept("FLAGS"), "(none)");

    // The first round takes the good image and the second is cancelled; after each, the root shows
    // the good image.
    for (int i = 0; i < 2; ++i) {
        Click(window->Manager(), "skinbtn");
        ASSERT_FALSE(host.popups.empty());
        Click(*host.popups.back().manager, "skin_Custom");
        EXPECT_EQ(Root()->GetBkImage(), good.string()) << "a cancelled dialog changes nothing";
    }
    EXPECT_EQ(Kept("IMAGE"), good.string());
    // Only the refused file raised a prompt; neither the accepted image nor the cancel did.
    EXPECT_EQ(prompt.texts.size(), 1u);

    // Gone at the next start: the default stays.
    host.image_sizes.clear();
    window.reset();
    platform::TraceCapture trace;
    Start();
    EXPECT_EQ(Root()->GetBkImage(), "");
    EXPECT_TRUE(trace.Contains("the kept background " + good.string() +
                               " cannot be loaded; the default stays"));
}

// WriteSkinRecord merges into the existing JSON, leaving other sections as they were, and reading
// the file back gives the same record.
TEST(SkinRecordsTest, SkinResetWritesFlagsZeroAndTheDefaultImageKeepingOtherSections) {
    TempFolder folder;
    const std::filesystem::path file = folder / "Calvorn" / "main.ini";
    ASSERT_TRUE(platform::CreateFolders(file.parent_path()));
    ASSERT_TRUE(platform::WriteFileAtomically(file, R"({"OTHER": {"A": "1"}})"));
    SkinRecord reset;
    reset.image = std::string(kDefaultSkinImage);
    ASSERT_TRUE(WriteSkinRecord(file, reset, "0"));
    const Json::Value root = storage::ReadJsonFile(file);
    EXPECT_EQ(root["SKINIMAGE"]["FLAGS"].asString(), "0");
    EXPECT_EQ(root["SKINIMAGE"]["IMAGE"].asString(), "common/background.png");
    EXPECT_EQ(root["OTHER"]["A"].asString(), "1");
    EXPECT_EQ(ReadSkinRecord(file), reset);

    // Each case pairs a file's content with what ReadSkinRecord must return. A SkinRecord holds
    // the colour-or-image flag, the colour and the image name. For example, FLAGS "2" with
    // "#FF102030" reads as {true, 0xFF102030, ""}. An empty image, a colour without hex digits, an
    // unknown or non-string FLAGS, a section that is not an object and text that is not JSON all
    // read as nothing.
    struct Case {
        const char* content;
        std::optional<SkinRecord> record;
    };
    const Case cases[] = {
        {R"({"SKINIMAGE": {"FLAGS": "1", "IMAGE": "x.png"}})", SkinRecord{false, 0, "x.png"}},
        {R"({"SKINIMAGE": {"FLAGS": "2", "COLOR": "#FF102030"}})",
         SkinRecord{true, 0xFF102030, ""}},
        {R"({"SKINIMAGE": {"FLAGS": "1", "IMAGE": ""}})", std::nullopt},
        {R"({"SKINIMAGE": {"FLAGS": "2", "COLOR": "red"}})", std::nullopt},
        {R"({"SKINIMAGE": {"FLAGS": "7", "IMAGE": "x.png"}})", std::nullopt},
        {R"({"SKINIMAGE": {"FLAGS": 1, "IMAGE": "x.png"}})", std::nullopt},
        {R"({"SKINIMAGE": "x"})", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(platform::WriteFileAtomically(file, c.content));
        EXPECT_EQ(ReadSkinRecord(file), c.record) << c.content;
    }
}

}  // namespace
}  // namespace calvorn::shell

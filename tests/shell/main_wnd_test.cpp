// The main window over the simulated keyboards, with a fake clock, a fake frame and a
// scripted responder for the message window: start in the tray, tray clicks, arrivals, the
// fit to the screen, the firmware gate, applying the profile, the messages of other programs
// and the notification routing.

#include "shell/main_wnd.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dui/combo.h"
#include "dui/edit.h"
#include "dui/fake_window_host.h"
#include "dui/option.h"
#include "dui/slider.h"
#include "hid/virtual_hid_backend.h"
#include "macro/macro_event.h"
#include "macro/virtual_input_source.h"
#include "platform/file_io.h"
#include "platform/input_tap.h"
#include "platform/test_support.h"
#include "platform/trace.h"
#include "platform/user_notice.h"
#include "shell/device_table_record.h"
#include "shell/update_items_source.h"
#include "sim/simulated_keyboards.h"
#include "storage/damaged_files.h"
#include "storage/json_file.h"
#include "transport/report_protocol.h"
#include "ui/controls/custom_controls.h"
#include "ui/device_option_ui.h"
#include "ui/macros/macro_control_ui.h"
#include "ui/macros/macro_handlers.h"

namespace calvorn::shell {
namespace {

using platform::Millis;
using platform::testing::MessageRecorder;
using platform::testing::PumpUntil;
using platform::testing::ScopedEnv;
using platform::testing::TempFolder;
using platform::testing::WaitUntil;

// Stands in for the real window frame. Each call only flips or records a field, so a test reads
// what the main window asked of its frame from the public fields below.
class FakeFrame final : public IWindowFrame {
public:
    void Show() override { visible = true; }
    void Hide() override { visible = false; }
    bool IsVisible() const override { return visible; }
    bool IsMinimized() const override { return minimized; }
    void Minimize() override { minimized = true; }
    void Maximize() override { maximized = true; }
    // Restore both shows the frame and clears the minimised and maximised states, so a tray click
    // on a minimised window leaves it visible and no longer minimised.
    void Restore() override {
        visible = true;
        minimized = maximized = false;
    }
    // Every call is appended, so a test can see the sequence of calls: true while the window is
    // lifted to the front, then false once it is let go.
    void SetTopmost(bool on) override { topmost.push_back(on); }
    // Counts calls, so a test can compare the count before and after tray clicks to prove the
    // window was not moved back to the centre.
    void CenterOnScreen() override { ++centred; }
    dui::Rect MonitorGeometry() const override { return monitor; }
    dui::Rect AvailableGeometry() const override { return available; }
    void Close() override { closed = true; }

    bool visible = true;  // a window is created visible and hides itself
    bool minimized = false;
    bool maximized = false;
    std::vector<bool> topmost;
    int centred = 0;
    bool closed = false;
    // The default monitor. Its 1366x768 is what the recording page later receives in
    // "WriteParameters 0 0 1 1366x768".
    dui::Rect monitor{0, 0, 1366, 768};
    // Kept 28 pixels shorter than the monitor. Because the parameter writes carry 768, the
    // window's screen size comes from the monitor and not from this work area.
    dui::Rect available{0, 0, 1366, 740};
};

// Answers the message window from a script and keeps every request.
class ScriptedPrompt final : public IMessagePrompt {
public:
    // The request is stored before the script is checked, so even an unexpected message shows up
    // in requests. With no scripted answer left, the test fails and the window gets 0.
    int ShowMessage(const MessageRequest& request) override {
        requests.push_back(request);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected message " << request.text;
            return 0;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Consumed front first, one answer per message shown.
    std::deque<int> answers;
    // Every message shown, in order, so a test can check the text, the key flag and the buttons.
    std::vector<MessageRequest> requests;
};

// A keyboard page that records the operations the main window calls.
class RecordingKeyboard final : public device::CTalvexUSBDevice {
public:
    // calls refers to the fixture's vector, so the pages of every start in a test add to the same
    // list. The fixture must outlive every page it creates.
    RecordingKeyboard(hid::HidBackend& backend, std::vector<std::string>& calls)
        : CTalvexUSBDevice(backend), calls_(calls) {}

    int LoadCurrentProfile() override { return Record("LoadCurrentProfile"); }
    // Joins the arguments into one string ending in width x height, so a whole sequence of calls
    // can be compared with one vector. It returns 1, unlike the other recorded calls.
    int WriteParameters(int slot, int profile, int flag, int width, int height) override {
        Record("WriteParameters " + std::to_string(slot) + " " + std::to_string(profile) + " " +
               std::to_string(flag) + " " + std::to_string(width) + "x" + std::to_string(height));
        return 1;
    }
    // Returns whatever the test put in macro_result, which lets a test drive the window's report
    // of the macro upload: 0, -1 or a positive count.
    int WriteMacros() override {
        Record("WriteMacros");
        return macro_result;
    }
    int WriteKeyList(int slot) override { return Record("WriteKeyList " + std::to_string(slot)); }
    void RestoreDefaults() override { Record("RestoreDefaults"); }
    void SaveProfile() override { Record("SaveProfile"); }
    int RefreshPage() override { return Record("RefreshPage"); }
    // What a keyboard does once its channel is up: check the firmware.
    void SyncFromDevice() override {
        // A negative version, the default, sends nothing, so a plugged keyboard passes without the
        // firmware question unless a test sets a version.
        if (firmware_version >= 0) {
            // Carries the product id and the version as the two message parameters, the same shape
            // FirmwareGate sends directly with SendMessage.
            SendToMainWindow(device::kMsgDeviceFirmwareTooOld, Identity().product_id,
                             firmware_version);
        }
    }

    int macro_result = 0;
    // Copied from the fixture when the page is built, so it must be set before the keyboard is
    // plugged.
    int firmware_version = -1;

private:
    // Takes the string by value and moves it into the list. It returns 0, which is what the
    // int-returning overrides above hand back.
    int Record(std::string call) {
        calls_.push_back(std::move(call));
        return 0;
    }
    std::vector<std::string>& calls_;
};

// Only the product id is set. Every other field keeps the simulator's default, so a test can
// compare against Keyboard(id).version.
sim::SimKeyboardConfig Keyboard(std::uint16_t product_id) {
    sim::SimKeyboardConfig config;
    config.product_id = product_id;
    return config;
}

// Builds one main window over a virtual HID backend and simulated keyboards. Everything runs on a
// fake clock and a UI loop that the test drives by hand.
class MainWndTest : public ::testing::Test {
protected:
    // Resources, control factories and registered messages must be in place before Start creates
    // the window, because its layout builds controls from the skin.
    MainWndTest() {
        context.Resources().LoadIndex("res.xml");
        ui::RegisterCustomControls(context.Factory());
        ui::RegisterDeviceEntryControls(context.Factory());
        // The activation message is stored in the same table the window receives, so tests can
        // post messages.instance_activate as a second start would.
        messages.instance_activate = RegisterInstanceActivate();
        RegisterCooperationMessages(messages);
    }
    // Destroying the window in the body runs before any member goes away, so the pages and threads
    // it owns stop while calls, frame, host and prompt still exist.
    ~MainWndTest() override { window.reset(); }

    // Creates the window and lays it out once, which runs "windowinit".
    void Start(MainWndOptions options = {}) {
        // With the scanner thread off, nothing is attached until a test calls Scan. The updater
        // path lies inside the temporary folder.
        options.scanner_thread = false;
        options.updater_program = folder / "Update" / "updater";
        // With real pages, no create_page callback is set, so the window builds its own page
        // classes.
        if (real_pages) {
            return StartWindow(std::move(options));
        }
        // For any class name other than the keyboard page, the callback returns an empty pointer.
        options.create_page = [this](std::string_view class_name) {
            std::unique_ptr<dui::Control> page;
            if (class_name == "TalvexKeyboardDevice") {
                auto keyboard = std::make_unique<RecordingKeyboard>(backend, calls);
                // Each page takes the fixture's version at creation. Setting firmware_version
                // after Start still affects keyboards plugged later.
                keyboard->firmware_version = firmware_version;
                // Not owning: the window holds the page, and the pointer is left dangling once the
                // window is reset.
                last_page = keyboard.get();
                page = std::move(keyboard);
            }
            return page;
        };
        StartWindow(std::move(options));
    }
    void StartWindow(MainWndOptions options) {
        window = std::make_unique<CMainWnd>(context, messages, backend, prompt, std::move(options));
        // A failed ASSERT here only returns from StartWindow; the caller's test carries on with
        // whatever was built.
        ASSERT_TRUE(window->Create());
        window->AttachFrame(&frame);
        window->Manager().SetHost(&host);
        // 800x572 is only the starting size. The first fit, on a timer, replaces it with a size
        // chosen from the monitor, as FitsItselfToTheMonitor checks.
        window->Manager().SetWindowSize({800, 572});
        window->Manager().UpdateLayout();
        ASSERT_TRUE(window->IsInitialised());
    }

    // One scanner pass on the UI thread, then what it posted.
    void Scan() {
        // One scanner pass runs synchronously here. Draining the loop then delivers the messages
        // it posted, such as the arrival or the activation.
        window->Scanner()->Cycle();
        loop.RunUntilIdle();
    }
    // Posts through the queue and drains it, so the window handles the message exactly as it would
    // from outside. Tests that need an immediate answer use loop.SendMessage instead.
    void Post(platform::MessageId message, platform::WParam wparam, platform::LParam lparam) {
        loop.PostMessage(window->Handle(), message, wparam, lparam);
        loop.RunUntilIdle();
    }
    void Notify(std::string_view control, std::string_view type) {
        dui::Control* sender = window->Manager().FindControl(control);
        ASSERT_NE(sender, nullptr) << control;
        window->Manager().SendNotify(sender, type);
    }
    // A skin without the "No_device_Link" control counts as the notice not being shown.
    bool NoticeShown() {
        dui::Control* notice = window->Manager().FindControl("No_device_Link");
        return notice != nullptr && notice->GetVisibleFlag();
    }
    // Plugs a keyboard, lets the scanner attach it and its page read the device.
    void PlugKeyboard(std::uint16_t product_id) {
        sim::SimKeyboardConfig config = Keyboard(product_id);
        // Frames are recorded so KeyboardPageTest can count the commands sent and read the
        // keyboard's memory.
        config.record_frames = true;
        keyboards.Plug(config);
        Scan();
        ASSERT_NE(window->CurrentPage(), nullptr);
        // Half a second of fake time lets the page's timers run its reads of the device without
        // any real waiting.
        loop.AdvanceBy(Millis(500));
    }

    TempFolder folder;
    // Members are built in declaration order, so these variables are set before the UI context,
    // the backend and the simulated keyboards are constructed.
    ScopedEnv runtime{"XDG_RUNTIME_DIR", folder.path().string()};
    ScopedEnv data{"CALVORN_DATA_HOME", (folder / "data").string()};
    ScopedEnv config_home{"XDG_CONFIG_HOME", (folder / "config").string()};
    // The tests read English texts, whatever the locale they run in.
    ScopedEnv locale{"LC_ALL", "C"};
    // Time moves only when a test calls AdvanceBy, which makes delays such as 100 ms or 10 ms
    // exact.
    platform::FakeClock clock;
    platform::UiLoop loop{clock};
    dui::UiContext context{loop, std::filesystem::path(CALVORN_SOURCE_DIR) / "skin"};
    dui::testing::FakeWindowHost host;
    hid::VirtualHidBackend backend;
    sim::SimulatedKeyboards keyboards{backend};
    RegisteredMessages messages;
    FakeFrame frame;
    ScriptedPrompt prompt;
    std::vector<std::string> calls;
    // Copied into each recording page as it is created; -1 means no firmware report.
    int firmware_version = -1;
    // Start with the program's own page classes instead of the recording page.
    bool real_pages = false;
    // Updated by each new recording page; it stays null when real_pages is set.
    RecordingKeyboard* last_page = nullptr;
    std::unique_ptr<CMainWnd> window;
};

// Toggling runs shown, hidden, shown, hidden over the first four clicks. After an even number of
// clicks the window is hidden again, and the centring count stays unchanged.
TEST_F(MainWndTest, WithoutADeviceItStartsInTheTrayAndTheTrayIconToggles) {
    Start();
    Scan();  // the first pass finds nothing and posts the activation
    loop.AdvanceBy(Millis(100));
    EXPECT_FALSE(frame.visible);
    EXPECT_TRUE(NoticeShown());

    // The centring count after the initial fit, against which the tray toggles are compared.
    const int centred = frame.centred;
    Post(kMsgTrayIcon, 0, kTrayLeftButtonUp);
    EXPECT_TRUE(frame.visible);
    EXPECT_TRUE(NoticeShown());
    Post(kMsgTrayIcon, 0, kTrayLeftButtonUp);
    EXPECT_FALSE(frame.visible);
    // Two more clicks show and then hide the window again, ending hidden.
    Post(kMsgTrayIcon, 0, kTrayLeftButtonUp);
    Post(kMsgTrayIcon, 0, kTrayLeftButtonUp);
    EXPECT_EQ(frame.centred, centred) << "shown from the tray, it stays where the user put it";

    // A minimised window comes back at its normal size.
    Post(kMsgTrayIcon, 0, kTrayLeftButtonUp);
    // The click before this line showed the window; the minimise button then minimises it.
    Notify("minbtn", "click");
    ASSERT_TRUE(frame.minimized);
    // On a minimised window, a tray click restores rather than hides.
    Post(kMsgTrayIcon, 0, kTrayLeftButtonUp);
    EXPECT_TRUE(frame.visible);
    EXPECT_FALSE(frame.minimized);
    Notify("closebtn", "click");

    // A second start of the program (lParam 1) always shows the window.
    Post(messages.instance_activate, 0, 1);
    // The close button before this only hid the window, so the activation with lParam 1 has to
    // show it again.
    EXPECT_TRUE(frame.visible);
}

// A hidden window is brought into view and lifted above other windows when a keyboard arrives,
// then released shortly after.
TEST_F(MainWndTest, AnArrivalBringsTheHiddenWindowToTheFront) {
    Start();
    Scan();
    loop.AdvanceBy(Millis(100));
    ASSERT_FALSE(frame.visible);
    // Cleared so that only the SetTopmost calls caused by the arrival are checked.
    frame.topmost.clear();

    keyboards.Plug(Keyboard(0x4E93));
    Scan();
    EXPECT_TRUE(frame.visible);
    EXPECT_FALSE(NoticeShown());
    ASSERT_FALSE(frame.topmost.empty());
    EXPECT_TRUE(frame.topmost.back());
    loop.AdvanceBy(Millis(10));
    // After 10 ms of fake time, the last recorded call sets topmost back to false.
    EXPECT_FALSE(frame.topmost.back()) << "lifted only for a moment";
}

// Each case starts a new window on a new frame. The larger monitors get a DPI of 144 and a window
// 1.5 times the 96 DPI size: 1000x640 becomes 1500x960.
TEST_F(MainWndTest, FitsItselfToTheMonitor) {
    struct Case {
        dui::Rect monitor;
        int dpi;
        dui::Size size;
    };
    // A 1500-pixel-wide monitor still gets the 96 DPI size, and the last case places the monitor
    // away from x 0.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, 144, {1500, 960}},
        {{0, 0, 1366, 768}, 96, {1000, 640}},
        {{0, 0, 1500, 1080}, 96, {1000, 640}},  // not wider than 1500
        {{1920, 0, 4480, 1440}, 144, {1500, 960}},
    };
    for (const Case& c : cases) {
        // A fresh frame restores visible to true and the counters to zero before each start.
        frame = FakeFrame();
        frame.monitor = c.monitor;
        // Cleared so this case's resize is not mistaken for the previous one's.
        host.resized_to.reset();
        Start();
        // The first fit runs from a timer, so time has to pass before the size and DPI can be
        // checked.
        loop.AdvanceBy(Millis(100));  // the first fit
        EXPECT_EQ(window->Manager().GetDpi(), c.dpi) << c.monitor.Width();
        EXPECT_EQ(window->Manager().GetWindowSize(), c.size) << c.monitor.Width();
        EXPECT_EQ(host.resized_to, c.size) << c.monitor.Width();
        EXPECT_GE(frame.centred, 1);
        EXPECT_FALSE(frame.visible) << "fitting keeps a hidden window hidden";
        EXPECT_EQ(window->ScreenSize(), (dui::Size{c.monitor.Width(), c.monitor.Height()}));
        // The window is destroyed before the next iteration's Start replaces it, so two windows
        // never share the frame.
        window.reset();
    }
}

// The close button only hides the window. The tray menu's exit item closes the frame.
TEST_F(MainWndTest, ExitEndsTheProgramAndCloseOnlyHides) {
    Start();
    Post(messages.instance_activate, 0, 1);
    // After the activation showed the window, closing it hides it but leaves frame.closed false.
    Notify("closebtn", "click");
    EXPECT_FALSE(frame.visible);
    EXPECT_FALSE(frame.closed);

    host.cursor = {1300, 730};  // a panel at the bottom right
    // A right click on the tray icon opens the menu only after a timer, which is why the popup
    // list is still empty at first.
    Post(kMsgTrayIcon, 0, kTrayRightButtonUp);
    ASSERT_TRUE(host.popups.empty()) << "the menu opens from a timer";
    loop.AdvanceBy(Millis(10));
    ASSERT_EQ(host.popups.size(), 1u);
    const dui::Rect menu = host.popups[0].rect;
    // The menu is placed so its bottom right corner lands on the cursor at (1300, 730).
    EXPECT_EQ(menu.right, 1300);
    EXPECT_EQ(menu.bottom, 730);
    dui::PaintManager& popup = *host.popups[0].manager;
    // Lays out the popup so the exit item has a position before its centre is computed.
    popup.UpdateLayout();
    dui::Control* exit = popup.FindControl("exit");
    ASSERT_NE(exit, nullptr);
    const dui::Rect& r = exit->GetPos();
    const dui::Point centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // Moves, presses and releases at the item's centre, the way a real click reaches the popup.
    popup.OnMouseMove(centre);
    popup.OnButtonDown(centre);
    popup.OnButtonUp(centre);
    EXPECT_TRUE(frame.closed);
}

// A report of old firmware either passes, asks whether to update, or is ignored. The answer 1
// closes the frame, the answer 0 keeps the program running, and only a passing version sets
// FirmwareAccepted.
TEST_F(MainWndTest, FirmwareGate) {
    enum Outcome { kAccepted, kExits, kKeepsRunning, kUpdater, kIgnored };
    struct Case {
        std::uint16_t product;
        int version;
        int answer;  // -1: no question
        Outcome outcome;
    };
    // Worked cases: 0x4E93 passes at 259 and asks at 258, and 0x4E99 passes at 260 and asks at
    // 259. 0x4EAB at version 1 gets no question and is not accepted.
    const Case cases[] = {
        {0x4E93, 259, -1, kAccepted},    {0x4E93, 258, 1, kExits},
        {0x4E93, 258, 0, kKeepsRunning}, {0x4E9C, 256, 1, kExits},
        {0x4E9C, 256, 0, kKeepsRunning}, {0x4E99, 260, -1, kAccepted},
        {0x4E99, 259, 0, kKeepsRunning}, {0x4EA8, 256, 1, kExits},
        {0x4EAB, 1, -1, kIgnored},
    };
    for (const Case& c : cases) {
        frame = FakeFrame();
        // A fresh prompt per case, so requests only holds this case's question.
        prompt = ScriptedPrompt();
        if (c.answer >= 0) {
            prompt.answers.push_back(c.answer);
        }
        Start();
        // Delivered at once through SendMessage, with no page involved: the product is wParam and
        // the version is lParam.
        loop.SendMessage(window->Handle(), device::kMsgDeviceFirmwareTooOld, c.product, c.version);
        const std::string what = std::to_string(c.product) + "@" + std::to_string(c.version);
        // kIgnored also leaves FirmwareAccepted false, so only the passing cases make it true.
        EXPECT_EQ(window->FirmwareAccepted(), c.outcome == kAccepted) << what;
        EXPECT_EQ(frame.closed, c.outcome == kExits) << what;
        if (c.answer >= 0) {
            ASSERT_EQ(prompt.requests.size(), 1u) << what;
            EXPECT_EQ(prompt.requests[0].text, "KB_Update_Text");
            EXPECT_TRUE(prompt.requests[0].text_is_key);
            EXPECT_EQ(prompt.requests[0].buttons, 1) << "OK and Cancel";
            // The no-device notice stays in view while the update question is asked.
            EXPECT_TRUE(NoticeShown());
        } else {
            EXPECT_TRUE(prompt.requests.empty()) << what;
        }
        window.reset();
    }
}

// Here an updater exists at options.updater_program, and the confirming answer starts it while the
// frame stays open. The report comes from the page after the plug, not from a direct message.
TEST_F(MainWndTest, AnOldKeyboardConfirmingTheUpdateStartsTheUpdater) {
    const std::filesystem::path updater = folder / "Update" / "updater";
    std::filesystem::create_directories(updater.parent_path());
    // The script writes its working directory and arguments to a temporary file and then renames
    // it, so the test never reads a half-written result.
    ASSERT_TRUE(platform::WriteFileAtomically(
        updater, "#!/bin/sh\necho \"$(pwd) $*\" > \"$(pwd)/ran.tmp\"\nmv ran.tmp ran\n"));
    // owner_all makes the script executable for the test user.
    std::filesystem::permissions(updater, std::filesystem::perms::owner_all);

    // Set before the plug, so the page's SyncFromDevice reports 259 for 0x4E99, one below its
    // passing version.
    firmware_version = 259;
    prompt.answers = {1};
    Start();
    PlugKeyboard(0x4E99);
    ASSERT_EQ(prompt.requests.size(), 1u);
    EXPECT_EQ(prompt.requests[0].text, "KB_Update_Text");
    EXPECT_FALSE(frame.closed) << "the program keeps running";
    const std::filesystem::path ran = updater.parent_path() / "ran";
    // The updater runs as a separate process, so the test waits in real time for its output file.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(ran); }));
    // The expected line shows the updater ran in its own folder with the argument "On the
    // upgrade".
    EXPECT_EQ(platform::ReadWholeFile(ran).value_or(""),
              updater.parent_path().string() + " On the upgrade\n");
}

// Applying the profile calls the page in a fixed order. The macro result then chooses the report:
// 0 shows nothing, -1 shows a fixed key, and a positive count is formatted into message_text_16.
TEST_F(MainWndTest, ApplyingTheProfileCallsThePageInOrderAndReportsTheUpload) {
    struct Case {
        int macro_result;
        std::optional<MessageRequest> message;
    };
    // For 3, the %d in the loaded text becomes 3 and the %s stays as written. The text is then
    // plain text rather than a key, so text_is_key is false.
    const Case cases[] = {
        {0, std::nullopt},
        {-1, MessageRequest{"", "message_text_7", true, 0, 96}},
        {3, MessageRequest{"", "3 over, 100% full %s", false, 0, 96}},
    };
    Start();
    // After start-up, which loads the built-in language.
    ASSERT_TRUE(context.Language().LoadFromString(
        R"(<Language><Text id="message_text_16" value="%d over, 100% full %s"/></Language>)"));
    PlugKeyboard(0x4E93);
    ASSERT_NE(last_page, nullptr);
    for (const Case& c : cases) {
        // Cleared for each case, so only this application's calls are compared.
        calls.clear();
        prompt = ScriptedPrompt();
        if (c.message) {
            prompt.answers.push_back(1);
        }
        last_page->macro_result = c.macro_result;
        // The parameters-read message starts the whole sequence synchronously.
        loop.SendMessage(window->Handle(), device::kMsgDeviceParametersRead, 0, 0);
        // The screen size in WriteParameters is the default monitor's 1366x768.
        const std::vector<std::string> expected = {"LoadCurrentProfile",
                                                   "WriteParameters 0 0 1 1366x768", "WriteMacros",
                                                   "WriteKeyList 0"};
        EXPECT_EQ(calls, expected) << c.macro_result;
        if (c.message) {
            ASSERT_EQ(prompt.requests.size(), 1u);
            EXPECT_EQ(prompt.requests[0], *c.message);
        } else {
            EXPECT_TRUE(prompt.requests.empty());
        }
    }
}

// A page's problem reaches the status line in the current language, from the UI thread and
// from another thread alike, and clearing it empties the line.
TEST_F(MainWndTest, AProblemReportedByAPageIsShownInTheStatusLine) {
    // With LC_ALL set to C, the problem key resolves to its English text. A notice sent from
    // another thread reaches the same line, and a key with no text is shown as the key itself.
    Start();
    PlugKeyboard(0x4E93);
    ASSERT_NE(last_page, nullptr);
    EXPECT_EQ(window->StatusNotice(), "");

    // The page reports by key; the window resolves the key in the current language.
    last_page->ReportProblem("device_problem_settings_not_written");
    EXPECT_EQ(window->StatusNotice(),
              "The keyboard did not take the last change. It is kept in your profile and will be "
              "sent again.");
    last_page->ClearProblem();
    EXPECT_EQ(window->StatusNotice(), "");

    // The worker only sends the notice; it is handled when this thread drains the loop.
    std::thread worker(
        [&] { platform::SendUserNotice(&loop, window->Handle(), "a_key_without_text"); });
    // The loop is drained on this thread until the worker's notice has been handled, yielding so
    // the worker can run.
    while (window->StatusNotice().empty()) {
        loop.RunUntilIdle();
        std::this_thread::yield();
    }
    // Joined only after the notice arrived, so the worker has finished its call.
    worker.join();
    EXPECT_EQ(window->StatusNotice(), "a_key_without_text");
}

// A profile found damaged when a keyboard arrives is told in the status line, with the file
// and the place of its copy, once.
TEST_F(MainWndTest, ADamagedProfileIsToldWithThePlaceOfItsCopy) {
    // A profile list points at a profile file holding broken JSON. The program's real keyboard
    // page loads it when the keyboard arrives, and the damage is reported through Game_Start.
    const std::filesystem::path user = folder / "data" / "Calvorn" / "keyboard";
    std::filesystem::create_directories(user);
    // The file name matches the profileUUID in the list below plus the .Json extension, so the
    // profile list points at it.
    ASSERT_TRUE(platform::WriteFileAtomically(user / "2024_01_01_00_00_00_000.Json", "{ damaged"));
    ASSERT_TRUE(platform::WriteFileAtomically(
        user / "ProfileList.ini",
        R"({"profilelist": [{"profilename": "Mine", "profileUUID": "2024_01_01_00_00_00_000"}],
            "profileselect": 0})"));
    // Takes any damage notices left from earlier, so only this test's damage is reported.
    storage::TakeDamagedFileNotices();
    // The recording page never reads profiles, so the program's own page is needed.
    real_pages = true;
    Start();
    PlugKeyboard(0x4E93);
    // A Game_Start message with lParam 2 after the plug is what brings the damage notice into the
    // status line here.
    Post(platform::RegisterWindowMessage("Game_Start"), 0, 2);
    const std::string notice = window->StatusNotice();
    const std::string file = (user / "2024_01_01_00_00_00_000.Json").string();
    EXPECT_TRUE(notice.starts_with("The data file " + file + " was damaged and has been repaired;"))
        << notice;
    const std::size_t copy = notice.find(file + ".broken-");
    ASSERT_NE(copy, std::string::npos) << notice;
    // Dropping the notice's final character leaves the path of the copy, which must exist on disk.
    EXPECT_TRUE(std::filesystem::exists(notice.substr(copy, notice.size() - copy - 1)));

    // Told once: later messages leave the line to whatever comes next.
    window->Manager().FindControl("status_notice")->SetText("");
    // The pending notice was already taken, so this message leaves the emptied line empty.
    Post(platform::RegisterWindowMessage("Game_Start"), 0, 3);
    EXPECT_EQ(window->StatusNotice(), "");
}

// Without a page, the operations routed to it are dropped: no page call is recorded and no message
// is shown.
TEST_F(MainWndTest, WithoutAPageDeviceOperationsDoNothing) {
    Start();
    Scan();
    loop.SendMessage(window->Handle(), device::kMsgDeviceParametersRead, 0, 0);
    Post(platform::RegisterWindowMessage("Game_Start"), 0, 3);
    for (const char* name : {"default_btn", "key_Op_tab", "key_5"}) {
        // The buttons are made on the stack and never added to the window; only their names are
        // given to SendNotify.
        dui::Control button;
        button.SetName(name);
        window->Manager().SendNotify(&button, "click");
        window->Manager().SendNotify(&button, "selectchanged");
    }
    // Neither the recording list nor the prompt saw anything.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(prompt.requests.empty());
}

// Focus on the key edit starts a single-key hook tied to the window. Losing focus, choosing
// another device, or unplugging the shown keyboard stops it.
TEST_F(MainWndTest, TheKeyEditCapturesKeysUntilItLosesFocusOrTheDeviceGoes) {
    MainWndOptions options;
    macro::VirtualInputSource* global = nullptr;
    // The factory hands over a virtual global source and keeps a pointer to it, so the test can
    // check that it is not started.
    options.global_input = [&global] {
        auto source = std::make_unique<macro::VirtualInputSource>("global");
        global = source.get();
        return source;
    };
    Start(std::move(options));
    PlugKeyboard(0x4E93);
    macro::CDeviceHook& hook = window->Hook();
    dui::Control edit;
    edit.SetName("keyset_keyboard_text_edit");
    dui::Control entry;
    entry.SetName("device_select");

    // The edit is a stand-alone control; its name alone decides the routing.
    window->Manager().SendNotify(&edit, "setfocus");
    EXPECT_TRUE(hook.IsActive());
    EXPECT_EQ(hook.Mode(), macro::kModeSingleKey);
    EXPECT_EQ(hook.Window(), window->Handle());
    // Key capture reads the keys typed into Calvorn's own window, never every keyboard.
    EXPECT_NE(platform::CurrentInputTapSink(), nullptr);
    ASSERT_NE(global, nullptr);
    // The global source exists but is not running while the single-key hook is active.
    EXPECT_FALSE(global->IsRunning());
    window->Manager().SendNotify(&edit, "killfocus");
    EXPECT_FALSE(hook.IsActive());
    EXPECT_EQ(platform::CurrentInputTapSink(), nullptr);

    // Choosing another device, or the shown device going away, stops it too.
    Post(kMsgInputHook, 1, 0);
    // The kMsgInputHook message posted with wParam 1 turns the hook back on.
    EXPECT_TRUE(hook.IsActive());
    // A selection change on "device_select" stops the hook.
    window->Manager().SendNotify(&entry, "selectchanged");
    EXPECT_FALSE(hook.IsActive());
    Post(kMsgInputHook, 1, 0);
    // Unplugging the only keyboard and scanning removes the page, and the hook and the tap go with
    // it.
    keyboards.Unplug(0);
    Scan();
    EXPECT_FALSE(hook.IsActive());
    EXPECT_EQ(platform::CurrentInputTapSink(), nullptr);
}

// Other programs turn the host lighting control on or off with a message. A suspend turns it off
// and ignores tray clicks until the resume, and the status switch toggles it.
TEST_F(MainWndTest, OtherProgramsSwitchTheLightingControlAndSuspendPausesIt) {
    Start();
    PlugKeyboard(0x4E93);
    device::CTalvexUSBDevice* page = window->CurrentPage();
    dui::Control* status = window->Manager().FindControl("control_light_status");

    // wParam 1 with lParam 0 switches the control off.
    Post(messages.light_control_request, 1, 0);
    EXPECT_FALSE(window->LightControlOn());
    EXPECT_FALSE(page->HostLightControl());
    EXPECT_EQ(status->GetClass(), "Button") << "the status line's switch is clicked";
    EXPECT_EQ(status->GetText(), "Lighting control off");
    // Ignored, so the control stays off.
    Post(messages.light_control_request, 0, 1);  // wParam must be 1
    EXPECT_FALSE(window->LightControlOn());
    Post(messages.light_control_request, 1, 1);
    EXPECT_TRUE(page->HostLightControl());
    EXPECT_EQ(status->GetText(), "Lighting control on");

    // Suspending turns off the page's host lighting control, whatever it was before.
    Post(kMsgPowerBroadcast, kPowerSuspend, 0);
    EXPECT_FALSE(window->SystemAwake());
    EXPECT_FALSE(page->HostLightControl());
    const bool visible = frame.visible;
    // Compared with the visibility before the click, since a tray click would otherwise toggle it.
    Post(kMsgTrayIcon, 0, kTrayLeftButtonUp);
    EXPECT_EQ(frame.visible, visible) << "asleep: the tray is not served";
    Post(kMsgPowerBroadcast, kPowerResumeAutomatic, 0);
    EXPECT_TRUE(window->SystemAwake());
    EXPECT_TRUE(page->HostLightControl());

    // A click on the status switch toggles the control off again.
    Notify("control_light_status", "click");
    EXPECT_FALSE(window->LightControlOn());
    EXPECT_FALSE(page->HostLightControl());
}

// Game_Kill sets the light mode only for wParam 2 and a mode the page accepts. The page then saves
// the profile, refreshes and writes the parameters, in that order.
TEST_F(MainWndTest, GameEventsSetTheLightModeAndWriteIt) {
    Start();
    PlugKeyboard(0x4E93);
    device::CTalvexUSBDevice* page = window->CurrentPage();
    const platform::MessageId game_kill = platform::RegisterWindowMessage("Game_Kill");

    calls.clear();
    // wParam 3 is ignored entirely.
    Post(game_kill, 3, 5);
    EXPECT_TRUE(calls.empty()) << "wParam 3 does nothing";
    // lParam 300 is rejected, so nothing is saved or written.
    Post(game_kill, 2, 300);
    EXPECT_TRUE(calls.empty()) << "no such mode";
    // Mode 5 is taken and the three calls follow in order.
    Post(game_kill, 2, 5);
    EXPECT_EQ(page->LightParams().mode, 5);
    EXPECT_EQ(calls, (std::vector<std::string>{"SaveProfile", "RefreshPage",
                                               "WriteParameters 0 0 1 1366x768"}));
}

// The repaint flag follows hover, except that an active window keeps it when the mouse leaves.
TEST_F(MainWndTest, ActivationAndHoverSetTheRepaintFlag) {
    Start();
    PlugKeyboard(0x4E93);
    device::CTalvexUSBDevice* page = window->CurrentPage();
    // While inactive and not hovered, the flag is off.
    Post(kMsgActivate, 0, 0);
    EXPECT_FALSE(page->RepaintKeyPanel());
    Post(kMsgMouseHover, 0, 0);
    EXPECT_TRUE(page->RepaintKeyPanel());
    // Activated first, so the mouse leaving does not clear the flag.
    Post(kMsgActivate, 1, 0);
    Post(kMsgMouseLeave, 0, 0);
    EXPECT_TRUE(page->RepaintKeyPanel()) << "an active window stays hovered";
}

// Clicks on controls inside the page are routed to it. Key buttons count only on the key tab, and
// the defaults button asks first, then restores, writes the key list and writes the parameters.
TEST_F(MainWndTest, RoutedClicksReachTheCurrentPage) {
    Start();
    PlugKeyboard(0x4E93);
    device::CTalvexUSBDevice* page = window->CurrentPage();
    // Sets a key count of 126, so that key 17 is within range.
    page->SetKeyCount(126);

    // Keys are picked on the key tab only.
    auto key = std::make_unique<dui::Control>();
    key->SetName("KEY_17");
    dui::Control* key_button = page->AddChild(std::move(key));
    // On the default tab the key click is ignored and no key is selected.
    window->Manager().SendNotify(key_button, "click");
    EXPECT_EQ(page->SelectedKey(), -1);
    auto tab = std::make_unique<dui::Control>();
    tab->SetName("key_Op_tab");
    dui::Control* key_tab = page->AddChild(std::move(tab));
    // Selecting the key tab sets function tab 2.
    window->Manager().SendNotify(key_tab, "selectchanged");
    EXPECT_EQ(page->GetFunctionTab(), 2);
    // Now the click selects key 17, the number in the button's name.
    window->Manager().SendNotify(key_button, "click");
    EXPECT_EQ(page->SelectedKey(), 17);

    auto defaults = std::make_unique<dui::Control>();
    defaults->SetName("default_btn");
    dui::Control* default_button = page->AddChild(std::move(defaults));
    calls.clear();
    // The first question is declined with 0 and the second confirmed with 1.
    prompt.answers = {0, 1};
    window->Manager().SendNotify(default_button, "click");
    EXPECT_TRUE(calls.empty()) << "declined";
    // The confirmed click restores the defaults, then writes the key list and the parameters.
    window->Manager().SendNotify(default_button, "click");
    EXPECT_EQ(calls, (std::vector<std::string>{"RestoreDefaults", "WriteKeyList 0",
                                               "WriteParameters 0 0 1 1366x768"}));
    ASSERT_EQ(prompt.requests.size(), 2u);
    EXPECT_EQ(prompt.requests[1].text, "message_text_22");
    EXPECT_EQ(prompt.requests[1].buttons, 1);
}

// Leaving the DPI edit clamps its text to 200..6500 and sets the slider with the same name suffix.
// Moving the slider writes its value back into the edit.
TEST_F(MainWndTest, OrvumDpiEditIsClampedAndMovesItsSlider) {
    Start();
    auto* bar = dynamic_cast<dui::Container*>(window->Manager().FindControl("status_bar"));
    ASSERT_NE(bar, nullptr);
    auto* edit = static_cast<dui::Edit*>(bar->Add(std::make_unique<dui::Edit>()));
    edit->SetName("orvum_DPI_edit_2");
    auto* slider = static_cast<dui::Slider*>(bar->Add(std::make_unique<dui::Slider>()));
    slider->SetName("orvum_DPI_slider_2");
    // The slider allows 10000, so the 6500 limit seen below comes from the window, not from the
    // slider.
    slider->SetMaxValue(10000);

    // Empty text, letters and negative numbers all become 200. A number too large for an int
    // becomes 6500 rather than failing.
    const std::pair<std::string, int> cases[] = {
        {"3200", 3200},
        {"50", 200},
        {"7000", 6500},
        {"", 200},
        {"dpi", 200},
        {"-40", 200},
        {"99999999999999999999999", 6500},
    };
    for (const auto& [typed, value] : cases) {
        edit->SetText(typed);
        window->Manager().SendNotify(edit, "killfocus");
        EXPECT_EQ(edit->GetText(), std::to_string(value)) << typed;
        EXPECT_EQ(slider->GetValue(), value) << typed;
    }
    // The slider's move notification copies 1600 into the edit.
    slider->SetValue(1600);
    window->Manager().SendNotify(slider, "movevaluechanged");
    EXPECT_EQ(edit->GetText(), "1600");
}

// With no keyboard, only the application is offered for update. Once a keyboard is open, its
// firmware comes first, with the simulator's default version.
TEST_F(MainWndTest, TheUpdateItemsTakeTheOpenKeyboardsFirmwareVersion) {
    Start();
    std::vector<update::UpdateItem> items = CollectUpdateItems(window->Manager());
    // Only the application row, with the installed version.
    ASSERT_EQ(items.size(), 1U);
    EXPECT_TRUE(items[0].IsApplication());
    EXPECT_EQ(items[0].current_version, update::InstalledApplicationVersion());

    PlugKeyboard(0x4E93);
    items = CollectUpdateItems(window->Manager());
    // The firmware row is followed by the application row.
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].row.kind, update::UpdateKind::kFirmware);
    EXPECT_EQ(items[0].current_version, Keyboard(0x4E93).version);
}

// A device table query is answered by a data copy to the companion endpoint. The copy carries the
// window handle, the record tag and the bytes of the supported device table.
TEST_F(MainWndTest, TheDeviceTableQueryIsAnsweredToTheCompanion) {
    Start();
    MessageRecorder companion;
    const platform::WindowHandle companion_window = loop.CreateWindow(&companion);
    platform::IpcEndpoint endpoint(loop, companion_window);
    // The endpoint must admit the query name before it listens, or the answer would not reach it.
    endpoint.Admit(kDeviceTableQueryName);
    ASSERT_TRUE(endpoint.Listen(kCompanionEndpoint));

    // Posted like a query from the companion; the answer arrives asynchronously, so the loop is
    // pumped until it does.
    Post(messages.device_table_query, 0, 0);
    ASSERT_TRUE(PumpUntil(loop, [&] { return !companion.entries.empty(); }));
    const auto& entry = companion.entries[0];
    ASSERT_TRUE(entry.copy.has_value());
    // wParam carries the sender's handle, and lParam the tag that marks the payload as a device
    // record.
    EXPECT_EQ(entry.copy->wparam, window->Handle());
    EXPECT_EQ(entry.copy->lparam, kDeviceTableRecordTag);
    const auto expected = MakeDeviceTableRecord(discovery::kSupportedDevices);
    EXPECT_EQ(entry.copy->payload, std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

// The record is read as little-endian 32-bit words: four header words, the device count, then
// three words per device, followed by zero bytes to the end.
TEST(DeviceTableRecordTest, LayoutOfTheRecord) {
    const auto record = MakeDeviceTableRecord(discovery::kSupportedDevices);
    // Assembles word i from bytes 4i to 4i+3, low byte first.
    auto word = [&](std::size_t i) {
        return record[i * 4] | record[i * 4 + 1] << 8 | record[i * 4 + 2] << 16 |
               record[i * 4 + 3] << 24;
    };
    // The four fixed header words, in order: 2, 3, 0, 2.
    EXPECT_EQ(word(0), 2);
    EXPECT_EQ(word(1), 3);
    EXPECT_EQ(word(2), 0);
    EXPECT_EQ(word(3), 2);
    ASSERT_EQ(word(4), static_cast<int>(discovery::kSupportedDevices.size()));
    // Each device takes three words: vendor, product, interface. With 4 devices, the entries fill
    // words 5 to 16.
    for (std::size_t i = 0; i < discovery::kSupportedDevices.size(); ++i) {
        EXPECT_EQ(word(5 + i * 3), discovery::kSupportedDevices[i].vendor_id);
        EXPECT_EQ(word(6 + i * 3), discovery::kSupportedDevices[i].product_id);
        EXPECT_EQ(word(7 + i * 3), discovery::kSupportedDevices[i].interface_number);
    }
    // The padding starts at byte (5 + 3 × count) × 4, which is byte 68 for 4 devices, and every
    // byte from there on must be 0.
    for (std::size_t i = (5 + discovery::kSupportedDevices.size() * 3) * 4; i < record.size();
         ++i) {
        ASSERT_EQ(record[i], 0) << i;
    }
}

// The language saved as 1041 is applied at start as index 3, "ja". kMsgApplyLanguage with 5
// switches to "de", stores 1031 and re-resolves the current notice. An unknown index leaves
// everything unchanged.
TEST_F(MainWndTest, TheSavedLanguageIsAppliedAtStartAndMessage3089SwitchesAndSavesIt) {
    platform::SettingsStore store(folder / "registry.json");
    // The store is written before Start, so the window reads it while it initialises.
    ASSERT_TRUE(store.SetInt(kLanguageValueName, 1041));
    MainWndOptions options;
    options.settings = &store;
    Start(std::move(options));
    EXPECT_EQ(window->LanguageIndex(), 3);
    EXPECT_EQ(context.Language().Name(), "ja");

    context.Language().LoadFromString(
        R"(<Language><Text id="a_notice" value="Noch nicht übersetzt"/></Language>)");
    // The notice is handled synchronously here, since the check follows right away with no loop
    // drained.
    platform::SendUserNotice(&loop, window->Handle(), "a_notice");
    ASSERT_EQ(window->StatusNotice(), "Noch nicht übersetzt");
    // The notice is resolved again in the new language. Having no text there, it shows its key.
    Post(kMsgApplyLanguage, 5, 0);
    EXPECT_EQ(window->StatusNotice(), "a_notice") << "the notice is told again in the new language";
    EXPECT_EQ(window->LanguageIndex(), 5);
    EXPECT_EQ(context.Language().Name(), "de");
    EXPECT_EQ(store.GetInt(kLanguageValueName), 1031);
    // Index 99 has no language, so index 5 stays.
    Post(kMsgApplyLanguage, 99, 0);
    EXPECT_EQ(window->LanguageIndex(), 5) << "no such language";
}

// Shutdown must stop the real scanner thread and the lighting thread, waiting on both, and hide
// the window.
TEST_F(MainWndTest, ShutdownStopsTheScannerAndTheLightingThread) {
    std::atomic<bool> light_sync_ran{false};
    MainWndOptions options;
    // The lighting thread waits on the stop event in 1000 ms slices. Wait returns true once the
    // event is set, which ends the loop.
    options.light_sync = [&light_sync_ran](platform::ManualResetEvent& stop) {
        light_sync_ran = true;
        while (!stop.Wait(1000)) {
        }
    };
    // Start() turns the scanner thread off; this test wants the real one.
    StartWindow(std::move(options));

    keyboards.Plug(Keyboard(0x4E93));
    // The scanner posts from its own thread, so the loop is pumped until the window is shown with
    // a page.
    ASSERT_TRUE(PumpUntil(loop, [&] { return frame.visible && window->CurrentPage(); }));
    // Shutdown is tested only once the lighting thread has really started.
    ASSERT_TRUE(WaitUntil([&] { return light_sync_ran.load(); }));

    // Captures the trace lines written during Shutdown.
    platform::TraceCapture trace;
    window->Shutdown();
    // The line is written twice, once for each of the two threads stopped.
    EXPECT_EQ(trace.Count("所有对象处于激发状态"), 2u) << "the scanner and the lighting thread";
    EXPECT_TRUE(trace.Contains("退出测试"));
    EXPECT_FALSE(frame.visible);
}

// The keyboard page the program really builds, end to end over a simulated keyboard: the
// page reads the keyboard and the window applies the profile before each test.
class KeyboardPageTest : public MainWndTest {
protected:
    // Uses the program's real page. Draining the loop after the plug lets the page's reads and the
    // profile application finish before each test.
    void SetUp() override {
        real_pages = true;
        Start();
        PlugKeyboard(0x4E93);
        // Runs what the plug's timers posted, so the write counts start from a settled state.
        loop.RunUntilIdle();
    }

    sim::SimKeyboard& Keyboard() { return keyboards.Keyboard(0); }
    // Counts the frames in the request log whose command byte equals the command.
    int CommandsSeen(std::uint8_t command) {
        int count = 0;
        for (const transport::Frame& request : Keyboard().RequestLog()) {
            count += request[transport::kCommandByte] == command ? 1 : 0;
        }
        return count;
    }
    // The first 26 bytes of the keyboard's parameter memory, compared before and after an edit.
    std::vector<std::uint8_t> SettingsPage() {
        const sim::SimMemory memory = Keyboard().Memory();
        // Copied out first, so the vector is built from one snapshot of the memory.
        return std::vector<std::uint8_t>(memory.params.begin(), memory.params.begin() + 26);
    }
    // The device record of the one profile the page created.
    Json::Value SavedDevice() {
        // Stays null if no .Json profile is found.
        Json::Value device;
        const std::filesystem::path profiles = folder / "data" / "Calvorn" / "keyboard";
        for (const auto& entry : std::filesystem::directory_iterator(profiles)) {
            if (entry.path().extension() == ".Json") {
                // A second .Json file fails the test; the later file's record is the one returned.
                EXPECT_TRUE(device.isNull()) << "more than one profile";
                device = storage::ReadJsonFile(entry.path())["Device"][0];
            }
        }
        return device;
    }

    // Declared in the derived fixture, so it is set after the base constructor but before SetUp
    // calls Start.
    ScopedEnv program_dir{"CALVORN_PROGRAM_DIR", CALVORN_SOURCE_DIR};
};

// The text the page composed from a language key is made again in the new language.
TEST_F(KeyboardPageTest, ALanguageSwitchRetextsThePage) {
    // The label begins with the resolved Repeat_Delay_Time text and ends in "ms". After a language
    // switch it is composed again, replacing the text set by hand.
    dui::Control* delay = window->Manager().FindControl("repeat_delay_time_label1");
    ASSERT_NE(delay, nullptr);
    const std::string english = delay->GetText();
    ASSERT_EQ(english.rfind(context.Language().Resolve("Repeat_Delay_Time"), 0), 0u);
    // Overwritten so the test can tell whether the switch really recomposed the label.
    delay->SetText("composed in the old language");
    // The loop is drained after posting, so the label is recomposed by the time it is read.
    Post(kMsgApplyLanguage, 1, 0);
    const std::string after = delay->GetText();
    EXPECT_EQ(after.rfind(context.Language().Resolve("Repeat_Delay_Time"), 0), 0u) << after;
    EXPECT_EQ(after.substr(after.size() - 2), "ms");
}

// A lighting edit in the panel is saved and then written to the keyboard once.
TEST_F(KeyboardPageTest, AppliesItsProfileAndWritesALightingEditOnce) {
    // Applying the profile on arrival already wrote the key table and the parameters.
    ASSERT_GT(CommandsSeen(transport::CMD_WRITE_KEY_TABLE), 0);
    const int page_writes = CommandsSeen(transport::CMD_WRITE_PARAMS);
    ASSERT_GT(page_writes, 0);
    // The parameter page before the edit, kept to prove that only one byte changes.
    const std::vector<std::uint8_t> page_before = SettingsPage();

    auto* modes =
        dynamic_cast<dui::Combo*>(window->Manager().FindControl("light_combo_modeSelect"));
    ASSERT_NE(modes, nullptr);
    ASSERT_GT(modes->GetCount(), 1);
    // Selecting item 1 saves the profile and writes the parameters once more.
    ASSERT_TRUE(modes->SelectItem(1));
    loop.RunUntilIdle();

    // Exactly one more parameter write, not one per step of the change.
    EXPECT_EQ(CommandsSeen(transport::CMD_WRITE_PARAMS), page_writes + 1);
    std::vector<std::uint8_t> page_after = SettingsPage();
    EXPECT_EQ(page_after[1], 1);  // the effect byte
    // Once the effect byte is put back, the rest of the page must equal its earlier state.
    page_after[1] = page_before[1];
    EXPECT_EQ(page_after, page_before);
    EXPECT_EQ(SavedDevice()["LightInfo"]["SelectItem"].asInt(), 1);
}

// The keyboard's option controls reach its page: the Windows-key lock is saved and written,
// the repeat delay only saved.
TEST_F(KeyboardPageTest, OptionControlsAreSavedAndTheKeyboardOnesWritten) {
    // The parameter writes counted after start-up, compared with the counts after each option
    // change.
    const int page_writes = CommandsSeen(transport::CMD_WRITE_PARAMS);
    auto* lock = dynamic_cast<dui::Option*>(window->Manager().FindControl("winlockflag_option"));
    auto* delay = dynamic_cast<dui::Option*>(window->Manager().FindControl("repeat_delay_check_2"));
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(delay, nullptr);

    // The Windows-key lock is both saved and written, adding one parameter write.
    lock->Selected(true);
    loop.RunUntilIdle();
    EXPECT_EQ(CommandsSeen(transport::CMD_WRITE_PARAMS), page_writes + 1);
    EXPECT_EQ(SavedDevice()["SystemStages"]["WinFlag"].asInt(), 1);

    // The repeat delay option is only saved, so the count stays at one extra write.
    delay->Selected(true);
    loop.RunUntilIdle();
    // Still the count after the lock change, with no write for the delay.
    EXPECT_EQ(CommandsSeen(transport::CMD_WRITE_PARAMS), page_writes + 1);
    EXPECT_EQ(SavedDevice()["SystemStages"]["RepeatDelay"].asInt(), 2);
}

}  // namespace
}  // namespace calvorn::shell

namespace calvorn::shell {
namespace {

// Recording by the window path, end to end: the Qt host's tap (played here by hand) hands the
// keys and clicks that reach Calvorn's window to the hook, and the macro panel fills.
class MacroRecordingTest : public KeyboardPageTest {
protected:
    // On top of the keyboard page, this prepares the macro panel, adds one macro and shows the
    // Macros tab, so recordings go into that macro.
    void SetUp() override {
        KeyboardPageTest::SetUp();
        // PreparePanel fails when the page has no macro panel.
        panel = ui::MacroHandlers::PreparePanel(*window->CurrentPage());
        ASSERT_NE(panel, nullptr);
        // An empty result would leave no macro to record into.
        ASSERT_FALSE(panel->AddMacro().empty());
        Notify("macro_Op_tab", "selectchanged");  // the Macros tab in view
    }
    // A key goes through the current tap sink, which exists only while the hook records.
    void Key(std::uint16_t linux_code, bool press) {
        platform::InputTapSink* tap = platform::CurrentInputTapSink();
        ASSERT_NE(tap, nullptr);
        EXPECT_TRUE(tap->OnTapKey({linux_code, press, false}));  // kept from the window
        loop.RunUntilIdle();
    }
    // Sends a press and a release at the same point. The tap reports both as not kept, so the
    // window still gets the click.
    void Click(platform::TapButton button, int x, int y) {
        platform::InputTapSink* tap = platform::CurrentInputTapSink();
        ASSERT_NE(tap, nullptr);
        EXPECT_FALSE(tap->OnTapButton({button, true, x, y}));  // the window still gets clicks
        EXPECT_FALSE(tap->OnTapButton({button, false, x, y}));
        loop.RunUntilIdle();
    }
    // The device list is disabled while a recording runs, so the device cannot be switched
    // mid-recording.
    bool DeviceListEnabled() {
        return window->Manager().FindControl("device_select_layout")->IsEnabled();
    }

    ui::CMacroControlUI* panel = nullptr;
};

// Four actions are recorded: A down, A up, right button down and right button up. Each action's
// delay is the time until the next action, so 120 and 280 come first and the last two are 0.
TEST_F(MacroRecordingTest, RecordAndStopFillTheMacroWithTheTimeBetweenActions) {
    Notify("macro_btn_starredio", "click");
    ASSERT_TRUE(window->Recording()->IsRecording());
    EXPECT_TRUE(panel->IsRecording());
    // A recording started from the button appends to the macro.
    EXPECT_EQ(window->Hook().Mode(), macro::kModeRecordAppend);
    EXPECT_FALSE(DeviceListEnabled());
    EXPECT_EQ(window->StatusNotice(), "Recording keys and clicks made in the Calvorn window.");

    // Linux key code 30, A.
    Key(30, true);  // A
    loop.AdvanceBy(Millis(120));
    Key(30, false);
    loop.AdvanceBy(Millis(280));
    // The right click at (10, 10) is recorded, since the tap passes it on.
    Click(platform::TapButton::kRight, 10, 10);
    // The click on the stop button ends the recording and is not part of it.
    window->Manager().UpdateLayout();
    // Laid out first so the stop button has its real position.
    const dui::Rect stop = window->Manager().FindControl("macro_btn_stopredio")->GetPos();
    // This click lands on the stop button and is left out of the macro; the notification that
    // follows ends the recording.
    Click(platform::TapButton::kLeft, stop.left + 2, stop.top + 2);
    Notify("macro_btn_stopredio", "click");

    EXPECT_FALSE(window->Recording()->IsRecording());
    EXPECT_FALSE(panel->IsRecording());
    EXPECT_FALSE(window->Hook().IsActive());
    EXPECT_EQ(platform::CurrentInputTapSink(), nullptr);
    EXPECT_TRUE(DeviceListEnabled());
    EXPECT_EQ(window->StatusNotice(), "");
    // Two key actions and two button actions, with the stop click not counted.
    ASSERT_EQ(panel->ActionCount(), 4);
    // The press and the release of A show the same name.
    EXPECT_EQ(panel->NameText(0), panel->NameText(1));
    std::vector<int> delays;
    for (int row = 0; row < 4; ++row) {
        delays.push_back(macro::EventDelay(panel->ActionEvent(row)));
    }
    // The click's press and release come at the same fake time, so the third delay is 0. The
    // fourth is 0 because it is last.
    EXPECT_EQ(delays, (std::vector<int>{120, 280, 0, 0}));
    // Saved: the macro reads back with the same four actions.
    panel->SelectMacro();
    EXPECT_EQ(panel->ActionCount(), 4);
}

// With row 1 selected, the previous-row command records before it. With row 0 selected, the edit
// command replaces that row.
TEST_F(MacroRecordingTest, TheActionMenuRecordsBeforeAfterOrIntoTheSelectedRow) {
    Notify("macro_btn_starredio", "click");
    Key(30, true);
    Key(48, true);  // B
    Notify("macro_btn_stopredio", "click");
    ASSERT_EQ(panel->ActionCount(), 2);

    // Row 1 holds B.
    panel->SelectAction(1);
    // The record-before command puts the hook in kModeRecordBefore.
    window->MacroEditor()->OnMenuCommand("redio_previous_ignore_time");
    EXPECT_EQ(window->Hook().Mode(), macro::kModeRecordBefore);
    Key(46, true);  // C, just before B
    Notify("macro_btn_stopredio", "click");
    panel->SelectAction(0);
    // The edit command puts the hook in kModeRecordReplace for row 0.
    window->MacroEditor()->OnMenuCommand("macro_action_edit");
    EXPECT_EQ(window->Hook().Mode(), macro::kModeRecordReplace);
    Key(32, true);  // D replaces A
    Notify("macro_btn_stopredio", "click");
    const std::string b = panel->NameText(2);
    const std::string c = panel->NameText(1);
    EXPECT_NE(b, c);
    EXPECT_EQ(panel->ActionCount(), 3);
    // The Linux codes 32, 46 and 48 are stored as the USB HID usage ids of D, C and B: 0x07, 0x06
    // and 0x05.
    EXPECT_EQ(macro::EventButton(panel->ActionEvent(0)), 0x07);  // D
    EXPECT_EQ(macro::EventButton(panel->ActionEvent(1)), 0x06);  // C
    EXPECT_EQ(macro::EventButton(panel->ActionEvent(2)), 0x05);  // B
}

// Hiding the window ends a recording, and so does the page going away. In both cases what was
// recorded is saved.
TEST_F(MacroRecordingTest, ARecordingEndsAndIsKeptWhenTheDeviceGoesOrTheWindowCloses) {
    Notify("macro_btn_starredio", "click");
    Key(30, true);
    // The close button hides the window and stops the hook and the recording.
    Notify("closebtn", "click");
    EXPECT_FALSE(window->Hook().IsActive());
    EXPECT_FALSE(panel->IsRecording());
    EXPECT_TRUE(DeviceListEnabled());

    // A second recording is started to check the unplug path, with one key release.
    Notify("macro_btn_starredio", "click");
    Key(30, false);
    const std::filesystem::path folder_of_macros = panel->MacroFolder();
    // Unplugging removes the page, and the recording is saved first.
    keyboards.Unplug(0);
    Scan();
    EXPECT_FALSE(window->Hook().IsActive());
    EXPECT_EQ(platform::CurrentInputTapSink(), nullptr);
    EXPECT_FALSE(window->Recording()->IsRecording());
    // Both recorded actions were saved before the page went away.
    const Json::Value index = storage::ReadJsonFile(folder_of_macros / "macro.config");
    const std::string guid = index["MacroInfo"][0]["Guid"].asString();
    const Json::Value saved = storage::ReadJsonFile(folder_of_macros / (guid + ".mac"));
    // Two events in the saved file: the press from the first recording and the release from the
    // second, both kept in the one macro.
    EXPECT_EQ(saved["Events"].size(), 2u);
}

}  // namespace
}  // namespace calvorn::shell

// A keyboard that misbehaves on one request frame: for every fault kind the simulated
// keyboard strikes each frame of the attach path and of a settings write in turn, behind the
// real main window and keyboard page (fake clock for the UI timers, short reply timeouts).
// Whatever frame is struck: nothing crashes, no stale reply is taken as data, the profile on
// disk holds what it would hold without the fault, the failure is told (or was recovered by
// the transport itself), and once the fault is over keyboard and profile are in step again.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "device/keyboard_device.h"
#include "dui/combo.h"
#include "dui/fake_window_host.h"
#include "hid/virtual_hid_backend.h"
#include "platform/file_io.h"
#include "platform/test_support.h"
#include "platform/trace.h"
#include "shell/main_wnd.h"
#include "shell/shell_test_doubles.h"
#include "sim/simulate_option.h"
#include "sim/simulated_keyboards.h"
#include "storage/json_file.h"
#include "transport/report_protocol.h"
#include "ui/controls/custom_controls.h"
#include "ui/device_option_ui.h"

namespace calvorn::shell {
namespace {

using platform::Millis;
using platform::testing::ScopedEnv;
using platform::testing::TempFolder;
using testing::AnsweringPrompt;
using testing::StillFrame;
namespace fs = std::filesystem;

constexpr int kReplyTimeoutMs = 30;
constexpr std::size_t kSettingsBytes = 26;
constexpr std::size_t kKeyTableBytes = 126 * 3;
constexpr std::string_view kEndRetriedTrace = "end of session failed, sending it once more";

// What the keyboard and the profile hold.
struct State {
    std::vector<std::uint8_t> settings;   // the active settings page
    std::vector<std::uint8_t> key_table;  // the used part of the key table
    Json::Value device;                   // the profile's device record
    std::string profile_bytes;
};

// One program with one simulated keyboard, attached cleanly once.
class Rig {
public:
    explicit Rig(sim::SimKeyboardConfig config = sim::DefaultSimKeyboardConfig(0x4E93)) {
        config.record_frames = true;
        context.Resources().LoadIndex("res.xml");
        ui::RegisterCustomControls(context.Factory());
        ui::RegisterDeviceEntryControls(context.Factory());
        messages.instance_activate = RegisterInstanceActivate();
        RegisterCooperationMessages(messages);
        MainWndOptions options;
        options.scanner_thread = false;
        options.updater_program = folder / "Update" / "updater";
        window = std::make_unique<CMainWnd>(context, messages, backend, prompt, options);
        EXPECT_TRUE(window->Create());
        window->AttachFrame(&frame);
        window->Manager().SetHost(&host);
        window->Manager().SetWindowSize({800, 572});
        window->Manager().UpdateLayout();

        keyboards.Plug(config);
        Scan();
        page = dynamic_cast<device::CTalvexKeyboardDevice*>(window->CurrentPage());
        if (page != nullptr) {
            page->PrimaryChannel().SetTimeouts(kReplyTimeoutMs, kReplyTimeoutMs);
        }
        loop.AdvanceBy(Millis(500));
        loop.RunUntilIdle();
    }
    ~Rig() { window.reset(); }

    void Scan() {
        window->Scanner()->Cycle();
        loop.RunUntilIdle();
    }
    sim::SimKeyboard& Keyboard() { return keyboards.Keyboard(0); }

    // Strikes the `n`th frame from now (from 1) with `fault`.
    void Strike(int n, const sim::SimFaultRequest& fault) {
        Keyboard().PlanFault(Keyboard().FrameCount() + static_cast<std::uint64_t>(n),
                             fault.Fault());
    }
    // Unplugs and plugs the keyboard in again, and lets its page read it.
    void Reattach() {
        keyboards.Unplug(0);
        Scan();
        keyboards.Replug(0);
        Scan();
        loop.AdvanceBy(Millis(500));
        loop.RunUntilIdle();
    }
    // The lighting panel's effect combo picks another effect.
    void ChangeEffect(int item) {
        auto* modes =
            dynamic_cast<dui::Combo*>(window->Manager().FindControl("light_combo_modeSelect"));
        ASSERT_NE(modes, nullptr);
        ASSERT_TRUE(modes->SelectItem(item));
        loop.RunUntilIdle();
    }
    // The fault is over: a keyboard pulled out is plugged in again, and the page's timers run.
    void LetItRecover() {
        if (!keyboards.IsAttached(0)) {
            Scan();
            keyboards.Replug(0);
            Scan();
            loop.AdvanceBy(Millis(500));
            loop.RunUntilIdle();
        }
        for (int i = 0; i < 2; ++i) {
            loop.AdvanceBy(device::kResyncDelay);
            loop.RunUntilIdle();
        }
    }

    fs::path ProfilePath() const {
        for (const auto& entry : fs::directory_iterator(folder / "data" / "Calvorn" / "keyboard")) {
            if (entry.path().extension() == ".Json") {
                return entry.path();
            }
        }
        return {};
    }
    State Now() {
        const sim::SimMemory memory = Keyboard().Memory();
        const std::size_t at = memory.params[0] * device::kKeyboardPageStride;
        State state;
        state.settings.assign(memory.params.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                              memory.params.begin() + static_cast<std::ptrdiff_t>(at) +
                                  static_cast<std::ptrdiff_t>(kSettingsBytes));
        state.key_table.assign(memory.key_table.begin(), memory.key_table.begin() + kKeyTableBytes);
        const fs::path profile = ProfilePath();
        state.device = storage::ReadJsonFile(profile)["Device"];
        state.profile_bytes = platform::ReadWholeFile(profile).value_or("");
        return state;
    }
    // The page's copy of the key table is the keyboard's, not some other reply's bytes.
    bool PageTableIsTheKeyboards() {
        const sim::SimMemory memory = Keyboard().Memory();
        const auto& image = page->KeyTableImage();
        return std::equal(image.begin(), image.begin() + kKeyTableBytes, memory.key_table.begin());
    }
    bool FailureTold() const {
        for (const std::string& line : traces.Lines()) {
            if (line.starts_with("status: ") || line == kEndRetriedTrace) {
                return true;
            }
        }
        return false;
    }

    platform::TraceCapture traces;
    TempFolder folder;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", folder.path().string()};
    ScopedEnv data{"CALVORN_DATA_HOME", (folder / "data").string()};
    ScopedEnv program_dir{"CALVORN_PROGRAM_DIR", CALVORN_SOURCE_DIR};
    platform::FakeClock clock;
    platform::UiLoop loop{clock};
    dui::UiContext context{loop, fs::path(CALVORN_SOURCE_DIR) / "skin"};
    dui::testing::FakeWindowHost host;
    hid::VirtualHidBackend backend;
    sim::SimulatedKeyboards keyboards{backend};
    RegisteredMessages messages;
    StillFrame frame;
    AnsweringPrompt prompt;
    std::unique_ptr<CMainWnd> window;
    device::CTalvexKeyboardDevice* page = nullptr;
};

struct FaultCase {
    const char* option;  // as given to --sim-fault, without @N
};

void PrintTo(const FaultCase& fault, std::ostream* out) {
    *out << fault.option;
}

class DeviceFaultTest : public ::testing::TestWithParam<FaultCase> {
protected:
    sim::SimFaultRequest Fault() const {
        const sim::SimFaultParse parse =
            sim::ParseSimFaultOption(std::string(GetParam().option) + "@1");
        EXPECT_TRUE(parse.ok()) << parse.error;
        return parse.fault;
    }

    // Checks the invariants after the struck frame, and again once the fault is over.
    void Check(Rig& rig, const State& expected) {
        EXPECT_TRUE(rig.FailureTold()) << "the fault went unnoticed";
        EXPECT_EQ(rig.Now().device, expected.device) << "the profile changed by the fault";
        rig.LetItRecover();
        ASSERT_NE(rig.page, nullptr);
        const State after = rig.Now();
        EXPECT_EQ(after.device, expected.device);
        EXPECT_EQ(after.settings, expected.settings) << "keyboard settings out of step";
        EXPECT_EQ(after.key_table, expected.key_table) << "key table out of step";
        EXPECT_TRUE(rig.page->KeyTableRead());
        EXPECT_TRUE(rig.PageTableIsTheKeyboards());
        EXPECT_FALSE(rig.page->OutOfStep());
        EXPECT_EQ(rig.window->StatusNotice(), "");
    }
};

// One keyboard is struck again and again: every case starts from the state in step that the
// case before it had to restore.
TEST_P(DeviceFaultTest, EveryFrameOfAttachAndOfASettingsWrite) {
    const sim::SimFaultRequest fault = Fault();
    Rig rig;
    ASSERT_NE(rig.page, nullptr);
    const int attach_frames = static_cast<int>(rig.Keyboard().FrameCount());
    ASSERT_GE(attach_frames, 20);

    for (int frame = 1; frame <= attach_frames; ++frame) {
        SCOPED_TRACE("attach, frame " + std::to_string(frame));
        const State before = rig.Now();
        rig.traces.Clear();
        rig.Strike(frame, fault);
        rig.Reattach();
        Check(rig, before);
        EXPECT_EQ(rig.Now().profile_bytes, before.profile_bytes);
        if (HasFatalFailure()) {
            return;
        }
    }

    // A settings write (begin, the page, end) of a new effect each time.
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE("settings write, frame " + std::to_string(frame));
        State expected = rig.Now();
        expected.device[0]["LightInfo"]["SelectItem"] = frame;
        expected.settings[0] = static_cast<std::uint8_t>(frame);  // the effect byte
        rig.traces.Clear();
        rig.Strike(frame, fault);
        rig.ChangeEffect(frame);
        Check(rig, expected);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// A keyboard whose tables cannot be read (here: it reports no key positions) is tried a few
// times on the timer, then reported; no key table is ever written from the unread one.
TEST(DeviceTableReadTest, AnUnreadableKeyTableIsRetriedThenReportedAndNeverWritten) {
    sim::SimKeyboardConfig config = sim::DefaultSimKeyboardConfig(0x4E93);
    config.key_count = 0;
    Rig rig(config);
    ASSERT_NE(rig.page, nullptr);
    // A table read is the session that starts with the device information.
    const auto table_reads = [&rig] {
        const std::vector<transport::Frame> log = rig.Keyboard().RequestLog();
        int reads = 0;
        for (std::size_t i = 1; i < log.size(); ++i) {
            reads += log[i - 1][transport::kCommandByte] == transport::CMD_BEGIN &&
                             log[i][transport::kCommandByte] == transport::CMD_READ_INFO
                         ? 1
                         : 0;
        }
        return reads;
    };
    const int reads_at_attach = table_reads();
    for (int i = 0; i < device::kTableReadRetries + 1; ++i) {
        rig.loop.AdvanceBy(device::kTableReadRetryDelay);
        rig.loop.RunUntilIdle();
    }
    EXPECT_EQ(table_reads() - reads_at_attach, device::kTableReadRetries);
    EXPECT_FALSE(rig.page->KeyTableRead());
    EXPECT_EQ(rig.window->StatusNotice(),
              "The keyboard's key layout could not be read. Unplug the keyboard and plug it in "
              "again.");
    for (const transport::Frame& request : rig.Keyboard().RequestLog()) {
        EXPECT_NE(request[transport::kCommandByte], transport::CMD_WRITE_KEY_TABLE);
    }
    EXPECT_EQ(rig.Keyboard().Memory().key_table, sim::SimKeyboard(config).Memory().key_table);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeviceFaultTest,
                         ::testing::Values(FaultCase{"timeout"}, FaultCase{"late"},
                                           FaultCase{"wrong-command"}, FaultCase{"status-ff"},
                                           FaultCase{"status-fe"}, FaultCase{"unplug"}),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                             std::string name = param.param.option;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace calvorn::shell

// The input hook's global source against the real kernel: uinput keyboards and mice, read
// back through /dev/input/event* by EvdevInputSource. Outside a machine with a writable
// /dev/uinput (these run in the guest that scripts/kernel-test boots) every test skips.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "macro/device_hook.h"
#include "macro/evdev_input_source.h"
#include "macro/macro_event.h"
#include "macro/macro_recorder.h"
#include "macro/virtual_input_source.h"
#include "platform/ui_loop.h"

namespace calvorn::macro {
namespace {

using namespace std::chrono_literals;

// access() checks with the real user and group IDs, so this answers for whoever launched the test
// binary: the guest run as root passes, an ordinary host run without uinput rights skips.
bool HaveUinput() {
    return ::access("/dev/uinput", R_OK | W_OK) == 0;
}

// The do/while(false) lets the macro stand as one statement after an if; GTEST_SKIP returns from
// the calling function, so it belongs in a void function such as SetUp.
#define SKIP_WITHOUT_UINPUT()                                                                   \
    do {                                                                                        \
        if (!HaveUinput()) {                                                                    \
            GTEST_SKIP() << "no writable /dev/uinput here; run these with scripts/kernel-test"; \
        }                                                                                       \
    } while (false)

// The event node of the input device called `name`, once the kernel has made it.
std::string WaitForNode(const std::string& name, std::chrono::milliseconds limit = 5s) {
    // The kernel makes the node some time after UI_DEV_CREATE, so the directory is scanned again
    // every 20 ms until `limit`. An empty result means no device of that name appeared, which
    // callers read either as failure or as the device being gone.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        std::error_code error;
        // The error_code overload keeps a missing or unreadable /dev/input from throwing; the scan
        // then finds nothing and the loop retries.
        for (const auto& entry : std::filesystem::directory_iterator("/dev/input", error)) {
            // A prefix test: only eventN nodes carry EVIOCGNAME, so other nodes in the folder are
            // passed over.
            if (entry.path().filename().string().rfind("event", 0) != 0) {
                continue;
            }
            // Nodes this process may not open, or that vanished during the scan, are skipped
            // rather than failing the search.
            const int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            // The buffer is zeroed and the ioctl given one byte less than its size, so the name
            // stays NUL-terminated for the comparison; if two devices share a name, the first in
            // directory order wins.
            char buffer[256] = {};
            const bool match =
                ioctl(fd, EVIOCGNAME(sizeof buffer - 1), buffer) >= 0 && name == buffer;
            close(fd);
            if (match) {
                return entry.path();
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    return {};
}

// A keyboard or mouse made with /dev/uinput.
class UinputDevice {
public:
    enum class Kind { kKeyboard, kMouse };

    UinputDevice(Kind kind, std::string name) : name_(std::move(name)) {
        // O_NONBLOCK keeps writes to uinput from blocking the test thread.
        fd_ = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            return;
        }
        ioctl(fd_, UI_SET_EVBIT, EV_KEY);
        ioctl(fd_, UI_SET_EVBIT, EV_SYN);
        if (kind == Kind::kKeyboard) {
            // Every key the tests send (letters, Caps Lock, Right Ctrl) lies in this range, and a
            // key not advertised here could not be emitted.
            for (int key = KEY_ESC; key <= KEY_COMPOSE; ++key) {
                ioctl(fd_, UI_SET_KEYBIT, key);
            }
        } else {
            // The mouse gets the five buttons the tests press plus X and Y axes, although no test
            // moves it.
            for (const int button : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA}) {
                ioctl(fd_, UI_SET_KEYBIT, button);
            }
            ioctl(fd_, UI_SET_EVBIT, EV_REL);
            ioctl(fd_, UI_SET_RELBIT, REL_X);
            ioctl(fd_, UI_SET_RELBIT, REL_Y);
        }
        uinput_setup setup{};
        setup.id.bustype = BUS_USB;
        setup.id.vendor = 0x1234;
        // Bus and vendor are shared; the product tells the keyboard from the mouse.
        setup.id.product = kind == Kind::kKeyboard ? 0x0001 : 0x0002;
        // setup was zero-initialised and at most size-1 bytes are copied, so the name stays
        // terminated; a longer name would be cut and WaitForNode, looking for the full name, would
        // never find it.
        std::strncpy(setup.name, name_.c_str(), UINPUT_MAX_NAME_SIZE - 1);
        // On failure fd_ goes back to -1, so Ok() is false and the destructor's Unplug does
        // nothing.
        if (ioctl(fd_, UI_DEV_SETUP, &setup) < 0 || ioctl(fd_, UI_DEV_CREATE) < 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
        // node_ stays empty if the kernel never shows the node within the search limit, which also
        // makes Ok() false.
        node_ = WaitForNode(name_);
    }
    ~UinputDevice() { Unplug(); }

    bool Ok() const { return fd_ >= 0 && !node_.empty(); }
    const std::string& Node() const { return node_; }
    // fd_ = -1 makes Unplug idempotent, so a test that unplugs early does not destroy the device
    // twice when the destructor runs.
    void Unplug() {
        if (fd_ >= 0) {
            ioctl(fd_, UI_DEV_DESTROY);
            close(fd_);
            fd_ = -1;
        }
    }
    // The key event and its SYN_REPORT go out in one write, so readers see a complete report.
    // Value 1 presses, 0 releases, 2 is a held key's repeat; the ASSERT only returns from Key, not
    // from the test.
    void Key(int code, int value) {
        input_event events[2] = {};
        events[0].type = EV_KEY;
        events[0].code = static_cast<std::uint16_t>(code);
        events[0].value = value;
        events[1].type = EV_SYN;
        events[1].code = SYN_REPORT;
        ASSERT_EQ(write(fd_, events, sizeof events), static_cast<ssize_t>(sizeof events));
    }
    void Tap(int code) {
        Key(code, 1);
        Key(code, 0);
    }

private:
    std::string name_;
    std::string node_;
    int fd_ = -1;
};

// Another program reading a device: the key events that reach it.
class SecondReader {
public:
    // The node is opened non-blocking so Keys can drain it without ever waiting on an empty queue;
    // this fd plays the desktop or any other program reading the device.
    explicit SecondReader(const std::string& node)
        : fd_(open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~SecondReader() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool Ok() const { return fd_ >= 0; }
    // Key events (code, value) read within `wait`.
    std::vector<std::pair<int, int>> Keys(std::chrono::milliseconds wait) {
        std::vector<std::pair<int, int>> keys;
        const auto until = std::chrono::steady_clock::now() + wait;
        do {
            input_event event{};
            while (read(fd_, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
                if (event.type == EV_KEY) {
                    keys.emplace_back(event.code, event.value);
                }
            }
            std::this_thread::sleep_for(10ms);
        } while (std::chrono::steady_clock::now() < until);
        return keys;
    }

private:
    int fd_;
};

// Recorded rows, appended as a macro panel appends them.
class Rows final : public IRecordingRows {
public:
    // SelectedRow is always the newest row (-1 while empty), so the recorder's per-row edits such
    // as delays land on the row it just appended.
    int RowCount() override { return static_cast<int>(events.size()); }
    int SelectedRow() override { return static_cast<int>(events.size()) - 1; }
    // Placement is ignored: every insert appends, matching kAppend recording.
    void InsertRow(const Json::Value& event, Placement) override { events.push_back(event); }
    void ReplaceSelectedInput(int, int) override {}
    // The delay is stored as a string under "Delay" of the row `row` indexes directly.
    void SetRowDelay(int row, int delay) override {
        events[static_cast<std::size_t>(row)]["Delay"] = std::to_string(delay);
    }
    bool IsOnStopButton(int, int) override { return false; }

    // Renders each row as type:button:down|up; for instance an A press becomes "10:4:down", 4
    // being A's usage.
    std::vector<std::string> Actions() const {
        std::vector<std::string> out;
        for (const Json::Value& e : events) {
            out.push_back(std::to_string(EventType(e)) + ":" + std::to_string(EventButton(e)) +
                          (IsPress(e) ? ":down" : ":up"));
        }
        return out;
    }
    std::vector<Json::Value> events;
};

// The main window's part: the hook's append messages go to a recorder over Rows.
class Recorder final : public platform::MessageHandler {
public:
    // Holds the loop by reference; in the fixture `loop` is declared before `recorder`, so it is
    // built first and outlives it.
    explicit Recorder(platform::UiLoop& loop) : loop_(loop) {}
    platform::LResult HandleMessage(platform::WindowHandle, platform::MessageId message,
                                    platform::WParam wparam, platform::LParam lparam) override {
        const HookMessages& m = RegisteredHookMessages();
        const platform::Millis now = loop_.GetClock().Now();
        if (message == m.key_record[0]) {
            // lparam carries a pointer to the hook's record, read only while this message is
            // handled.
            const auto& record = *reinterpret_cast<const KeyHookRecord*>(lparam);
            // Key rows take their time from KeySeenAt, so delays follow the device's own stamps
            // even when the window handled the events late; mouse rows use the loop's current
            // time.
            recorder.RecordKey(Placement::kAppend, wparam, record, KeySeenAt(record, now), rows,
                               last);
        } else if (message == m.mouse_record[0]) {
            recorder.RecordMouse(Placement::kAppend, wparam,
                                 *reinterpret_cast<const MouseHookRecord*>(lparam), now, rows,
                                 last);
        }
        // Counts every message, recognised or not.
        ++messages;
        return 0;
    }
    MacroRecorder recorder;
    LastRecordedInputs last;
    Rows rows;
    int messages = 0;

private:
    platform::UiLoop& loop_;
};

class EvdevHookKernelTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_UINPUT();
        keyboard =
            std::make_unique<UinputDevice>(UinputDevice::Kind::kKeyboard, "calvorn test keyboard");
        mouse = std::make_unique<UinputDevice>(UinputDevice::Kind::kMouse, "calvorn test mouse");
        ASSERT_TRUE(keyboard->Ok());
        ASSERT_TRUE(mouse->Ok());
        // The recorder's window is the target the hook sends its append messages to.
        target = loop.CreateWindow(&recorder);
    }
    // The raw pointer is taken before ownership moves into CDeviceHook and stays valid while
    // `hook` lives; the virtual source goes first, and StartRecording checks the evdev one is the
    // one made active.
    void MakeHook(EvdevInputSource::Options options = {}) {
        auto evdev = std::make_unique<EvdevInputSource>(loop, options);
        source = evdev.get();
        hook = std::make_unique<CDeviceHook>(loop, std::make_unique<VirtualInputSource>(),
                                             std::move(evdev));
    }
    // Starts recording (append) and waits until the test keyboard is held back.
    void StartRecording(TimingMode timing = TimingMode::kIgnoreTime) {
        // The recorder is begun before the hook starts, so the first message already finds it
        // ready.
        recorder.recorder.Begin(timing, loop.GetClock().Now(), 0, recorder.last);
        ASSERT_TRUE(hook->StartHook(0, kModeRecordAppend, target, true, true));
        ASSERT_EQ(hook->ActiveSource(), source);
    }
    // Messages reach Recorder only when the loop runs, so this pumps the loop between checks,
    // every 5 ms, until `done` holds or `limit` passes.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            loop.ProcessPending();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    bool WaitHeld() {
        // Every keyboard of the machine, the test's among them, is held back.
        return PumpUntil([this] {
            // All keyboards the source knows, not only the test's, must be grabbed, and at least
            // one must exist.
            return source->KeyboardCount() > 0 && source->GrabbedCount() == source->KeyboardCount();
        });
    }
    bool WaitRows(int rows) {
        return PumpUntil([this, rows] { return recorder.rows.RowCount() >= rows; });
    }

    platform::UiLoop loop;
    Recorder recorder{loop};
    platform::WindowHandle target = 0;
    std::unique_ptr<UinputDevice> keyboard;
    std::unique_ptr<UinputDevice> mouse;
    EvdevInputSource* source = nullptr;
    std::unique_ptr<CDeviceHook> hook;
};

TEST_F(EvdevHookKernelTest, KeysAndButtonsOfEveryDeviceAreRecordedWithTheTimeBetweenThem) {
    MakeHook();
    StartRecording(TimingMode::kRecordTime);
    ASSERT_TRUE(WaitHeld());
    EXPECT_GE(source->KeyboardCount(), 1u);
    EXPECT_GE(source->PointerCount(), 1u);

    // The window is busy while A is held: both halves are handled together, and the delay
    // still follows the keyboard's own time stamps.
    keyboard->Key(KEY_A, 1);
    // Repeats (value 2) are sent, yet the expected list has a single A down, so repeats make no
    // rows.
    for (int repeat = 0; repeat < 5; ++repeat) {
        keyboard->Key(KEY_A, 2);  // the kernel's repeats of a held key
    }
    // The 150 ms hold sets the first delay; the 2000 ms upper margin allows for a slow emulated
    // guest.
    std::this_thread::sleep_for(150ms);
    keyboard->Key(KEY_A, 0);
    ASSERT_TRUE(WaitRows(2));
    std::this_thread::sleep_for(300ms);
    keyboard->Key(KEY_RIGHTCTRL, 1);
    ASSERT_TRUE(WaitRows(3));
    mouse->Tap(BTN_LEFT);
    mouse->Key(BTN_SIDE, 1);
    mouse->Key(BTN_EXTRA, 1);
    ASSERT_TRUE(WaitRows(6));
    // Pumping a further 200 ms delivers whatever is still queued, and the exact list below then
    // pins the rows at seven.
    PumpUntil([] { return false; }, 200ms);  // nothing more comes

    EXPECT_EQ(recorder.rows.Actions(),
              (std::vector<std::string>{"10:4:down", "10:4:up", "9:16:down", "1:1:down", "1:1:up",
                                        "1:8:down", "1:16:down"}));
    const int first = EventDelay(recorder.rows.events[0]);
    const int second = EventDelay(recorder.rows.events[1]);
    EXPECT_GE(first, 150);
    EXPECT_LT(first, 150 + 2000);
    EXPECT_GE(second, 300);
    EXPECT_LT(second, 300 + 2000);
    // The newest row has no following input, so its delay stays 0.
    EXPECT_EQ(EventDelay(recorder.rows.events.back()), 0);
}

TEST_F(EvdevHookKernelTest, AHeldBackKeyboardReachesNoOtherReaderUntilRecordingStops) {
    SecondReader other(keyboard->Node());
    ASSERT_TRUE(other.Ok());
    MakeHook();
    StartRecording();
    ASSERT_TRUE(WaitHeld());
    EXPECT_TRUE(source->PassesLockKeys());
    EXPECT_EQ(hook->Notice(), "");

    keyboard->Tap(KEY_B);
    ASSERT_TRUE(WaitRows(2));
    // While grabbed, the tapped B reaches the recorder but never this other reader.
    EXPECT_TRUE(other.Keys(200ms).empty());

    hook->StopHook();
    // StopHook releases the grabs before it returns: the count is zero right away.
    EXPECT_EQ(source->GrabbedCount(), 0u);
    keyboard->Tap(KEY_C);
    EXPECT_EQ(other.Keys(300ms), (std::vector<std::pair<int, int>>{{KEY_C, 1}, {KEY_C, 0}}));
}

TEST_F(EvdevHookKernelTest, CapsLockIsRecordedAndStillReachesTheDesktop) {
    MakeHook();
    StartRecording();
    ASSERT_TRUE(WaitHeld());
    // The lock-key passing device is a separate input node the source creates while recording.
    const std::string lock_node = WaitForNode(std::string(kLockKeysDeviceName));
    ASSERT_FALSE(lock_node.empty());
    SecondReader desktop(lock_node);
    ASSERT_TRUE(desktop.Ok());

    keyboard->Tap(KEY_CAPSLOCK);
    keyboard->Tap(KEY_A);
    ASSERT_TRUE(WaitRows(4));
    // 57 is 0x39, Caps Lock's usage.
    EXPECT_EQ(recorder.rows.Actions()[0], "10:57:down");  // Caps Lock, usage 0x39
    // The lock key is passed on; the other key is not.
    EXPECT_EQ(desktop.Keys(300ms),
              (std::vector<std::pair<int, int>>{{KEY_CAPSLOCK, 1}, {KEY_CAPSLOCK, 0}}));
    hook->StopHook();
    // The passing device goes with the recording.
    EXPECT_TRUE(WaitForNode(std::string(kLockKeysDeviceName), 300ms).empty());
}

TEST_F(EvdevHookKernelTest, WithoutUinputNothingIsHeldBackAndTheUserIsTold) {
    SecondReader other(keyboard->Node());
    EvdevInputSource::Options options;
    // A uinput path that cannot be opened: the hook still records but holds nothing back and sets
    // the notice.
    options.uinput = "/nonexistent/uinput";
    MakeHook(options);
    StartRecording();
    EXPECT_EQ(hook->Notice(), kNoticeKeysNotHeld);
    keyboard->Tap(KEY_D);
    ASSERT_TRUE(WaitRows(2));
    EXPECT_EQ(source->GrabbedCount(), 0u);
    EXPECT_EQ(other.Keys(300ms), (std::vector<std::pair<int, int>>{{KEY_D, 1}, {KEY_D, 0}}));
}

TEST_F(EvdevHookKernelTest, AStalledWindowGetsItsKeyboardsTakenBack) {
    SecondReader other(keyboard->Node());
    EvdevInputSource::Options options;
    // With a 100 ms heartbeat and a 1000 ms limit, the 2500 ms below without pumping is well past
    // the stall, and the release happens with no loop running.
    options.stall_limit = 1000ms;
    options.heartbeat = 100ms;
    MakeHook(options);
    StartRecording();
    ASSERT_TRUE(WaitHeld());
    // The UI thread stops answering: nobody runs the loop for a while.
    std::this_thread::sleep_for(2500ms);
    EXPECT_TRUE(source->ReleasedByWatchdog());
    EXPECT_EQ(source->GrabbedCount(), 0u);
    keyboard->Tap(KEY_E);
    EXPECT_EQ(other.Keys(300ms), (std::vector<std::pair<int, int>>{{KEY_E, 1}, {KEY_E, 0}}));
    // Recording goes on, now without holding keys back.
    ASSERT_TRUE(WaitRows(2));
    EXPECT_TRUE(hook->IsActive());
}

TEST_F(EvdevHookKernelTest, AnUnpluggedKeyboardLeavesTheRecordingRunning) {
    MakeHook();
    StartRecording();
    ASSERT_TRUE(WaitHeld());
    // Other keyboards of the machine may be grabbed too, so the check is one fewer than before,
    // not zero.
    const std::size_t held = source->GrabbedCount();
    keyboard->Unplug();
    ASSERT_TRUE(PumpUntil([this, held] { return source->GrabbedCount() == held - 1; }));
    mouse->Tap(BTN_RIGHT);
    ASSERT_TRUE(WaitRows(2));
    EXPECT_TRUE(hook->IsActive());
    hook->StopHook();
}

// However the program ends, the kernel drops its grabs with its files: a process that holds a
// keyboard and is killed leaves it working.
TEST_F(EvdevHookKernelTest, AKeyboardHeldByAProcessThatIsKilledWorksAgain) {
    SecondReader other(keyboard->Node());
    int ready[2];
    // The child writes one byte once it holds a keyboard. The parent closes its write end first,
    // so if the child exits without writing, the read returns 0 and fails instead of hanging.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child never returns into the test framework: it leaves only by _exit or by the parent's
    // SIGKILL.
    if (child == 0) {
        platform::UiLoop child_loop;
        EvdevInputSource evdev(child_loop);
        struct Ignore final : IInputSink {
            void OnKeyInput(const KeyInput&) override {}
            void OnButtonInput(const ButtonInput&) override {}
        } sink;
        if (!evdev.Start(sink, true)) {
            _exit(1);
        }
        for (;;) {
            child_loop.ProcessPending();
            if (evdev.GrabbedCount() > 0) {
                const char byte = 1;
                if (write(ready[1], &byte, 1) != 1) {
                    _exit(2);
                }
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        for (;;) {
            child_loop.ProcessPending();
            std::this_thread::sleep_for(5ms);
        }
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    keyboard->Tap(KEY_F);
    EXPECT_TRUE(other.Keys(200ms).empty());
    // SIGKILL runs no destructors; the grab goes when the kernel closes the child's files, and
    // waitpid makes sure that has happened before G is tapped.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    keyboard->Tap(KEY_G);
    EXPECT_EQ(other.Keys(300ms), (std::vector<std::pair<int, int>>{{KEY_G, 1}, {KEY_G, 0}}));
}

}  // namespace
}  // namespace calvorn::macro

/*
 * Tests CDeviceHook, which takes input from a window-level or a global VirtualInputSource,
 * depending on the mode, and sends each key or button to a target window as a registered hook
 * message whose lParam points at a key or mouse record. The fixture hands both sources to the hook
 * but keeps raw pointers to them. This lets a test fire events on whichever source is running and
 * see what the Target handler recorded. Separate tests cover how message ids are registered and
 * mapped from modes, and how WindowInputSource, fed through the platform input tap with a fake
 * clock, drops auto-repeated keys.
 */
#include "macro/device_hook.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "macro/virtual_input_source.h"
#include "macro/window_input_source.h"
#include "platform/input_tap.h"

namespace calvorn::macro {
namespace {

// Linux input codes: 30 is A, 97 is right Ctrl and 183 is F13. The first test shows that F13
// produces no message.
constexpr std::uint16_t kKeyA = 30;
constexpr std::uint16_t kKeyRightCtrl = 97;
constexpr std::uint16_t kKeyF13 = 183;

// What the target window received: the message, wParam and a copy of the record.
struct Received {
    // Only one of key and mouse is filled, as IsKeyMessage decides; the other stays
    // value-initialised.
    platform::MessageId message;
    platform::WParam wparam;
    KeyHookRecord key;
    MouseHookRecord mouse;
};

// Records every message it receives. on_message lets a test run code in the middle of a delivery,
// for example stopping the hook from inside its own callback.
class Target final : public platform::MessageHandler {
public:
    platform::LResult HandleMessage(platform::WindowHandle, platform::MessageId message,
                                    platform::WParam wparam, platform::LParam lparam) override {
        Received r{message, wparam, {}, {}};
        if (IsKeyMessage(message)) {
            // The record behind lParam is copied into r, so the stored entry does not depend on
            // that pointer once the call returns.
            r.key = *reinterpret_cast<const KeyHookRecord*>(lparam);
        } else {
            r.mouse = *reinterpret_cast<const MouseHookRecord*>(lparam);
        }
        received.push_back(r);
        // Runs after the record is stored, so a handler that stops the hook still leaves this
        // message counted.
        if (on_message) {
            on_message();
        }
        return 0;
    }
    // Any id that is not one of the mouse_record ids counts as a key message, so an unexpected id
    // would be read as a KeyHookRecord.
    static bool IsKeyMessage(platform::MessageId message) {
        const HookMessages& m = RegisteredHookMessages();
        for (platform::MessageId id : m.mouse_record) {
            if (id == message) {
                return false;
            }
        }
        return true;
    }
    std::vector<Received> received;
    std::function<void()> on_message;
};

class DeviceHookTest : public ::testing::Test {
protected:
    // The raw pointers are taken before the unique_ptrs are moved into the hook, which then owns
    // both sources. The pointers stay valid only while hook_ lives.
    DeviceHookTest() {
        auto window = std::make_unique<VirtualInputSource>("window");
        auto global = std::make_unique<VirtualInputSource>("global");
        window_ = window.get();
        global_ = global.get();
        hook_ = std::make_unique<CDeviceHook>(loop_, std::move(window), std::move(global));
        target_ = loop_.CreateWindow(&handler_);
    }

    // clock_ comes before loop_ because members are built in declaration order and loop_ is built
    // from clock_.
    platform::FakeClock clock_;
    platform::UiLoop loop_{clock_};
    Target handler_;
    platform::WindowHandle target_ = 0;
    VirtualInputSource* window_ = nullptr;
    VirtualInputSource* global_ = nullptr;
    // Declared last, so it is destroyed first, before the loop it was given.
    std::unique_ptr<CDeviceHook> hook_;
};

// In single-key mode, the window source captures and swallows keys. Only keys with a row produce
// messages, and no mouse message is ever sent.
TEST_F(DeviceHookTest, KeyCaptureSendsTheScanCodeAndExtendedFlagOfEachPressAndRelease) {
    ASSERT_TRUE(hook_->StartHook(0, kModeSingleKey, target_, true, true));
    // Key capture listens to Calvorn's own window even when global input is available.
    EXPECT_TRUE(window_->SwallowsKeys());
    EXPECT_FALSE(global_->IsRunning());

    window_->Key(kKeyA, true);
    window_->Key(kKeyA, false);
    window_->Key(kKeyRightCtrl, true);
    window_->Key(kKeyF13, true);                      // no row: not sent
    window_->Button(MouseButton::kLeft, true, 5, 5);  // mode 1 sends no mouse messages

    // Expected: A down, A up, right Ctrl down. A gives scan code 0x1E without the extended flag
    // and virtual key 0x41. Right Ctrl gives 0x1D with the extended flag set.
    const platform::MessageId single = RegisteredHookMessages().key_single;
    ASSERT_EQ(handler_.received.size(), 3u);
    EXPECT_EQ(handler_.received[0].message, single);
    EXPECT_EQ(handler_.received[0].wparam, kKeyDown);
    EXPECT_EQ(handler_.received[0].key.scan_code, 0x1Eu);
    EXPECT_EQ(handler_.received[0].key.flags & kKeyFlagExtended, 0u);
    EXPECT_EQ(handler_.received[0].key.virtual_key, 0x41u);
    EXPECT_EQ(handler_.received[1].wparam, kKeyUp);
    EXPECT_EQ(handler_.received[2].key.scan_code, 0x1Du);
    EXPECT_EQ(handler_.received[2].key.flags & kKeyFlagExtended, kKeyFlagExtended);

    hook_->StopHook();
    EXPECT_FALSE(hook_->IsActive());
    // Once the hook is stopped, the window source's Key reports the event as not taken.
    EXPECT_FALSE(window_->Key(kKeyA, true));
}

TEST_F(DeviceHookTest, EachRecordingModeSendsTheMessagesOfItsPlacement) {
    const HookMessages& m = RegisteredHookMessages();
    // Ties each recording mode to the Placement whose index picks the key_record and mouse_record
    // ids.
    struct Case {
        int mode;
        Placement placement;
    };
    const Case cases[] = {{kModeRecordAppend, Placement::kAppend},
                          {kModeRecordBefore, Placement::kBefore},
                          {kModeRecordAfter, Placement::kAfter},
                          {kModeRecordReplace, Placement::kReplace}};
    // No StopHook between cases: each StartHook must replace the source that is running.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        handler_.received.clear();
        ASSERT_TRUE(hook_->StartHook(0, c.mode, target_, true, true));
        // Recording listens to every keyboard and mouse when it can.
        EXPECT_TRUE(global_->SwallowsKeys());
        EXPECT_FALSE(window_->IsRunning());
        global_->Key(kKeyA, true);
        global_->Button(MouseButton::kLeft, true, 100, 200);
        global_->Button(MouseButton::kBack, false, 1, 2);
        global_->Button(MouseButton::kForward, true, 3, 4);
        ASSERT_EQ(handler_.received.size(), 4u);
        // The placement's enum value is used directly as an index into both id arrays.
        const auto p = static_cast<std::size_t>(c.placement);
        EXPECT_EQ(handler_.received[0].message, m.key_record[p]);
        EXPECT_EQ(handler_.received[1].message, m.mouse_record[p]);
        EXPECT_EQ(handler_.received[1].wparam, kLeftDown);
        EXPECT_EQ(handler_.received[1].mouse.x, 100);
        EXPECT_EQ(handler_.received[1].mouse.y, 200);
        EXPECT_EQ(handler_.received[2].wparam, kExtraUp);
        // Which extra button was used travels in the high 16 bits of mouse_data.
        EXPECT_EQ(handler_.received[2].mouse.mouse_data >> 16, kExtraBack);
        EXPECT_EQ(handler_.received[3].wparam, kExtraDown);
        EXPECT_EQ(handler_.received[3].mouse.mouse_data >> 16, kExtraForward);
    }
    // Each start replaced the last: one source runs, and stopping stops it.
    hook_->StopHook();
    EXPECT_FALSE(global_->IsRunning());
    EXPECT_FALSE(window_->IsRunning());
}

// Fallback order: when the global source fails to start, the window source runs and its notice is
// shown. When both fail, StartHook returns false and no source stays active.
TEST_F(DeviceHookTest, RecordingFallsBackToTheWindowWhenGlobalInputCannotStart) {
    // A user who cannot read the keyboards hears only where recording happens; one whose
    // keyboards could not be used also hears why.
    window_->SetNotice(std::string(kNoticeWindowFocus));
    global_->SetStartFails(true);
    ASSERT_TRUE(hook_->StartHook(0, kModeRecordAppend, target_, true, true));
    EXPECT_EQ(hook_->ActiveSource(), window_);
    EXPECT_EQ(hook_->Notice(), kNoticeWindowFocus);
    global_->SetNotice(std::string(kNoticeNoGlobalInput));
    ASSERT_TRUE(hook_->StartHook(0, kModeRecordAppend, target_, true, true));
    // When the failing global source also has a notice, that notice wins over the window's, even
    // though the window source is the one running.
    EXPECT_EQ(hook_->Notice(), kNoticeNoGlobalInput);
    window_->SetStartFails(true);
    EXPECT_FALSE(hook_->StartHook(0, kModeRecordAppend, target_, true, true));
    EXPECT_FALSE(hook_->IsActive());
    EXPECT_EQ(hook_->ActiveSource(), nullptr);
}

// With the fourth argument false, the global source runs without swallowing keys, and key events
// produce no message. Only the right-button release arrives.
TEST_F(DeviceHookTest, TheMouseSideAloneWatchesWithoutHoldingKeysBack) {
    ASSERT_TRUE(hook_->StartHook(0, kModeRecordAppend, target_, false, true));
    EXPECT_TRUE(global_->IsRunning());
    EXPECT_FALSE(global_->SwallowsKeys());
    global_->Key(kKeyA, true);  // no own hook: no key messages
    global_->Button(MouseButton::kRight, false, 0, 0);
    ASSERT_EQ(handler_.received.size(), 1u);
    EXPECT_EQ(handler_.received[0].wparam, kRightUp);
}

// The handler stops the hook while the source is still delivering. The hook must come out
// inactive, the source stopped, and only the one message recorded.
TEST_F(DeviceHookTest, AHandlerMayStopTheHookWhileItHandlesAnEvent) {
    ASSERT_TRUE(hook_->StartHook(0, kModeRecordAppend, target_, true, true));
    handler_.on_message = [this] { hook_->StopHook(); };
    global_->Button(MouseButton::kLeft, false, 0, 0);
    EXPECT_FALSE(hook_->IsActive());
    EXPECT_FALSE(global_->IsRunning());
    EXPECT_FALSE(global_->Key(kKeyA, true));
    EXPECT_EQ(handler_.received.size(), 1u);
}

// Each id from All() must be distinct and equal to registering the name at the same index of
// kHookMessageNames. This shows that registering the same name gives the same id again.
TEST(HookMessagesTest, NamesRegisterToDistinctStableIds) {
    const HookMessages& m = RegisteredHookMessages();
    const auto ids = m.All();
    std::set<platform::MessageId> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), kHookMessageNames.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(platform::RegisterWindowMessage(kHookMessageNames[i]), ids[i]);
    }
    EXPECT_EQ(m.KeyMessageForMode(kModeRecordBefore),
              platform::RegisterWindowMessage("WM_HOOK_KEY_KBMACROPREVIOUS_MSG"));
    EXPECT_EQ(m.MouseMessageForMode(kModeRecordReplace),
              platform::RegisterWindowMessage("WM_HOOK_KEY_MSMACROSINGLE_MSG"));
    EXPECT_EQ(m.MouseMessageForMode(kModeSingleKey), 0u);

    // A key's time survives the record's 32 bits, across their wrap; a time out of reach is
    // taken as now.
    const platform::Millis now{0x1'0000'0005};
    KeyHookRecord record;
    record.time = 0xFFFF'FFFB;
    EXPECT_EQ(KeySeenAt(record, now), now - platform::Millis(10));
    record.time = 6;  // "in the future"
    EXPECT_EQ(KeySeenAt(record, now), now);
    EXPECT_EQ(m.KeyMessageForMode(3), 0u);
}

// The window source, fed through the platform tap the Qt host feeds.
class WindowInputSourceTest : public ::testing::Test {
protected:
    // Turns each input into a readable line. A key without a seen time prints @-1.
    struct Sink final : IInputSink {
        void OnKeyInput(const KeyInput& key) override {
            events.push_back(std::string(key.press ? "down " : "up ") +
                             std::to_string(key.linux_code) + " @" +
                             std::to_string(key.seen.value_or(platform::Millis(-1)).count()));
        }
        void OnButtonInput(const ButtonInput& button) override {
            events.push_back(std::string(button.press ? "press " : "release ") +
                             std::to_string(static_cast<int>(button.button)) + " at " +
                             std::to_string(button.x) + "," + std::to_string(button.y));
        }
        std::vector<std::string> events;
    };
    // Goes through whichever sink the platform tap currently holds, which is the source once it
    // has started. The return value says whether the tap took the key.
    bool Key(std::uint16_t code, bool press, bool repeat = false) {
        return platform::CurrentInputTapSink()->OnTapKey({code, press, repeat});
    }

    // The clock starts at 0, so seen times in the events are milliseconds since the test began.
    platform::FakeClock clock{platform::Millis(0)};
    platform::UiLoop loop{clock};
    Sink sink;
    WindowInputSource source{loop};
};

// Trace: down at 0 is reported, and the marked repeat is dropped. At 500 and again at 533, an
// unmarked release followed at once by a press is a repeat pair and is dropped. The release at 633
// is held back. Only after kRepeatPairWindow passes with no press does it come out, still stamped
// 633.
TEST_F(WindowInputSourceTest, AHeldKeyIsReportedOnceHoweverTheDesktopRepeatsIt) {
    // No sink is installed until a source starts.
    EXPECT_EQ(platform::CurrentInputTapSink(), nullptr);
    ASSERT_TRUE(source.Start(sink, true));
    EXPECT_TRUE(Key(kKeyA, true));
    EXPECT_TRUE(Key(kKeyA, true, true));  // a repeat the host marked
    loop.AdvanceBy(platform::Millis(500));
    EXPECT_TRUE(Key(kKeyA, false));  // X11's repeat pair, unmarked
    EXPECT_TRUE(Key(kKeyA, true));
    loop.AdvanceBy(platform::Millis(33));
    EXPECT_TRUE(Key(kKeyA, false));
    EXPECT_TRUE(Key(kKeyA, true));
    loop.AdvanceBy(platform::Millis(100));
    EXPECT_TRUE(Key(kKeyA, false));  // the real release, let through in time
    EXPECT_EQ(sink.events, (std::vector<std::string>{"down 30 @0"}));
    loop.AdvanceBy(kRepeatPairWindow);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"down 30 @0", "up 30 @633"}));
}

// A release that is held back is flushed as soon as another key arrives, which keeps the order.
// OnTapButton returning false means the click still reaches the window. The button prints as 4.
TEST_F(WindowInputSourceTest, AHeldBackReleaseGoesFirstAndClicksReachTheWindow) {
    ASSERT_TRUE(source.Start(sink, true));
    Key(kKeyA, true);
    Key(kKeyA, false);
    Key(kKeyRightCtrl, true);  // another key: A's release first
    Key(kKeyRightCtrl, false);
    EXPECT_FALSE(
        platform::CurrentInputTapSink()->OnTapButton({platform::TapButton::kForward, true, 7, 8}));
    EXPECT_EQ(sink.events, (std::vector<std::string>{"down 30 @0", "up 30 @0", "down 97 @0",
                                                     "up 97 @0", "press 4 at 7,8"}));

    // Stopping drops a release still held back, and gives the tap back.
    Key(kKeyA, false);
    source.Stop();
    loop.AdvanceBy(kRepeatPairWindow);
    EXPECT_EQ(sink.events.size(), 5u);
    EXPECT_EQ(platform::CurrentInputTapSink(), nullptr);
    // Without swallowing, keys still reach the window.
    ASSERT_TRUE(source.Start(sink, false));
    EXPECT_FALSE(Key(kKeyA, true));
    source.Stop();
    // XKB keycodes are evdev codes plus 8, so 38 maps to 30. Keycode 0 maps to 0.
    EXPECT_EQ(platform::LinuxKeyFromXkb(38), kKeyA);  // XKB keycode of A
    EXPECT_EQ(platform::LinuxKeyFromXkb(0), 0);
}

}  // namespace
}  // namespace calvorn::macro

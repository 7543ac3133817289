// Discovery over the hidraw backend: a fixture sysfs tree with sockets standing in for the
// device nodes, the real scanner and the main window's attach over the real layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "discovery/access_notice.h"
#include "discovery/device_attach.h"
#include "discovery/scanner_thread.h"
#include "dui/builder.h"
#include "dui/fake_window_host.h"
#include "dui/paint_manager.h"
#include "dui/ui_context.h"
#include "hid/hid_test_support.h"
#include "hid/hidraw_backend.h"
#include "hid/hidraw_fixture.h"
#include "platform/clock.h"
#include "platform/ui_loop.h"
#include "ui/controls/custom_controls.h"
#include "ui/device_option_ui.h"

namespace calvorn::discovery {
namespace {

using hid::test::Uevent;

class Keyboard : public device::CTalvexUSBDevice {
public:
    using CTalvexUSBDevice::CTalvexUSBDevice;
    void SyncFromDevice() override {}
    void ReadParameters() override {}
};

// Records the scanner's messages (with the entry's path for the device messages) and hands
// them to the attach logic, as the main window does.
class MainWindow : public platform::MessageHandler {
public:
    explicit MainWindow(const DeviceList& list) : devices(list) {}
    platform::LResult HandleMessage(platform::WindowHandle, platform::MessageId message,
                                    platform::WParam wparam, platform::LParam) override {
        std::string path;
        if (message == WM_DEVICE_ARRIVED || message == WM_DEVICE_REMOVED) {
            path = devices.Entry(wparam).value_or(SupportedDeviceRecord{}).path;
        }
        received.push_back({message, wparam, path});
        if (attach != nullptr) {
            attach->HandleMessage(message, wparam);
        }
        return 0;
    }
    struct Received {
        platform::MessageId message;
        platform::WParam wparam;
        std::string path;
    };
    std::vector<Received> Of(platform::MessageId message) const {
        std::vector<Received> found;
        for (const Received& one : received) {
            if (one.message == message) {
                found.push_back(one);
            }
        }
        return found;
    }

    const DeviceList& devices;
    DeviceAttach* attach = nullptr;
    std::vector<Received> received;
};

class HidrawDiscoveryTest : public ::testing::Test {
protected:
    HidrawDiscoveryTest()
        : loop(clock),
          context(loop, std::filesystem::path(CALVORN_SOURCE_DIR) / "skin"),
          manager(context),
          devices(std::make_shared<DeviceList>()),
          main_window(*devices),
          window(loop.CreateWindow(&main_window)),
          scanner(backend, devices, loop, window, platform::RegisterWindowMessage("Calvorn")) {
        context.Resources().LoadIndex("res.xml");
        context.LoadLanguage("language/en.xml");
        ui::RegisterCustomControls(context.Factory());
        ui::RegisterDeviceEntryControls(context.Factory());
        manager.SetHost(&host);
        manager.SetRoot(dui::Builder(manager).Build("XML_MAIN"));
        manager.SetWindowSize({800, 572});
        attach = std::make_unique<DeviceAttach>(
            manager, devices, window,
            [this](std::string_view class_name) -> std::unique_ptr<dui::Control> {
                if (class_name != "TalvexKeyboardDevice") {
                    return nullptr;
                }
                return std::make_unique<Keyboard>(backend);
            },
            DeviceAttach::Hooks{{}, {}, [this](const std::string& text) { tray.push_back(text); }});
        main_window.attach = attach.get();
    }
    ~HidrawDiscoveryTest() override {
        main_window.attach = nullptr;
        attach->Shutdown();
        manager.SetRoot(nullptr);
    }

    void PlugKeyboard(int sequence) {
        tree.Add({3, Uevent("0003:00003299:00004E93", "usb-0000:00:14.0-2/input1"),
                  hid::test::CompositeInterface(), "0104", sequence});
    }
    std::string Path(int collection, int sequence) const {
        return tree.Path(3, "#vid_3299&pid_4e93&mi_01&col0" + std::to_string(collection), sequence);
    }
    void Scan() {
        scanner.Cycle();
        loop.RunUntilIdle();
    }
    bool Shown(std::string_view name) { return manager.FindControl(name)->IsVisible(); }
    bool Flagged(std::string_view name) { return manager.FindControl(name)->GetVisibleFlag(); }

    hid::test::SysfsTree tree;
    hid::test::FakeNodes nodes;
    hid::HidrawBackend backend{tree.Sys(), tree.Dev(), nodes.Opener()};
    platform::FakeClock clock;
    platform::UiLoop loop;
    dui::UiContext context;
    dui::PaintManager manager;
    dui::testing::FakeWindowHost host;
    std::shared_ptr<DeviceList> devices;
    MainWindow main_window;
    platform::WindowHandle window;
    ScannerThread scanner;
    std::unique_ptr<DeviceAttach> attach;
    std::vector<std::string> tray;
};

// Without the udev rule the node refuses the open: the window and the tray say so once, and
// take it back when the keyboard can be opened (the rule installed and the keyboard replugged).
TEST_F(HidrawDiscoveryTest, AKeyboardThatMayNotBeOpenedIsToldAndAttachesOnceAllowed) {
    PlugKeyboard(3);
    nodes.Refuse();
    Scan();
    Scan();
    EXPECT_TRUE(main_window.Of(WM_DEVICE_ARRIVED).empty());
    const auto denied = main_window.Of(WM_DEVICE_ACCESS_DENIED);
    ASSERT_EQ(denied.size(), 1u);
    EXPECT_EQ(denied[0].wparam, 1u);
    EXPECT_TRUE(Shown(kNoDeviceNoticeName));
    EXPECT_TRUE(Shown(kAccessNoticeName));
    EXPECT_FALSE(Shown("no_device_title"));
    ASSERT_EQ(tray.size(), 1u);
    EXPECT_EQ(tray[0], "keyboard found, but no permission to open it (install the udev rule)");
    EXPECT_EQ(backend.LastOpenError(Path(4, 3)), EACCES);
    EXPECT_TRUE(scanner.RetryPending());  // looked at again every cycle until allowed

    nodes.Refuse(false);
    Scan();
    EXPECT_FALSE(scanner.RetryPending());
    EXPECT_EQ(main_window.Of(WM_DEVICE_ARRIVED).size(), 2u);
    ASSERT_EQ(main_window.Of(WM_DEVICE_ACCESS_DENIED).size(), 2u);
    EXPECT_EQ(main_window.Of(WM_DEVICE_ACCESS_DENIED)[1].wparam, 0u);
    EXPECT_FALSE(Shown(kNoDeviceNoticeName));
    EXPECT_FALSE(Flagged(kAccessNoticeName));
    EXPECT_TRUE(Flagged("no_device_title"));
    ASSERT_EQ(tray.size(), 2u);
    EXPECT_EQ(tray[1], "");
}

// The keyboard re-enumerates between two scans and gets the same hidrawN: both entries are
// detached and attached again on the new device's paths, and the new channel works.
TEST_F(HidrawDiscoveryTest, AKeyboardBackUnderTheSameNodeIsDetachedAndAttachedAgain) {
    PlugKeyboard(3);
    Scan();
    ASSERT_EQ(main_window.Of(WM_DEVICE_ARRIVED).size(), 2u);

    nodes.Hangup(tree.Node(3));
    tree.Remove(3);
    PlugKeyboard(4);
    Scan();  // the old paths are gone: both entries are detached
    Scan();  // the new paths are found: both entries are attached again

    const auto removed = main_window.Of(WM_DEVICE_REMOVED);
    ASSERT_EQ(removed.size(), 2u);
    const auto arrived = main_window.Of(WM_DEVICE_ARRIVED);
    ASSERT_EQ(arrived.size(), 4u);
    std::vector<std::string> paths = {arrived[2].path, arrived[3].path};
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{Path(3, 4), Path(4, 4)}));
    ASSERT_EQ(attach->Keyboards().size(), 1u);
    device::CTalvexUSBDevice* keyboard = attach->Keyboards()[0];
    EXPECT_TRUE(keyboard->PrimaryChannel().IsOpen());
    EXPECT_TRUE(keyboard->SecondaryChannel().IsOpen());
    EXPECT_EQ(keyboard->PrimaryChannel().Device().Path(), Path(4, 4));
}

}  // namespace
}  // namespace calvorn::discovery

#pragma once

// The main window over one simulated keyboard, stepped by hand on a fake clock, with its data
// in a folder of its own: the panels' end-to-end tests drive it through notifications and read
// back what the keyboard holds. Each test opens the window with the options, size and
// keyboard it needs.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "device/keyboard_device.h"
#include "dui/fake_window_host.h"
#include "hid/virtual_hid_backend.h"
#include "platform/test_support.h"
#include "shell/main_wnd.h"
#include "shell/shell_test_doubles.h"
#include "sim/simulated_keyboards.h"
#include "ui/controls/custom_controls.h"
#include "ui/device_option_ui.h"

namespace calvorn::shell::testing {

class SimulatedWindowTest : public ::testing::Test {
protected:
    SimulatedWindowTest() {
        context.Resources().LoadIndex("res.xml");
        ui::RegisterCustomControls(context.Factory());
        ui::RegisterDeviceEntryControls(context.Factory());
        messages.instance_activate = RegisterInstanceActivate();
        RegisterCooperationMessages(messages);
    }

    // Creates the window at `size`, plugs a keyboard made with `config` unless one is plugged
    // already (a window opened again finds the same keyboard) and lets the window read it, so
    // that `page` is the keyboard's page. The scanner is stepped by hand.
    void Open(IMessagePrompt& prompt, MainWndOptions options, dui::Size size,
              const sim::SimKeyboardConfig& config) {
        options.scanner_thread = false;
        window = std::make_unique<CMainWnd>(context, messages, backend, prompt, std::move(options));
        ASSERT_TRUE(window->Create());
        window->AttachFrame(&frame);
        window->Manager().SetHost(&host);
        window->Manager().SetWindowSize(size);
        window->Manager().UpdateLayout();
        if (keyboards.Count() == 0) {
            keyboards.Plug(config);
        }
        window->Scanner()->Cycle();
        loop.RunUntilIdle();
        loop.AdvanceBy(platform::Millis(500));
        loop.RunUntilIdle();
        page = dynamic_cast<device::CTalvexKeyboardDevice*>(window->CurrentPage());
        ASSERT_NE(page, nullptr);
    }

    platform::testing::TempFolder folder;
    platform::testing::ScopedEnv runtime{"XDG_RUNTIME_DIR", folder.path().string()};
    platform::testing::ScopedEnv data{"CALVORN_DATA_HOME", (folder / "data").string()};
    platform::testing::ScopedEnv program_dir{"CALVORN_PROGRAM_DIR", CALVORN_SOURCE_DIR};
    platform::FakeClock clock;
    platform::UiLoop loop{clock};
    dui::UiContext context{loop, std::filesystem::path(CALVORN_SOURCE_DIR) / "skin"};
    dui::testing::FakeWindowHost host;
    hid::VirtualHidBackend backend;
    sim::SimulatedKeyboards keyboards{backend};
    RegisteredMessages messages;
    StillFrame frame;
    // The window; a test that gives it a prompt or a file chooser of its own ends it before
    // those go.
    std::unique_ptr<CMainWnd> window;
    device::CTalvexKeyboardDevice* page = nullptr;
};

}  // namespace calvorn::shell::testing

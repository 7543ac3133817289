/*
 * Tests the keyboard page built from the shipped keyboard layout. Each of its seven layout
 * variants holds one key button per key except four keys, the page binds variant 0 and can rebind
 * another, and light frames colour the key caps. Other tests cover the function tabs and the Fn
 * key, option controls that show stored keyboard options, custom-mode painting by click and band,
 * and which regional keys are shown. The fixture registers the custom controls, builds the layout
 * with a hook that makes the page on a virtual HID backend, sets key and LED counts, binds the
 * page, then hands it to the paint manager and lays it out at 599 by 519.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "device/keyboard_device.h"
#include "dui/builder.h"
#include "dui/container.h"
#include "dui/fake_window_host.h"
#include "dui/option.h"
#include "dui/paint_manager.h"
#include "dui/progress.h"
#include "dui/recording_render_engine.h"
#include "dui/tab_layout.h"
#include "dui/ui_context.h"
#include "hid/virtual_hid_backend.h"
#include "platform/clock.h"
#include "platform/ui_loop.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/device_key_button.h"
#include "ui/lighting/custom_key_paint.h"

namespace calvorn::ui {
namespace {

namespace fs = std::filesystem;
using device::CTalvexKeyboardDevice;

// The variants are panels named keyboard_device_key_light_0 to keyboard_device_key_light_6.
constexpr int kVariants = 7;
// Keys with a button in no variant; each variant holds 126 - 4 = 122 buttons.
const std::set<int> kKeysNotOnTheBoard = {18, 19, 20, 104};

// The keyboard page built from the shipped layout, as the main window builds it.
class KeyboardPageTest : public ::testing::Test {
protected:
    KeyboardPageTest() {
        RegisterCustomControls(context.Factory());
        manager.SetHost(&host);
        std::unique_ptr<dui::Control> root = dui::Builder(manager).Build(
            "XML\\DeviceXml\\keyboarddevice.xml",
            [this](std::string_view class_name) -> std::unique_ptr<dui::Control> {
                // Only this class name gets the page object, built on the fixture's backend.
                if (class_name == "TalvexKeyboardDevice") {
                    return std::make_unique<CTalvexKeyboardDevice>(backend);
                }
                return nullptr;
            });
        page = dynamic_cast<CTalvexKeyboardDevice*>(root.get());
        // With no page every test stops at its own ASSERT_NE; the early return also drops the
        // built tree.
        if (page == nullptr) {
            ADD_FAILURE() << "the layout did not build a keyboard page";
            return;
        }
        // The counts are set before BindPage, which then binds variant 0's buttons, as the second
        // test checks.
        page->SetPageLayoutPath("XML\\DeviceXml\\keyboarddevice.xml");
        page->SetKeyCount(126);
        page->SetLedCount(126);
        page->BindPage();
        manager.SetRoot(std::move(root));
        manager.SetWindowSize({599, 519});
        manager.UpdateLayout();
    }

    dui::Container* Panel(int variant) const {
        return dynamic_cast<dui::Container*>(
            page->FindSubControl("keyboard_device_key_light_" + std::to_string(variant)));
    }
    // Null for a key with no button or with a button of another class.
    CDeviceKeyButtonUI* Key(int key) const {
        return dynamic_cast<CDeviceKeyButtonUI*>(page->KeyButton(key));
    }

    platform::FakeClock clock;
    platform::UiLoop loop{clock};
    dui::UiContext context{loop, fs::path(CALVORN_SOURCE_DIR) / "skin"};
    dui::testing::FakeWindowHost host;
    dui::PaintManager manager{context};
    hid::VirtualHidBackend backend;
    CTalvexKeyboardDevice* page = nullptr;
};

TEST_F(KeyboardPageTest, EveryLayoutVariantHasOneButtonPerKeyOfTheBoard) {
    ASSERT_NE(page, nullptr);
    for (int variant = 0; variant < kVariants; ++variant) {
        SCOPED_TRACE(variant);
        dui::Container* panel = Panel(variant);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->GetClass(), "SelectPanel");
        std::set<int> keys;
        for (int i = 0; i < panel->GetCount(); ++i) {
            const dui::Control* button = panel->GetItemAt(i);
            ASSERT_EQ(button->GetClass(), "DeviceKeyButton");
            // substr(4) skips "key_"; rebuilding the name rejects anything stoi would accept but
            // the exact form would not, such as leading zeros.
            const int key = std::stoi(button->GetName().substr(4));
            EXPECT_EQ(button->GetName(), "key_" + std::to_string(key));
            // Each button's user data names its light, "light_" plus the same key number.
            EXPECT_EQ(button->GetUserData(), "light_" + std::to_string(key));
            keys.insert(key);
        }
        EXPECT_EQ(keys.size(), 126u - kKeysNotOnTheBoard.size());
        for (const int missing : kKeysNotOnTheBoard) {
            EXPECT_EQ(keys.count(missing), 0u);
        }
    }
}

TEST_F(KeyboardPageTest, ThePageBindsVariantZeroAndAttachRebindsTheProductsVariant) {
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->KeySelectionPanel(), Panel(0));
    for (int key = 0; key < 126; ++key) {
        SCOPED_TRACE(key);
        if (kKeysNotOnTheBoard.count(key) != 0) {
            EXPECT_EQ(page->KeyButton(key), nullptr);
            continue;
        }
        ASSERT_NE(Key(key), nullptr);
        EXPECT_EQ(Key(key)->GetParent(), Panel(0));
        // Every key on the board has one button that serves as both key and LED button, and starts
        // shown in 0xFFFFFF.
        EXPECT_EQ(page->LedButton(key), page->KeyButton(key));
        EXPECT_TRUE(Key(key)->IsLightShown());
        EXPECT_EQ(Key(key)->GetLightColor(), 0xFFFFFFu);
    }

    // Rebinding switches the key layout tab to 5 and moves the key buttons into panel 5.
    page->BindLayoutVariant(5);
    auto* layouts =
        dynamic_cast<dui::TabLayout*>(page->FindSubControl("keyboard_device_key_layout"));
    ASSERT_NE(layouts, nullptr);
    EXPECT_EQ(layouts->GetCurSel(), 5);
    EXPECT_EQ(page->KeySelectionPanel(), Panel(5));
    EXPECT_EQ(Key(0)->GetParent(), Panel(5));
    EXPECT_EQ(page->LayoutVariant(), 5);
}

TEST_F(KeyboardPageTest, LightFramesColourTheKeyCaps) {
    ASSERT_NE(page, nullptr);
    page->Colors().Set(0, {0x10, 0x80, 0xFF, 128});
    page->SendLightFrame();
    CDeviceKeyButtonUI* escape = Key(0);
    // The first component lands in the low byte, the third in the middle byte and the second in
    // the high byte; the fourth value becomes the brightness.
    EXPECT_EQ(escape->GetLightColor(), 0x10u | (0xFFu << 8) | (0x80u << 16));
    EXPECT_EQ(escape->GetLightBrightness(), 128);

    dui::RecordingRenderEngine engine;
    manager.Paint(engine, escape->GetPos());
    const dui::Rect& pos = escape->GetPos();
    // The expected cap is the key's rect inset by 1 pixel on every side, with corner radius 4.
    const std::string cap = "fillround " + std::to_string(pos.left + 1) + "," +
                            std::to_string(pos.top + 1) + "," + std::to_string(pos.right - 1) +
                            "," + std::to_string(pos.bottom - 1) + " r=4,4 #FF084080";
    const std::vector<std::string> calls = engine.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), cap), calls.end())
        << "the cap takes the colour at the key's brightness";

    // With host light control off, a frame leaves the key colours as they were.
    page->SetHostLightControl(false);
    page->Colors().Set(0, {1, 2, 3, 255});
    page->SendLightFrame();
    EXPECT_EQ(escape->GetLightColor(), 0x10u | (0xFFu << 8) | (0x80u << 16)) << "host off";
}

TEST_F(KeyboardPageTest, TabsOptionsAndTheFnKey) {
    ASSERT_NE(page, nullptr);
    for (const char* tab :
         {"deng_Op_tab", "key_Op_tab", "macro_Op_tab", "system_Op_tab", "cursor_Op_tab",
          "7290_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"}) {
        EXPECT_NE(page->FindSubControl(tab), nullptr) << tab;
    }
    auto* functions = dynamic_cast<dui::TabLayout*>(page->FindSubControl("device_function_switch"));
    auto* key_functions =
        dynamic_cast<dui::TabLayout*>(page->FindSubControl("device_key_function_switch"));
    ASSERT_NE(functions, nullptr);
    ASSERT_NE(key_functions, nullptr);
    EXPECT_EQ(key_functions->GetItemAt(0)->GetName(), "light_tab_page");
    EXPECT_EQ(page->LightingPanel(),
              dynamic_cast<device::ILightingPanel*>(page->FindSubControl("LightControlItem")));
    EXPECT_NE(page->LightingPanel(), nullptr);

    // Tab 2 shows key function page 1 and disables the Fn key; tab 3 leaves it disabled, and only
    // tab 1 enables it again.
    page->SelectFunctionTab(2);
    EXPECT_EQ(key_functions->GetCurSel(), 1);
    EXPECT_FALSE(Key(device::kFnLogicalKey)->IsEnabled());
    page->SelectFunctionTab(3);
    EXPECT_FALSE(Key(device::kFnLogicalKey)->IsEnabled()) << "other tabs leave it";
    page->SelectFunctionTab(1);
    EXPECT_TRUE(Key(device::kFnLogicalKey)->IsEnabled());
}

TEST_F(KeyboardPageTest, OptionControlsShowTheStoredOptions) {
    ASSERT_NE(page, nullptr);
    // The label's text starts with this language entry, followed by the delay.
    ASSERT_TRUE(context.Language().LoadFromString(
        R"(<Language name="en"><Text id="Repeat_Delay_Time" value="Delay "/></Language>)"));
    page->SetKeyboardOption(device::KeyboardOption::kRepeatDelay, 2);
    page->SetKeyboardOption(device::KeyboardOption::kPollingRate, 7);  // shown as option 0
    page->SetKeyboardOption(device::KeyboardOption::kWinLock, 1);
    page->SetKeyboardOption(device::KeyboardOption::kRepeatRate, 12);
    // The options are only stored until ApplyProfile pushes them into the controls.
    page->ApplyProfile();

    // Delay options 0, 1 and 2 show 250, 500 and 750 ms.
    EXPECT_EQ(page->FindSubControl("repeat_delay_time_label1")->GetText(), "Delay 750ms");
    const auto selected = [&](const std::string& name) {
        return dynamic_cast<dui::Option*>(page->FindSubControl(name))->IsSelected();
    };
    EXPECT_TRUE(selected("repeat_delay_check_2"));
    EXPECT_TRUE(selected("polling_rate_option_0"));
    EXPECT_TRUE(selected("winlockflag_option"));
    EXPECT_FALSE(selected("wflag_option"));
    EXPECT_EQ(dynamic_cast<dui::Progress*>(page->FindSubControl("repeat_rate_slider"))->GetValue(),
              12);

    // The delay text follows a new delay at once, and Reset brings the default repeat back.
    page->SetKeyboardOption(device::KeyboardOption::kRepeatDelay, 0);
    EXPECT_EQ(page->FindSubControl("repeat_delay_time_label1")->GetText(), "Delay 250ms");
    // Reset sets the delay back to option 1 and the repeat rate to its default, in both the slider
    // and the stored options.
    page->SetKeyboardOption(device::KeyboardOption::kRepeatReset, 0);
    EXPECT_EQ(page->FindSubControl("repeat_delay_time_label1")->GetText(), "Delay 500ms");
    EXPECT_TRUE(selected("repeat_delay_check_1"));
    EXPECT_FALSE(selected("repeat_delay_check_0"));
    EXPECT_EQ(dynamic_cast<dui::Progress*>(page->FindSubControl("repeat_rate_slider"))->GetValue(),
              device::kDefaultRepeatRate);
    EXPECT_EQ(page->Options().repeat, device::kDefaultRepeatRate);
}

TEST_F(KeyboardPageTest, InCustomModeClicksAndBandsOnThePicturePaintKeys) {
    ASSERT_NE(page, nullptr);
    // Custom lighting, painting in green.
    const device::LightParameters custom{device::kCustomLightEffect, 4, 2, 0, 0, 0, 255, 0, 0, 0};
    // The two words packed from the parameters are what the page takes; RefreshPage then shows the
    // custom mode.
    page->SetLightParameters(custom.FirstWord(), custom.SecondWord(), 0, 0);
    page->RefreshPage();
    const auto green = [&](int key) { return page->Colors().Get(key).green == 255; };

    // A click paints only the clicked key, here 64.
    EXPECT_TRUE(PaintClickedKey(*page, 64));
    EXPECT_TRUE(green(64));
    EXPECT_FALSE(green(65));

    Key(65)->SetRubberBandSelected(1);
    Key(66)->SetRubberBandSelected(1);
    // Only the band-selected keys 65 and 66 are painted, and key 65's light colour changes at
    // once.
    EXPECT_TRUE(PaintBandedKeys(*page, *Panel(0)));
    EXPECT_TRUE(green(65));
    EXPECT_TRUE(green(66));
    EXPECT_FALSE(green(67));
    EXPECT_EQ(Key(65)->GetLightColor(), 0xFFu << 16) << "the picture shows it at once";

    // On the keys tab a click picks the key instead; outside custom mode nothing is painted.
    page->SelectFunctionTab(2);
    EXPECT_FALSE(PaintClickedKey(*page, 67));
    page->SelectFunctionTab(1);
    const device::LightParameters wave{1, 4, 2};
    // A non-custom first word with the same second word leaves custom mode, so a click paints
    // nothing.
    page->SetLightParameters(wave.FirstWord(), custom.SecondWord(), 0, 0);
    page->RefreshPage();
    EXPECT_FALSE(PaintClickedKey(*page, 67));
    EXPECT_FALSE(green(67));
}

TEST_F(KeyboardPageTest, RegionalKeysShowOnlyWhenTheKeyboardHasThem) {
    ASSERT_NE(page, nullptr);
    // No key table read: the keys every layout has.
    EXPECT_TRUE(Key(64)->IsVisible());
    for (const int regional : {62, 79, 80, 81, 82, 83, 100, 101, 102, 103}) {
        EXPECT_FALSE(Key(regional)->IsVisible()) << regional;
    }
    EXPECT_EQ(Key(16)->GetText(), "Game");
    EXPECT_EQ(Key(108)->GetText(), "Space");
}

}  // namespace
}  // namespace calvorn::ui

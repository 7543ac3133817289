/*
 * Checks the lighting panel's table of rows for each layout type and mode, and how the panel
 * applies that table. A helper turns each row into a string of letters so whole rows can be
 * compared at once. The fixture adds a keyboard page to a lighting window and reads its controls
 * back by name after ApplyModeLayout, Configure, ShowRecord and SetMultiDevice. The order of calls
 * matters: a mode layout is applied before controls are read, and each new mode's preamble resets
 * what the previous mode switched. A final test builds a panel with no layout and checks that its
 * getters fall back and its setters change nothing.
 */
#include "ui/lighting/light_control_ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/light_keyboard_effects.h"
#include "device/light_tables.h"
#include "dui/check_box.h"
#include "dui/combo.h"
#include "dui/list_label_element.h"
#include "dui/slider.h"
#include "ui/lighting/light_layout_table.h"
#include "ui/lighting/lighting_test_support.h"

namespace calvorn::ui {
namespace {

using testing::RecordingDevice;

// The table columns as letters: E enabled, D disabled, - unchanged; in the order effect,
// multi-colour, colour, palette, brightness, speed, direction; then 'y' when same mode is
// offered, 'n' when not, '-' when the type leaves it.
std::string Columns(const LightLayoutRow& row) {
    // Maps a switch to its letter. Any value other than enable or disable reads as unchanged.
    auto letter = [](Switch s) {
        return s == Switch::kEnable ? 'E' : s == Switch::kDisable ? 'D' : '-';
    };
    std::string out;
    for (Switch s : {row.effect, row.multi_color, row.color, row.palette, row.brightness, row.speed,
                     row.direction}) {
        out += letter(s);
    }
    // The same-mode letter is written only when the row says it applies, so the rows of type 5 end
    // in '-'.
    out += row.same_mode_applies ? (row.same_mode ? 'y' : 'n') : '-';
    return out;
}

TEST(LightLayoutTableTest, RowsPerLayoutTypeAndMode) {
    struct Case {
        int type;
        int mode;
        const char* columns;
    };
    // For example, {1, 4, "EDDDEEDy"} means: effect, brightness and speed are enabled;
    // multi-colour, colour, palette and direction are disabled; and the same-mode button is
    // offered.
    const Case cases[] = {
        {1, 1, "EEEEEEEn"},  {1, 3, "EEEEEEEn"},  {1, 4, "EDDDEEDy"},  {1, 5, "EEEEEEDy"},
        {1, 25, "EEEEEEDy"}, {1, 6, "EEEEEDDy"},  {1, 9, "EEEEEEDn"},  {1, 30, "EEEEEEDn"},
        {1, 11, "EDDDEEDn"}, {1, 12, "EDDDEEEn"}, {1, 17, "EDDDEEDn"}, {1, 18, "EDDDEEEn"},
        {1, 20, "EDEEEDDn"}, {1, 23, "EDDDEEDn"}, {1, 24, "EDDDDDDy"}, {1, 26, "EEEEEEEn"},
        {1, 0, "EDDDDDDn"},  {1, 19, "EDDDDDDn"}, {1, 31, "EDDDDDDn"}, {2, 0, "EEEEEEEn"},
        {2, 5, "EEEEEEEn"},  {2, 1, "EDDDEEDy"},  {2, 2, "EEEEEEEy"},  {2, 3, "EDEEEDDy"},
        {2, 4, "EEEEEEDy"},  {2, 7, "EDDDEEDn"},  {2, 8, "EDDDDDDy"},  {2, 9, "EDDDDDDn"},
        {3, 0, "EEEEEEEn"},  {4, 4, "EEEEEEDy"},  {7, 3, "EDEEEDDy"},  {3, 5, "EDDDDDDn"},
        {7, 8, "EDDDDDDy"},  {5, 2, "EEEEEE--"},  {5, 1, "EDEEED--"},  {5, 4, "EDDDEE--"},
        {5, 8, "EDDDDD--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " mode " + std::to_string(c.mode));
        const std::optional<LightLayoutRow> row = LightLayoutRowFor(c.type, c.mode);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(Columns(*row), c.columns);
    }
    // Types 0, 6 and 8 have neither rows nor a preamble. Mode 5 is only a probe.
    for (int type : {0, 6, 8}) {
        EXPECT_FALSE(LightLayoutRowFor(type, 5).has_value()) << type;
        EXPECT_FALSE(LightLayoutPreambleFor(type).has_value()) << type;
    }
}

class LightControlTest : public testing::LightingWindow {
protected:
    // Every test in this fixture works on this single keyboard page.
    LightControlTest() { page = AddPage(discovery::DEVICE_KEYBOARD, 1); }

    bool Enabled(std::string_view name) { return In(page, name)->IsEnabled(); }
    bool Shown(std::string_view name) { return In(page, name)->GetVisibleFlag(); }
    std::string Text(std::string_view name) { return In(page, name)->GetRawText(); }

    RecordingDevice* page = nullptr;
};

TEST_F(LightControlTest, ModeLayoutSwitchesGroupsShowsAndRenamesControls) {
    CLightControlUI& panel = Panel(page);
    panel.SetMultiDevice(true);

    // Mode 17's row disables direction and colour and offers no same mode. It also hides the speed
    // layout and shows the secondary mode selector.
    panel.ApplyModeLayout(17);
    EXPECT_FALSE(Shown("deng_speed_layout"));
    EXPECT_TRUE(Shown("light_combo_ZZCCmodeSelectLayout"));
    EXPECT_FALSE(Enabled("light_color_layout"));
    EXPECT_FALSE(Enabled("deng_FXL_check"));
    EXPECT_FALSE(Shown("deng_same_mode"));

    // The type's preamble undoes what the last mode switched.
    panel.ApplyModeLayout(18);
    EXPECT_TRUE(Shown("deng_speed_layout"));
    EXPECT_FALSE(Shown("light_combo_ZZCCmodeSelectLayout"));
    EXPECT_TRUE(Enabled("deng_FXR_check"));
    // Mode 18 enables direction again and gives the two direction checks their inside/outside
    // labels, which are read back as raw language keys.
    EXPECT_EQ(Text("deng_FXL_check"), "light_set_inside_to_outside_text");
    EXPECT_EQ(Text("deng_FXR_check"), "light_set_outside_to_inside_text");

    // Mode 20 shows the custom layout, enables colour but disables multi-colour, and relabels the
    // left direction check as right-to-left.
    panel.ApplyModeLayout(20);
    EXPECT_TRUE(Shown("lightcustom_layout"));
    EXPECT_FALSE(Shown("deng_speed_layout"));
    EXPECT_TRUE(Enabled("deng_color_layout"));
    EXPECT_FALSE(Enabled("deng_7color_check"));
    EXPECT_EQ(Text("deng_FXL_check"), "light_set_right_to_left_text");

    // Mode 6's row offers same mode, and SetMultiDevice was called at the start, so the button
    // shows. The same row disables speed.
    panel.ApplyModeLayout(6);
    EXPECT_TRUE(Shown("deng_same_mode"));
    EXPECT_FALSE(Enabled("deng_speed_layout"));
    EXPECT_FALSE(Shown("lightcustom_layout"));
}

TEST_F(LightControlTest, DirectionFollowsEveryModeThatHasOne) {
    CLightControlUI& panel = Panel(page);
    // Spectrum has no direction; the column wave after it has one again.
    for (const int mode : {1, 2, 3, 12, 18, 26, 27}) {
        // Mode 4 disables direction first, so each mode in the loop must enable it by itself
        // rather than inherit it.
        panel.ApplyModeLayout(4);
        EXPECT_FALSE(Enabled("deng_FXL_check"));
        panel.ApplyModeLayout(mode);
        EXPECT_TRUE(Enabled("deng_FXL_check")) << mode;
        EXPECT_TRUE(Enabled("deng_FXR_check")) << mode;
    }
    // Colour cycling is switched with its label.
    panel.ApplyModeLayout(24);
    EXPECT_FALSE(Enabled("deng_7color_layout"));
    panel.ApplyModeLayout(1);
    EXPECT_TRUE(Enabled("deng_7color_layout"));
    EXPECT_TRUE(Enabled("deng_7color_check"));
}

TEST_F(LightControlTest, FixedColourShowsTheColourTheKeyboardLights) {
    CLightControlUI& panel = Panel(page);
    // Passes twenty identical mode names, no visibility flags, and 4 as the maximum for both
    // brightness and speed.
    panel.Configure(std::vector<std::string>(20, "light_mode"), {}, 4, 4);
    // Fixed colour, colour bytes red, secondary mode 2.
    panel.ShowRecord(0x00020411, 0x0000FF00, 0x02000000);
    // The swatch shows the colour-wheel entry for secondary mode 2, not the record's own colour
    // bytes. The expected value packs that entry as 0xFF alpha, then red, green and blue.
    const device::RgbColor lit = device::kColorWheel[device::FixedColorPhase(2)];
    const dui::Color expected = 0xFF000000u | (static_cast<dui::Color>(lit.red) << 16) |
                                (static_cast<dui::Color>(lit.green) << 8) | lit.blue;
    EXPECT_EQ(In(page, "deng_colordp_btn")->GetBkColor(), expected);
    EXPECT_EQ(panel.GetComponentText(ColorComponent::kGreen), std::to_string(lit.green));
    EXPECT_EQ(panel.GetSecondaryMode(), 2);
}

TEST_F(LightControlTest, SameModeButtonNeedsBothTheTableAndMoreThanOneDevice) {
    CLightControlUI& panel = Panel(page);
    // With one device the button stays hidden, even for a mode whose row offers it.
    panel.ApplyModeLayout(5);
    EXPECT_FALSE(Shown("deng_same_mode")) << "one device";

    panel.SetMultiDevice(true);
    panel.ApplyModeLayout(5);
    EXPECT_TRUE(Shown("deng_same_mode"));

    // Turning multi-device off hides the button at once, without another ApplyModeLayout.
    panel.SetMultiDevice(false);
    EXPECT_FALSE(Shown("deng_same_mode"));

    panel.SetMultiDevice(true);
    // Mode 7 does not offer same mode, so having several devices is not enough on its own.
    panel.ApplyModeLayout(7);
    EXPECT_FALSE(Shown("deng_same_mode"));
}

TEST_F(LightControlTest, LayoutTypeSixAppliesNoTable) {
    CLightControlUI& panel = Panel(page);
    // With this layout type, ApplyModeLayout leaves the light layout disabled as set here, and the
    // colour layout is found enabled.
    panel.SetLayoutType(kLayoutTypeWithoutTable);
    In(page, "deng_light_layout")->SetEnabled(false);
    panel.ApplyModeLayout(5);
    EXPECT_FALSE(Enabled("deng_light_layout"));
    EXPECT_TRUE(Enabled("deng_color_layout"));
}

TEST_F(LightControlTest, ConfigureAndShowRecordFillEveryControl) {
    CLightControlUI& panel = Panel(page);
    const std::vector<std::string> names = {"light_mode_a", "light_mode_b", "light_mode_c",
                                            "light_mode_d", "light_mode_e", "light_mode_f"};
    // Passes six names with the second hidden, a brightness maximum of 5 and a speed maximum of 4.
    panel.Configure(names, std::vector<bool>{true, false, true, true, true, true}, 5, 4);
    auto* combo = In<dui::Combo>(page, "light_combo_modeSelect");
    ASSERT_EQ(combo->GetCount(), 6);
    // Each mode item keeps its name as user data and gets the fixed row height.
    EXPECT_EQ(combo->GetItemAt(1)->GetUserData(), "light_mode_b");
    EXPECT_EQ(combo->GetItemAt(1)->GetFixedHeight(), kModeRowHeight);
    EXPECT_FALSE(combo->GetItemAt(1)->GetVisibleFlag());
    EXPECT_EQ(In<dui::Slider>(page, "deng_light_slider")->GetMaxValue(), 5);
    EXPECT_EQ(In<dui::Slider>(page, "deng_speed_slider")->GetMaxValue(), 4);
    auto* secondary = In<dui::Combo>(page, "light_combo_ZZCCmodeSelect");
    // The secondary combo holds the keyboard's fixed-colour choices, named by their index.
    ASSERT_EQ(secondary->GetCount(), device::kFixedColorChoices) << "the keyboard's choices";
    EXPECT_EQ(secondary->GetItemAt(2)->GetRawText(), "light_fixed_colour_2");

    // Mode 4, brightness 3, speed 2, backwards; no multi-colour; 0x12, 0x34, 0x56; secondary 2.
    panel.ShowRecord(0x00020304, 0x56341200, 0x02000000);

    EXPECT_EQ(panel.GetMode(), 4);
    EXPECT_EQ(panel.GetBrightness(), 3);
    EXPECT_EQ(panel.GetSpeed(), 2);
    // The colour bytes 0x12, 0x34 and 0x56 read as 18, 52 and 86 in decimal, and they pack into
    // the palette colour 0xFF123456.
    EXPECT_EQ(panel.GetComponentText(ColorComponent::kRed), "18");
    EXPECT_EQ(panel.GetComponentText(ColorComponent::kGreen), "52");
    EXPECT_EQ(panel.GetComponentText(ColorComponent::kBlue), "86");
    EXPECT_EQ(panel.GetPaletteColor(), 0xFF123456u);
    EXPECT_EQ(In(page, "deng_colordp_btn")->GetBkColor(), 0xFF123456u);
    EXPECT_FALSE(panel.GetMultiColor());
    EXPECT_EQ(panel.GetSecondaryMode(), 2);
    // A backwards direction checks the right box and clears the left one.
    EXPECT_FALSE(In<dui::CheckBox>(page, "deng_FXL_check")->GetCheck());
    EXPECT_TRUE(In<dui::CheckBox>(page, "deng_FXR_check")->GetCheck());
    EXPECT_FALSE(Enabled("deng_color_layout")) << "mode 4 of type 1 has no colour";
    // Preset 1 reads as opaque red.
    EXPECT_EQ(panel.GetPresetColor(1), 0xFFFF0000u);
}

TEST(LightControlMissingPartsTest, GettersFallBackAndSettersDoNothing) {
    // The panel is default-constructed and has no controls to find, so each call below runs
    // without a layout.
    CLightControlUI panel;
    panel.SetLayoutType(1);
    panel.ShowRecord(0x01020305, 0x00FFFFFF, 0);
    panel.ApplyModeLayout(5);
    panel.SetMultiDevice(true);
    // The fallbacks are -1 for the selections, 0 for the sliders and presets, empty text for the
    // component, and opaque black for the palette.
    EXPECT_EQ(panel.GetMode(), -1);
    EXPECT_EQ(panel.GetCustomMode(), -1);
    EXPECT_EQ(panel.GetSecondaryMode(), -1);
    EXPECT_EQ(panel.GetBrightness(), 0);
    EXPECT_EQ(panel.GetSpeed(), 0);
    EXPECT_EQ(panel.GetComponentText(ColorComponent::kGreen), "");
    EXPECT_EQ(panel.GetPaletteColor(), 0xFF000000u);
    EXPECT_FALSE(panel.GetMultiColor());
    EXPECT_EQ(panel.GetPresetColor(3), 0u);
}

}  // namespace
}  // namespace calvorn::ui

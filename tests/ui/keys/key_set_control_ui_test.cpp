// The key-set panel built from the shipped layout: a code shown and built back, the keyboard
// page's categories, the parameter edits' ranges and the keys taken from the keyboard.

#include "ui/keys/key_set_control_ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/supported_devices.h"
#include "dui/builder.h"
#include "dui/combo.h"
#include "dui/edit.h"
#include "dui/fake_window_host.h"
#include "dui/option.h"
#include "dui/paint_manager.h"
#include "dui/tab_layout.h"
#include "dui/ui_context.h"
#include "dui/vertical_layout.h"
#include "platform/clock.h"
#include "platform/ui_loop.h"
#include "ui/controls/custom_controls.h"

namespace calvorn::ui {
namespace {

using device::AssignmentCode;

class KeySetPanelTest : public ::testing::Test {
protected:
    // All member initialisers have run before this body, so the context, loop and manager already
    // exist. Custom controls are registered first so the builder can create the layout's custom
    // classes.
    KeySetPanelTest() {
        RegisterCustomControls(context.Factory());
        EXPECT_TRUE(context.LoadLanguage("language/en.xml"));
        manager.SetHost(&host);
        std::unique_ptr<dui::Control> built =
            dui::Builder(manager).Build("XML\\CustomControlXML\\KeySetControl.xml");
        // The raw pointer is taken before the unique_ptr is moved into the root, so it stays valid
        // while the manager owns the tree. A failed cast is reported below, after the window has
        // been laid out.
        panel = dynamic_cast<CKeySetControlUI*>(built.get());
        auto root = std::make_unique<dui::VerticalLayout>();
        root->Add(std::move(built));
        manager.SetRoot(std::move(root));
        manager.SetWindowSize({420, 300});
        manager.UpdateLayout();
        // Returning here leaves panel null, and each test then stops at its ASSERT_NE.
        if (panel == nullptr) {
            ADD_FAILURE() << "the layout did not build a CKeySetControlUI";
            return;
        }
        // There are three macro names, so code {0x70, 7, 0} names an index past them and shows no
        // macro, while {0x71, 2, 9} selects the third.
        const std::vector<std::string> macros = {"Reload", "Combo", "Build"};
        panel->FillMacroList(macros);
    }

    // Looks a child up by name within the panel and casts it. A missing or mistyped control
    // records a failure that carries its name, and the helper returns null.
    template <typename T = dui::Control>
    T* In(std::string_view name) {
        auto* control = dynamic_cast<T*>(panel->FindSubControl(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    std::string Text(std::string_view name) { return In(name)->GetText(); }
    int Selection(std::string_view combo) { return In<dui::Combo>(combo)->GetCurSel(); }

    // The members are declared in dependency order because members initialise top to bottom: the
    // loop takes the clock, the context takes the loop and the manager takes the context.
    platform::FakeClock clock;
    platform::UiLoop loop{clock};
    dui::UiContext context{loop, std::filesystem::path(CALVORN_SOURCE_DIR) / "skin"};
    dui::testing::FakeWindowHost host;
    dui::PaintManager manager{context};
    CKeySetControlUI* panel = nullptr;
};

// The default every case is shown against: the key A.
constexpr AssignmentCode kKeyA{0x20, 0x00, 0x04};

TEST_F(KeySetPanelTest, ShowingACodeAndBuildingItBackGivesTheSameBytes) {
    ASSERT_NE(panel, nullptr);
    struct Case {
        AssignmentCode shown;
        int function;  // -1: no category, the raw bytes are shown
        // What building gives back when it is not the code shown (two modifiers, a right
        // modifier, a lone key code with an unknown usage).
        std::optional<AssignmentCode> built = std::nullopt;
    };
    const Case cases[] = {
        {kKeyA, kFunctionDefault},
        {{0x10, 0x02, 0x00}, kFunctionMouseButton},
        {{0x11, 0x35, 0x83}, kFunctionTilt},
        {{0x11, 0xF0, 0x05}, kFunctionTilt},
        {{0x12, 0x35, 0xFD}, kFunctionWheel},
        {{0x12, 0x12, 0x07}, kFunctionWheel},
        {{0x12, 0x00, 0x80}, kFunctionWheel},
        {{0x13, 0x03, 0x00}, kFunctionDpi},
        {{0x14, 50, 3}, kFunctionFire},
        {{0x20, 0x02, 0x04}, kFunctionKeyboard},
        {{0x20, 0x00, 0x29}, kFunctionKeyboard},
        {{0x20, 0x02, 0x00}, kFunctionKeyboard},
        {{0x20, 0x00, 0x00}, kFunctionKeyboard},
        {{0x20, 0x10, 0x04}, kFunctionKeyboard, AssignmentCode{0x20, 0x01, 0x04}},
        {{0x20, 0x03, 0x04}, kFunctionKeyboard, AssignmentCode{0x20, 0x00, 0x04}},
        {{0x20, 0x00, 0xF0}, kFunctionKeyboard, AssignmentCode{0x20, 0x00, 0x00}},
        {{0x20, 0x81, 0x12}, kFunctionShortcut},
        {{0x30, 0xCD, 0x00}, kFunctionMedia},
        {{0x30, 0x99, 0x09}, kFunctionMedia},
        {{0x40, 0x02, 0x00}, kFunctionSystem},
        {{0x70, 1, 2}, kFunctionMacro},
        {{0x71, 2, 9}, kFunctionMacro},
        {{0x70, 7, 0}, kFunctionMacro},
        {{0x72, 2, 0}, kFunctionRecoil},
        {{0xA0, 0x01, 0x00}, -1},
        {{0x5A, 0x00, 0x00}, -1},
    };
    // Each case is shown against the key A default. It is then checked for its category, the
    // raw-code field's visibility, the tab page, and the code that building gives back, where
    // BuildCode and CurrentCode must agree.
    for (const Case& c : cases) {
        SCOPED_TRACE(RawCodeText(c.shown));
        panel->SetCodes(c.shown, kKeyA);
        EXPECT_EQ(panel->SelectedFunction(), c.function);
        // The raw-code field is visible exactly when no category matches, that is, when function
        // is -1.
        EXPECT_EQ(In("keyset_raw_code")->GetVisibleFlag(), c.function < 0);
        if (c.function >= 0) {
            // The function number is also the tab index of its page in function_switch_tablayout.
            EXPECT_EQ(In<dui::TabLayout>("function_switch_tablayout")->GetCurSel(), c.function);
        } else {
            EXPECT_NE(Text("keyset_raw_code").find(RawCodeText(c.shown)), std::string::npos);
        }
        // value_or falls back to the shown code, so only the three cases that have a built field
        // expect different bytes. For example, {0x20, 0x03, 0x04} comes back as {0x20, 0x00,
        // 0x04}: the modifier is dropped and the key A is kept.
        EXPECT_EQ(panel->BuildCode(), c.built.value_or(c.shown));
        EXPECT_EQ(panel->CurrentCode(), c.built.value_or(c.shown));
    }
}

TEST_F(KeySetPanelTest, TheControlsShowTheCodesParameters) {
    ASSERT_NE(panel, nullptr);
    // The wheel case shows delay 3 and speed 5 from the second byte 0x35, one per hex digit. The
    // clamping test bears this out, where 0xF0 stands for delay 15 and speed 0.
    panel->SetCodes({0x12, 0x35, 0xFD}, kKeyA);
    EXPECT_EQ(Text("keyset_mousewheel_delay_edit"), "3");
    EXPECT_EQ(Text("keyset_mousewheel_speed_edit"), "5");
    EXPECT_EQ(Text("keyset_mousewheel_num_edit"), "3");
    EXPECT_EQ(Selection("keyset_mousewheel_combo"), 1) << "down";

    panel->SetCodes({0x11, 0x00, 0x83}, kKeyA);
    EXPECT_EQ(Text("keyset_mouseswing_num_edit"), "3");
    EXPECT_EQ(Selection("keyset_mouseswing_combo"), 1) << "right";

    panel->SetCodes({0x14, 50, 3}, kKeyA);
    EXPECT_EQ(Text("keyset_mousefire_interval_edit"), "50");
    EXPECT_EQ(Text("keyset_mousefire_num_edit"), "3");

    panel->SetCodes({0x20, 0x02, 0x04}, kKeyA);
    EXPECT_EQ(panel->SelectedModifier(), 2) << "Shift";
    EXPECT_EQ(Text("keyset_keyboard_text_edit"), "A");

    // Two modifier bits at once cannot be shown in the single modifier choice, so the option none
    // is selected while the key stays A.
    panel->SetCodes({0x20, 0x03, 0x04}, kKeyA);
    EXPECT_EQ(panel->SelectedModifier(), 0) << "two modifiers: the option none";
    EXPECT_EQ(Text("keyset_keyboard_text_edit"), "A");

    panel->SetCodes({0x30, 0xCD, 0x00}, kKeyA);
    EXPECT_EQ(Selection("keyset_media_combo"), 1);
    EXPECT_EQ(In<dui::Combo>("keyset_media_combo")->GetText(), "Play/Pause");

    panel->SetCodes({0x71, 2, 9}, kKeyA);
    EXPECT_EQ(Selection("keyset_macro_combo"), 2);
    EXPECT_EQ(Selection("keyset_macro_over_combo"), kMacroRepeatMode);
    EXPECT_EQ(Text("keyset_macro_cycle_edit"), "9");
    EXPECT_TRUE(In("keyset_macro_cycle_layout")->GetVisibleFlag());
    // Index 7 lies past the three macros filled in by the fixture, so both macro combos are left
    // unselected.
    panel->SetCodes({0x70, 7, 0}, kKeyA);
    EXPECT_EQ(Selection("keyset_macro_combo"), -1) << "beyond the library";
    EXPECT_EQ(Selection("keyset_macro_over_combo"), -1);
}

TEST_F(KeySetPanelTest, TheCombosFollowTheCodeTablesAndAKeyboardPageHidesMouseFunctions) {
    ASSERT_NE(panel, nullptr);
    auto* media = In<dui::Combo>("keyset_media_combo");
    // The media combo must list every consumer code, in table order and under the table's names.
    ASSERT_EQ(media->GetCount(), static_cast<int>(device::kConsumerCodes.size()));
    for (std::size_t i = 0; i < device::kConsumerCodes.size(); ++i) {
        EXPECT_EQ(media->GetItemAt(static_cast<int>(i))->GetRawText(),
                  device::kConsumerCodes[i].name);
    }
    EXPECT_EQ(In<dui::Combo>("keyset_combokey_combo")->GetCount(),
              static_cast<int>(kShortcutCodes.size()));

    auto* functions = In<dui::Combo>("keyset_function_combo");
    ASSERT_EQ(functions->GetCount(), kFunctionCount);
    // On a keyboard page only the DPI and recoil functions are hidden. Every item, hidden or not,
    // carries its own index as user data.
    panel->SetPageKind(discovery::DEVICE_KEYBOARD);
    for (int i = 0; i < functions->GetCount(); ++i) {
        dui::Control* item = functions->GetItemAt(i);
        EXPECT_EQ(item->GetUserData(), std::to_string(i));
        EXPECT_EQ(item->GetVisibleFlag(), i != kFunctionDpi && i != kFunctionRecoil) << i;
    }
    panel->SetPageKind(discovery::DEVICE_MOUSE);
    // Switching back to a mouse page shows DPI again, so the page kind is applied in both
    // directions.
    EXPECT_TRUE(functions->GetItemAt(kFunctionDpi)->GetVisibleFlag());
}

TEST_F(KeySetPanelTest, TypedNumbersAreClampedToTheirFields) {
    ASSERT_NE(panel, nullptr);
    struct Case {
        std::string_view text;
        int expected;
    };
    // The tilt amount clamps to 0..127. Leading spaces are skipped and parsing stops at the first
    // non-digit, so '7x' gives 7. Text with no digits and negative numbers give 0, and a number
    // too large for any integer still gives the maximum.
    const Case cases[] = {{"3", 3},   {" 12", 12}, {"300", 127}, {"-5", 0},
                          {"abc", 0}, {"", 0},     {"7x", 7},    {"99999999999999999999", 127}};
    for (const Case& c : cases) {
        EXPECT_EQ(ClampedNumber(c.text, kTiltAmountField), c.expected) << c.text;
    }
    // The macro repeat field has a floor of 1, so zero is raised to 1.
    EXPECT_EQ(ClampedNumber("0", kMacroRepeatField), 1);

    panel->SetCodes({0x11, 0x00, 0x01}, kKeyA);
    In("keyset_mouseswing_num_edit")->SetText("500");
    In("keyset_mouseswing_delay_edit")->SetText("40");
    In("keyset_mouseswing_speed_edit")->SetText("-1");
    // Building clamps each edit: the amount 500 becomes 127 (0x7F), the delay 40 becomes 15 and
    // the speed -1 becomes 0, which together give 0xF0 in the second byte.
    EXPECT_EQ(panel->BuildCode(), (AssignmentCode{0x11, 0xF0, 0x7F}));
    // Building also writes the clamped values back into the edits.
    EXPECT_EQ(Text("keyset_mouseswing_num_edit"), "127");
    EXPECT_EQ(Text("keyset_mouseswing_delay_edit"), "15");
    EXPECT_EQ(Text("keyset_mouseswing_speed_edit"), "0");
}

TEST_F(KeySetPanelTest, KeysTakenFromTheKeyboardFillTheKeyAndItsModifier) {
    ASSERT_NE(panel, nullptr);
    // Starting from a media code shows that a captured key switches the panel to a keyboard code.
    panel->SetCodes({0x30, 0xCD, 0x00}, kKeyA);
    panel->SelectModifier(2);   // Shift chosen first
    panel->TakeCapturedRow(8);  // A
    // The modifier chosen before the capture is kept, giving Shift with A.
    EXPECT_EQ(panel->CurrentCode(), (AssignmentCode{0x20, 0x02, 0x04}));
    EXPECT_EQ(Text("keyset_keyboard_text_edit"), "A");

    panel->TakeCapturedRow(4);  // right Ctrl
    // A modifier key fills the modifier choice instead of the key, and leaves the key text empty.
    EXPECT_EQ(panel->SelectedModifier(), 1);
    EXPECT_EQ(Text("keyset_keyboard_text_edit"), "");

    // Clearing the choice to -1 makes the next plain key fall back to the option none, which is 0.
    panel->SelectModifier(-1);
    panel->TakeCapturedRow(9);  // B without a modifier: the option none
    EXPECT_EQ(panel->SelectedModifier(), 0);
    EXPECT_EQ(panel->CurrentCode(), (AssignmentCode{0x20, 0x00, 0x05}));

    panel->TakeCapturedRow(116);  // a consumer row is not a key press to take
    EXPECT_EQ(panel->CurrentCode(), (AssignmentCode{0x20, 0x00, 0x05}));
}

TEST_F(KeySetPanelTest, EditButtonsSwitchTogetherAndDefaultStaysUsable) {
    ASSERT_NE(panel, nullptr);
    // The edit buttons start disabled.
    EXPECT_FALSE(panel->EditButtonsEnabled());
    panel->EnableEditButtons(true);
    for (const char* name : {"key_butt_keysave", "key_butt_keycancel", "key_butt_prosave"}) {
        EXPECT_TRUE(In(name)->IsOwnEnabled()) << name;
    }
    panel->EnableEditButtons(false);
    EXPECT_FALSE(In("key_butt_prosave")->IsOwnEnabled());
    // The default button is outside the switched group and stays enabled after the others are
    // disabled.
    EXPECT_TRUE(In("key_butt_keydefalut")->IsOwnEnabled());
}

}  // namespace
}  // namespace calvorn::ui

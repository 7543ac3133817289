// Drop lists as the user meets them (look, scrolling, hover, wheel and keys) and keyboard
// navigation: Tab order, the focus mark, activation by key, tooltips.

#include <gtest/gtest.h>

#include <algorithm>

#include "dui/button.h"
#include "dui/combo.h"
#include "dui/list_label_element.h"
#include "dui/recording_render_engine.h"
#include "dui/slider.h"
#include "dui_fixture.h"

namespace calvorn::dui::testing {
namespace {

// Load, Find, Click, Center, log, host and manager all come from DuiTest.
class KeyboardAndListsTest : public DuiTest {
protected:
    // A combo of ten 30-pixel rows in a 90-pixel list (three rows shown); row 1 is hidden.
    Combo* LoadLongCombo() {
        // Rows are named r0 to r9 with the text "row N". Only r1 is hidden, so the shown order is
        // r0, r2, r3 and so on.
        std::string rows;
        for (int i = 0; i < 10; ++i) {
            rows += "<ListLabelElement name=\"r" + std::to_string(i) +
                    "\" height=\"30\" text=\"row " + std::to_string(i) + "\"" +
                    (i == 1 ? " visible=\"false\"" : "") + "/>";
        }
        // The dropbox attribute holds escaped attributes (&quot;) that style the dropped list. The
        // window is 200 by 300 pixels.
        Load(R"(<VerticalLayout>
  <Combo name="combo" height="24" dropboxsize="0,90" dropbox="bkcolor=&quot;#FF1B1F27&quot; itemtextcolor=&quot;#FFD9DEE7&quot; itemselectedbkcolor=&quot;#FF1E6F8F&quot; itemhottextcolor=&quot;#FFFFFFFF&quot; itemselectedtextcolor=&quot;#FFFFFFFF&quot;">)" +
                 rows + "</Combo></VerticalLayout>",
             {200, 300});
        return Find<Combo>("combo");
    }
    // This reads the first pop-up the host recorded. at() throws when no list has been opened, so
    // call it only after a successful OpenDropList.
    PaintManager& Drop() { return *host.popups.at(0).manager; }
    FakeWindowHost& DropHost() { return *host.popups.at(0).host; }
};

// The selected row "row 2" must be painted in the selected text colour, and every other row in the
// list's item colour.
TEST_F(KeyboardAndListsTest, DropboxStylesReachTheRowsAndTheList) {
    Combo* combo = LoadLongCombo();
    EXPECT_EQ(combo->GetListInfo().text_color, 0xFFD9DEE7u);
    EXPECT_EQ(combo->GetListInfo().selected_bk_color, 0xFF1E6F8Fu);
    combo->SelectItem(2, false, false);
    ASSERT_TRUE(combo->OpenDropList());
    Drop().UpdateLayout();
    RecordingRenderEngine engine;
    Drop().Paint(engine, {0, 0, 200, 90});
    EXPECT_TRUE(engine.Contains("fill 0,0,200,90 #FF1B1F27")) << "the list's own background";
    const auto texts = engine.CallsStartingWith("text");
    ASSERT_FALSE(texts.empty());
    for (const std::string& text : texts) {
        const bool selected = text.find("\"row 2\"") != std::string::npos;
        EXPECT_NE(text.find(selected ? "#FFFFFFFF" : "#FFD9DEE7"), std::string::npos) << text;
    }

    // Choosing the selected row again closes the list and changes nothing.
    log.Clear();
    // Moving the mouse first makes r2 hot, so the press lands on the row that is already selected.
    Drop().OnMouseMove(Center(Find("r2")));
    Drop().OnButtonDown(Center(Find("r2")));  // the host sends nothing more to a closed list
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(log.Count("itemselect"), 0);
}

// The mouse rests at y = 15, inside the first 30-pixel row. Two notches scroll past r0 and r2 (r1
// is hidden and takes no space), which puts r3 on top.
TEST_F(KeyboardAndListsTest, ScrollingAnOpenListRepaintsItAndTheClickTakesTheRowShown) {
    Combo* combo = LoadLongCombo();
    ASSERT_TRUE(combo->OpenDropList());
    Drop().UpdateLayout();
    const Point mouse{50, 15};  // over the first row shown
    Drop().OnMouseMove(mouse);
    EXPECT_EQ(Drop().GetHot(), Find("r0"));
    DropHost().invalidated.clear();

    Drop().OnWheel(mouse, -120);
    Drop().OnWheel(mouse, -120);
    ASSERT_FALSE(DropHost().invalidated.empty()) << "the scrolled list is repainted";
    // The repainted area is clipped to the 90-pixel list. At least 60 pixels of it must be
    // covered, which means at least two of the three rows shown.
    int tallest = 0;
    for (const Rect& r : DropHost().invalidated) {
        tallest = std::max(tallest, r.Intersect({0, 0, 200, 90}).Height());
    }
    EXPECT_GE(tallest, 60) << "the rows that moved, not a sliver";

    Control* shown = Drop().FindControl(mouse);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown, Find("r3")) << "a notch scrolls one row";
    EXPECT_EQ(Drop().GetHot(), shown) << "hover follows the rows under the resting mouse";
    EXPECT_TRUE(shown->IsHot());
    EXPECT_FALSE(Find("r0")->IsHot());

    const std::string text = shown->GetText();
    Drop().OnButtonDown(mouse);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->GetText(), text);
}

// A closed combo ignores the wheel. Down from r0 lands on r2, Up returns to r0, and Up at r0 stays
// put without an event, which is why only two itemselect events are logged.
TEST_F(KeyboardAndListsTest, WheelAndKeysOnAClosedComboNeverReachHiddenRows) {
    Combo* combo = LoadLongCombo();
    combo->SelectItem(0, false, false);
    log.Clear();
    for (int i = 0; i < 5; ++i) {
        manager.OnWheel(Center(combo), -120);
    }
    EXPECT_EQ(combo->GetCurSel(), 0) << "the wheel passes over a closed combo";
    EXPECT_EQ(log.Count("itemselect"), 0);

    combo->SetFocus();
    manager.OnKeyDown(kKeyDown);
    EXPECT_EQ(combo->GetCurSel(), 2) << "the hidden row is stepped over";
    manager.OnKeyDown(kKeyUp);
    EXPECT_EQ(combo->GetCurSel(), 0);
    manager.OnKeyDown(kKeyUp);
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(log.Count("itemselect"), 2);
}

// Return opens the focused combo. Three Downs from r0 pass r2 and r3 and stop on r4, because r1 is
// hidden.
TEST_F(KeyboardAndListsTest, KeysInAnOpenListMoveTheHighlightPickAndCancel) {
    Combo* combo = LoadLongCombo();
    combo->SelectItem(0, false, false);
    combo->SetFocus();
    log.Clear();

    manager.OnKeyDown(kKeyReturn);
    ASSERT_TRUE(combo->IsDropped());
    Drop().OnKeyDown(kKeyDown);  // the pop-up has the keyboard while it is open
    Drop().OnKeyDown(kKeyDown);
    Drop().OnKeyDown(kKeyDown);
    EXPECT_TRUE(Find("r4")->IsHot());
    EXPECT_EQ(combo->GetCurSel(), 0) << "moving in the open list chooses nothing yet";
    EXPECT_EQ(log.Count("itemselect"), 0);
    // Return commits the highlighted row as selection 4 and closes the list, and the row loses its
    // hover.
    Drop().OnKeyDown(kKeyReturn);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->GetCurSel(), 4);
    EXPECT_FALSE(Find("r4")->IsHot());

    ASSERT_TRUE(combo->OpenDropList());
    Drop().OnKeyDown(kKeyUp);
    // Escape closes the list and drops the moved highlight, keeping selection 4. The total stays
    // at the one itemselect from the earlier Return.
    Drop().OnKeyDown(kKeyEscape);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->GetCurSel(), 4);
    EXPECT_EQ(log.Count("itemselect"), 1);

    // Reopened at once by a press the host takes for a double click.
    manager.OnDoubleClick(Center(combo));
    EXPECT_TRUE(combo->IsDropped());
}

// With no rows, a click opens no pop-up and logs no dropdown event.
TEST_F(KeyboardAndListsTest, AComboWithoutRowsOpensNoList) {
    Load(R"(<VerticalLayout><Combo name="combo" height="24"/></VerticalLayout>)");
    Click(Find("combo"));
    EXPECT_TRUE(host.popups.empty());
    EXPECT_EQ(log.Count("dropdown"), 0);
}

// Tab skips the label, the hidden and the disabled buttons, the plain Controls and the
// tabstop="false" button. It reaches the combo inside the row, and Shift+Tab steps back.
TEST_F(KeyboardAndListsTest, TabMovesAmongShownEnabledControlsWithAFocusMark) {
    Load(R"(
<VerticalLayout>
  <Label name="title" height="20" text="Lighting"/>
  <Button name="first" height="20" text="first" tooltip="the first one"/>
  <Button name="hidden" height="20" visible="false"/>
  <Button name="off" height="20" enabled="false"/>
  <HorizontalLayout height="20" tooltip="a row of things">
    <Combo name="combo" width="80"><ListLabelElement height="20" text="a"/></Combo>
    <Control name="spacer"/>
  </HorizontalLayout>
  <Slider name="slider" height="20" min="0" max="10" value="5"/>
  <Button name="skipped" height="20" tabstop="false"/>
  <Control/>
</VerticalLayout>)");
    auto focused = [&] {
        return manager.GetFocus() != nullptr ? manager.GetFocus()->GetName() : "";
    };
    manager.OnKeyDown(kKeyTab);
    EXPECT_EQ(focused(), "first");
    manager.OnKeyDown(kKeyTab);
    EXPECT_EQ(focused(), "combo");
    manager.OnKeyDown(kKeyTab);
    EXPECT_EQ(focused(), "slider");
    manager.OnKeyDown(kKeyTab);
    EXPECT_EQ(focused(), "first") << "wraps around";
    manager.OnKeyDown(kKeyTab, kModShift);
    EXPECT_EQ(focused(), "slider");

    RecordingRenderEngine engine;
    manager.Paint(engine, {0, 0, 400, 300});
    // The focus mark is a 2-pixel border in #FF2EC5FF drawn exactly around the focused control.
    const std::string mark =
        "border " + RecordingRenderEngine::Format(Find("slider")->GetPos()) + " w=2 #FF2EC5FF";
    EXPECT_TRUE(engine.Contains(mark)) << "the focused control is marked";

    log.Clear();
    // Each Right moves the slider one step, 5 to 6 to 7, with one valuechanged per key.
    manager.OnKeyDown(kKeyRight);
    manager.OnKeyDown(kKeyRight);
    EXPECT_EQ(Find<Slider>("slider")->GetValue(), 7);
    EXPECT_EQ(log.Count("valuechanged", "slider"), 2);
    // Tab from the slider wraps around to first, so the Space that follows activates that button.
    manager.OnKeyDown(kKeyTab);
    manager.OnKeyDown(kKeySpace);
    EXPECT_EQ(log.Count("click", "first"), 1) << "Space activates the focused button";

    // A mouse press and release, even on an unfocusable label, hides the focus mark.
    manager.OnButtonDown(Center(Find("title")));
    manager.OnButtonUp(Center(Find("title")));
    EXPECT_FALSE(manager.IsFocusMarkShown()) << "the mouse takes over";
    engine.Clear();
    manager.Paint(engine, {0, 0, 400, 300});
    EXPECT_TRUE(engine.CallsStartingWith("border").empty());

    EXPECT_EQ(manager.GetToolTipAt(Center(Find("first"))), "the first one");
    // A control without a tooltip of its own takes its row's tooltip. The label has no tooltip at
    // any level and gets an empty string.
    EXPECT_EQ(manager.GetToolTipAt(Center(Find("spacer"))), "a row of things")
        << "a control without its own tooltip shows its row's";
    EXPECT_EQ(manager.GetToolTipAt(Center(Find("title"))), "");
}

}  // namespace
}  // namespace calvorn::dui::testing

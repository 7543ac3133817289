/*
 * Loads small skin layouts into a DUI test fixture with the custom controls registered, then
 * drives them with the manager's mouse, key and paint calls. It checks the events that were logged
 * and the draw calls that a recording render engine captured. The key-picture tests cover
 * rubber-band selection over DeviceKeyButtons in a SelectPanel, and a layered mode in which lit
 * caps and their legends are painted live while the rest of the panel is a kept picture, redrawn
 * only when something in it changes. Other tests cover the hand-image badge and panning buttons,
 * the ring progress sweep, a list row built from its own layout file, and a row's hover frame.
 */
#include "ui/controls/custom_controls.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "dui/dui_fixture.h"
#include "dui/list.h"
#include "dui/recording_render_engine.h"
#include "ui/controls/circle_progress.h"
#include "ui/controls/cloud_share_list_item.h"
#include "ui/controls/combo_edit_container_element.h"
#include "ui/controls/device_key_button.h"
#include "ui/controls/hand_img_button.h"
#include "ui/controls/hand_img_select_button.h"
#include "ui/controls/redio_macro_button.h"
#include "ui/controls/select_panel.h"

namespace calvorn::ui {
namespace {

using dui::Point;
using dui::RecordingRenderEngine;
using dui::Rect;

class CustomControlsTest : public dui::testing::DuiTest {
protected:
    // Registering in the constructor lets every Load below create these controls by their layout
    // names.
    CustomControlsTest() { RegisterCustomControls(context.Factory()); }

    // Paints only the control's rectangle into a fresh recorder, so the calls are whatever the
    // manager draws there, including anything under or over the control.
    std::vector<std::string> PaintCalls(const dui::Control* control) {
        RecordingRenderEngine engine;
        manager.Paint(engine, control->GetPos());
        return engine.Calls();
    }
    // Paint calls name images by their resolved paths, so expected strings go through the same
    // resolution.
    std::string Resolved(std::string_view image) const {
        return context.Resources().ResolveImage(image);
    }
};

TEST_F(CustomControlsTest, LayoutNamesFindTheRegisteredClasses) {
    Load(R"(
<VerticalLayout>
  <SelectPanel name="panel"><DeviceKeyButton name="key_0"/></SelectPanel>
  <HandImgButton name="hand"/><HandImgSelectButton name="pan"/><RedioMacroButton name="rec"/>
  <CircleProgress name="ring"/>
  <List name="list"><ComboEditContainerElement name="row"/><CloudShareListItemUI name="share"/></List>
</VerticalLayout>)");
    EXPECT_NE(Find<CSelectPanelUI>("panel"), nullptr);
    EXPECT_NE(Find<CDeviceKeyButtonUI>("key_0"), nullptr);
    EXPECT_NE(Find<CHandImgButtonUI>("hand"), nullptr);
    EXPECT_NE(Find<CHandImgSelectButtonUI>("pan"), nullptr);
    EXPECT_NE(Find<CRedioMacroButtonUI>("rec"), nullptr);
    EXPECT_NE(Find<CCircleProgressUI>("ring"), nullptr);
    EXPECT_NE(Find<CComboEditContainerElementUI>("row"), nullptr);
    EXPECT_NE(Find<CCloudShareListItemUI>("share"), nullptr);

    // Lookup by name ignores case, and a name that is not registered yields nullptr.
    EXPECT_EQ(CreateCustomControl("selectpanel")->GetClass(), "SelectPanel");
    EXPECT_EQ(CreateCustomControl("TalvexKeyboardDevice"), nullptr);
}

constexpr std::string_view kKeyPicture = R"(
<SelectPanel name="device_key_light">
  <DeviceKeyButton name="key_0" float="true" pos="10,10,40,40"/>
  <DeviceKeyButton name="key_1" float="true" pos="50,10,80,40"/>
  <DeviceKeyButton name="key_2" float="true" pos="10,50,40,80"/>
  <DeviceKeyButton name="key_3" float="true" pos="100,100,130,130"/>
  <Button name="not_a_key" float="true" pos="60,45,90,75"/>
</SelectPanel>)";

TEST_F(CustomControlsTest, RubberBandSelectsExactlyTheKeysItTouchesAfterADrag) {
    Load(kKeyPicture, {300, 200});
    // One digit per key, 0 or 1, in key order.
    auto marks = [&] {
        std::string result;
        for (const char* name : {"key_0", "key_1", "key_2", "key_3"}) {
            result += std::to_string(Find<CDeviceKeyButtonUI>(name)->GetRubberBandSelected());
        }
        return result;
    };
    // A drag presses, moves through the midpoint and releases, so the band grows over two moves
    // before it ends.
    auto drag = [&](Point from, Point to) {
        manager.OnMouseMove(from);
        manager.OnButtonDown(from);
        manager.OnMouseMove({(from.x + to.x) / 2, (from.y + to.y) / 2});
        manager.OnMouseMove(to);
        manager.OnButtonUp(to);
    };

    drag({5, 5}, {55, 45});  // touches key_1 only in its left edge
    // Band 5,5,55,45 holds key_0 (10..40) and reaches x 50..55 of key_1. It stops at y 45, above
    // key_2 (which starts at y 50), and falls short of key_3.
    EXPECT_EQ(marks(), "1100");
    EXPECT_EQ(Find<CSelectPanelUI>("device_key_light")->GetSelectionRect(), (Rect{5, 5, 55, 45}));
    EXPECT_EQ(log.Count("click_select_end", "device_key_light"), 1);

    // A press and release with no move in between is a plain click: it neither ends a selection
    // nor clears the marks.
    manager.OnButtonDown({200, 150});
    manager.OnButtonUp({200, 150});
    EXPECT_EQ(log.Count("click_select_end"), 1) << "a click without a drag ends no selection";
    EXPECT_EQ(marks(), "1100");

    drag({135, 135}, {35, 75});  // dragged up and left
    // Normalised to 35,75,135,135, the band reaches the corner of key_2 (x 35..40, y 75..80) and
    // holds key_3. A new drag replaces the earlier marks rather than adding to them.
    EXPECT_EQ(marks(), "0011");
    EXPECT_EQ(log.Count("click_select_end"), 2);

    drag({5, 90}, {150, 90});  // a flat line between the rows touches nothing
    EXPECT_EQ(marks(), "0000");
}

TEST_F(CustomControlsTest, TheRubberBandIsDrawnOverTheKeysAndMarksThemAsItGrows) {
    Load(kKeyPicture, {300, 200});
    auto* key_0 = Find<CDeviceKeyButtonUI>("key_0");
    // Pressing at 5,5 and moving to 30,30 opens a band that already covers key_0.
    manager.OnMouseMove({5, 5});
    manager.OnButtonDown({5, 5});
    manager.OnMouseMove({30, 30});
    EXPECT_EQ(key_0->GetRubberBandSelected(), 1) << "marked before the button goes up";

    RecordingRenderEngine engine;
    manager.Paint(engine, {0, 0, 300, 200});
    const std::vector<std::string>& calls = engine.Calls();
    const auto at = [&calls](const std::string& line) {
        return std::find(calls.begin(), calls.end(), line) - calls.begin();
    };
    // The band is a 1-pixel white rectangle drawn after everything else; a marked key gets a
    // 2-pixel white ring with 5,5 corners over its full rectangle.
    const auto band = at("border 5,5,30,30 w=1 #FFFFFFFF");
    const auto ring = at("borderround 10,10,40,40 w=2 r=5,5 #FFFFFFFF");
    ASSERT_LT(band, static_cast<std::ptrdiff_t>(calls.size()));
    ASSERT_LT(ring, static_cast<std::ptrdiff_t>(calls.size())) << "the marked key has a ring";
    EXPECT_EQ(band, static_cast<std::ptrdiff_t>(calls.size()) - 1) << "the band comes last";
    EXPECT_EQ(engine.CallsStartingWith("borderround 50,10").size(), 0u) << "key_1 not marked";

    // After release the band is gone, but the mark and its ring stay.
    manager.OnButtonUp({30, 30});
    RecordingRenderEngine after;
    manager.Paint(after, {0, 0, 300, 200});
    EXPECT_FALSE(after.Contains("border 5,5,30,30 w=1 #FFFFFFFF")) << "no band after release";
    EXPECT_TRUE(after.Contains("borderround 10,10,40,40 w=2 r=5,5 #FFFFFFFF"));
}

TEST_F(CustomControlsTest, KeyButtonDrawsTintedLightThenKeySetMarkAndSendsDbclick) {
    Load(R"(
<HorizontalLayout>
  <DeviceKeyButton name="key_5" width="40" normalimage="kb/key.png" lightimage="kb/light.png"
                   keysetimage="kb/set.png" gmnametextcolor="#FF00FF"/>
</HorizontalLayout>)");
    auto* key = Find<CDeviceKeyButtonUI>("key_5");
    EXPECT_EQ(PaintCalls(key).size(), 1u) << "only the button image: light and mark are off";

    // Red 0x11, green 0x22, blue 0x33 packed as R + B × 256 + G × 65536.
    key->SetLightColor(0x11 + 0x33 * 256 + 0x22 * 65536, 128, true);
    key->SetKeySetHidden(false);
    const std::vector<std::string> calls = PaintCalls(key);
    const std::string dest = " dest=0,0,40,300";
    ASSERT_EQ(calls.size(), 3u);
    // All three images share one dest. The light uses brightness 128 as its fade and a tint
    // rebuilt in ARGB order as #FF112233 from the packed value. The key-set mark is drawn last at
    // full fade.
    EXPECT_EQ(calls[0], "image " + Resolved("kb/key.png") + dest + " fade=255");
    EXPECT_EQ(calls[1], "image " + Resolved("kb/light.png") + dest + " fade=128 tint=#FF112233");
    EXPECT_EQ(calls[2], "image " + Resolved("kb/set.png") + dest + " fade=255");

    // A double click reports dbclick and leaves the key pushed until the button goes up; once the
    // key is disabled, it reports nothing more.
    manager.OnDoubleClick({20, 20});
    EXPECT_EQ(log.Count("dbclick", "key_5"), 1);
    EXPECT_TRUE(key->IsPushed());
    manager.OnButtonUp({20, 20});
    key->SetEnabled(false);
    manager.OnDoubleClick({20, 20});
    EXPECT_EQ(log.Count("dbclick"), 1);
}

constexpr std::string_view kLayeredKeys = R"(
<SelectPanel name="keys" layered="true" bkcolor="#FF111318">
  <DeviceKeyButton name="key_0" float="true" pos="10,10,40,40" text="A" font="1"
                   bkcolor="#FF232832" borderround="4,4" textcolor="#FF15181E"/>
  <DeviceKeyButton name="key_1" float="true" pos="50,10,80,40" text="B" font="1"
                   bkcolor="#FF232832" borderround="4,4" textcolor="#FF15181E"/>
</SelectPanel>)";

TEST_F(CustomControlsTest, LayeredKeyPictureKeepsItsPictureWhileOnlyCapColoursChange) {
    Load(kLayeredKeys, {300, 200});
    auto* key_0 = Find<CDeviceKeyButtonUI>("key_0");
    auto* key_1 = Find<CDeviceKeyButtonUI>("key_1");
    // Red 0x10 and blue 0x20 (R + B × 256) at full brightness.
    key_0->SetLightColor(0x10 + 0x20 * 256, 255, true);
    key_1->SetLightColor(0x10 + 0x20 * 256, 255, true);
    RecordingRenderEngine engine;
    // An engine that keeps layers lets the control reuse its picture and legends instead of
    // redrawing them, and every paint must leave no clip open.
    engine.SetKeepsLayers(true);
    auto paint = [&] {
        engine.Clear();
        manager.Paint(engine, {0, 0, 300, 200});
        EXPECT_EQ(engine.ClipDepth(), 0);
        return engine.Calls();
    };

    // First paint: the live caps, each marking its legend (light on these dark caps), the
    // legends' picture in that colour, then the picture with a hole where each cap shows.
    const std::string light = "#FFF2F4F8";
    // Caps fill the key rect inset by one pixel, from 10,10,40,40 to 11,11,39,39. The value 0x10 +
    // 0x20 × 256 is red 0x10 and blue 0x20, drawn as #FF100020.
    const std::string legend_a = "text 10,10,40,40 \"A\" font=/12 #FFF2F4F8 fmt=0x25";
    const std::string legend_b = "text 50,10,80,40 \"B\" font=/12 #FFF2F4F8 fmt=0x25";
    std::vector<std::string> calls = paint();
    ASSERT_GE(calls.size(), 10u);
    EXPECT_EQ(calls[0], "fill 11,11,39,39 #FF100020");
    EXPECT_EQ(calls[1], "livetext 11,11,39,39 " + light);
    EXPECT_EQ(calls[2], "fill 51,11,79,39 #FF100020");
    EXPECT_EQ(calls[3], "livetext 51,11,79,39 " + light);
    EXPECT_EQ(calls[4], "livetexts begin " + light);
    EXPECT_EQ(calls[5], legend_a);
    EXPECT_EQ(calls[6], legend_b);
    EXPECT_EQ(calls[7], "livetexts end");
    // The picture layer holds the panel and each key's rounded background, with a rounded hole
    // erased over each cap so the caps painted before it show through. No cap fill goes into it,
    // and no legend beyond the two live ones.
    EXPECT_EQ(calls[8], "layer begin 0,0,300,200");
    EXPECT_TRUE(engine.Contains("fillround 10,10,40,40 r=4,4 #FF232832"));
    EXPECT_TRUE(engine.Contains("erase 11,11,39,39 r=4,4"));
    EXPECT_TRUE(engine.Contains("erase 51,11,79,39 r=4,4"));
    EXPECT_EQ(engine.CallsStartingWith("fillround 11,11").size(), 0u) << "no cap in the picture";
    EXPECT_EQ(engine.CallsStartingWith("text").size(), 2u) << "no legend in the picture";
    EXPECT_EQ(calls.back(), "layer end");

    // A new colour marks the panel, whose live parts are repainted together, and keeps the
    // pictures; a light cap gets a dark legend, whose picture is painted once.
    host.invalidated.clear();
    key_0->SetLightColor(0xFF + 0xFF * 65536, 255, true);  // yellow
    // A changed cap colour invalidates the whole panel rect, once.
    EXPECT_EQ(host.invalidated, (std::vector<Rect>{{0, 0, 300, 200}}));
    const std::string dark = "#FF15181E";
    calls = paint();
    // key_0's yellow cap takes the key's own dark textcolor as its legend, so a legends picture is
    // painted in dark. The light legends picture and the layer are kept.
    const std::vector<std::string> first_dark{"fill 11,11,39,39 #FFFFFF00",
                                              "livetext 11,11,39,39 " + dark,
                                              "fill 51,11,79,39 #FF100020",
                                              "livetext 51,11,79,39 " + light,
                                              "livetexts begin " + dark,
                                              "text 10,10,40,40 \"A\" font=/12 #FF15181E fmt=0x25",
                                              "text 50,10,80,40 \"B\" font=/12 #FF15181E fmt=0x25",
                                              "livetexts end",
                                              "livetexts kept " + light,
                                              "layer kept 0,0,300,200"};
    EXPECT_EQ(calls, first_dark);
    // With nothing changed, both legend pictures and the layer are kept, and only the caps are
    // filled.
    const std::vector<std::string> live{
        "fill 11,11,39,39 #FFFFFF00", "livetext 11,11,39,39 " + dark,
        "fill 51,11,79,39 #FF100020", "livetext 51,11,79,39 " + light,
        "livetexts kept " + dark,     "livetexts kept " + light,
        "layer kept 0,0,300,200"};
    EXPECT_EQ(paint(), live);
    host.invalidated.clear();
    key_0->SetLightColor(0xFF + 0xFF * 65536, 255, true);
    // The message states it: setting the same colour again invalidates nothing.
    EXPECT_TRUE(host.invalidated.empty()) << "the same colour again repaints nothing";

    // Anything else a key shows is in the picture: a new text, hovering, hiding the light.
    key_1->SetText("C");
    // A text change redraws the legend pictures and the layer once; the next paint keeps them
    // again.
    calls = paint();
    EXPECT_EQ(calls[4], "livetexts begin " + dark);
    EXPECT_EQ(calls.back(), "layer end");
    EXPECT_TRUE(engine.Contains("text 50,10,80,40 \"C\" font=/12 #FFF2F4F8 fmt=0x25"));
    EXPECT_EQ(paint().back(), "layer kept 0,0,300,200");
    // Hovering key_0 changes what the picture shows, so the layer is painted anew.
    manager.OnMouseMove({20, 20});
    EXPECT_EQ(paint().back(), "layer end");
    key_0->SetLightColor(0xFF, 128, false);
    // With its light off, key_0 drops out of the live part: only key_1's cap is filled, and key_0
    // has no hole.
    calls = paint();
    EXPECT_EQ(calls[0], "fill 51,11,79,39 #FF100020");
    EXPECT_EQ(calls[1], "livetext 51,11,79,39 " + light);
    EXPECT_EQ(calls[2], "livetexts begin " + light);
    EXPECT_FALSE(engine.Contains("erase 11,11,39,39 r=4,4"));
    EXPECT_TRUE(engine.Contains("text 10,10,40,40 \"A\" font=/12 #FF15181E fmt=0x25"))
        << "without its light the key shows its own text colour, in the picture";
    EXPECT_EQ(engine.CallsStartingWith("text 10,10").size(), 1u) << "and has no live legend";

    // An engine without layers paints the caps in place, rounded.
    RecordingRenderEngine plain;
    // Without kept layers there are no erase or layer calls, and each cap is filled with rounded
    // corners in place.
    manager.Paint(plain, {0, 0, 300, 200});
    EXPECT_TRUE(plain.Contains("fillround 51,11,79,39 r=4,4 #FF100020"));
    EXPECT_TRUE(plain.Contains("text 50,10,80,40 \"C\" font=/12 #FFF2F4F8 fmt=0x25"));
    EXPECT_TRUE(plain.CallsStartingWith("layer").empty());
    EXPECT_TRUE(plain.CallsStartingWith("erase").empty());
}

// A frame of new cap colours repaints the caps alone over what the window kept, unless
// something is drawn over the picture after it: a control floating over the panel, or a
// rubber band being dragged. The picture must have been painted before.
TEST_F(CustomControlsTest, LiveFramesRepaintTheCapsAloneUnlessSomethingLiesOverThePicture) {
    struct Case {
        std::string_view name;
        std::string_view over;  // a control after the panel, over it
        bool drag_a_band;
        bool live;
    };
    const Case cases[] = {
        {"caps alone", "", false, true},
        {"a float over the panel",
         R"(<Control float="true" pos="20,20,60,30" bkcolor="#FFFFFFFF"/>)", false, false},
        {"a float beside the panel",
         R"(<Control float="true" pos="20,210,60,230" bkcolor="#FFFFFFFF"/>)", false, true},
        {"a rubber band being dragged", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(std::string(R"(<VerticalLayout bkcolor="#FF000000">
<SelectPanel name="keys" layered="true" bkcolor="#FF111318" float="true" pos="0,0,300,200">
  <DeviceKeyButton name="key_0" float="true" pos="10,10,40,40" text="A" bkcolor="#FF232832"/>
  <DeviceKeyButton name="key_1" float="true" pos="50,10,80,40" text="B" bkcolor="#FF232832"/>
</SelectPanel>)") +
                 std::string(c.over) + "</VerticalLayout>",
             {300, 240});
        auto* key_0 = Find<CDeviceKeyButtonUI>("key_0");
        key_0->SetLightColor(0x10, 255, true);
        RecordingRenderEngine engine;
        engine.SetKeepsLayers(true);
        const dui::Rect panel{0, 0, 300, 200};
        // Before any full paint there is no kept picture, so PaintLive declines.
        EXPECT_FALSE(manager.PaintLive(engine, panel)) << "no picture kept yet";
        // A press and a move over empty panel space open a rubber band that is still being dragged
        // during the full paint.
        if (c.drag_a_band) {
            manager.OnButtonDown({150, 100});
            manager.OnMouseMove({200, 150});
        }
        manager.Paint(engine, {0, 0, 300, 240});
        key_0->SetLightColor(0x20, 255, true);
        engine.Clear();
        // The float at y 210..230 lies below the panel (y 0..200) and does not block the live
        // paint; the one at 20,20,60,30 overlaps the panel and does.
        EXPECT_EQ(manager.PaintLive(engine, panel), c.live);
        if (c.live) {
            ASSERT_FALSE(engine.Calls().empty());
            // An accepted live paint starts with the panel rect and fills key_0's cap in the new
            // colour (0x20 as red, so #FF200000), without any layer call.
            EXPECT_EQ(engine.Calls().front(), "liveparts 0,0,300,200");
            EXPECT_TRUE(engine.Contains("fill 11,11,39,39 #FF200000"));
            EXPECT_TRUE(engine.CallsStartingWith("layer").empty());
        } else {
            EXPECT_TRUE(engine.Calls().empty()) << "nothing drawn when declined";
        }
    }
}

TEST_F(CustomControlsTest, AnOpaqueLayeredPictureHidesWhatLiesBeneathIt) {
    struct Case {
        std::string_view panel;  // attributes of the key panel
        bool window_fill;        // whether the window's background is painted under it
    };
    const Case cases[] = {
        {R"(layered="true" bkcolor="#FF111318")", false},
        {R"(layered="true" bkcolor="#80111318")", true},  // see-through background
        {R"(layered="true" bkcolor="#FF111318" borderround="6,6")", true},  // open corners
        {R"(bkcolor="#FF111318")", true},                                   // not a layer
    };
    for (const Case& c : cases) {
        Load(R"(<VerticalLayout bkcolor="#FF000000" inset="5,5,5,5"><SelectPanel name="keys" )" +
                 std::string(c.panel) +
                 R"(><DeviceKeyButton name="key_0" float="true" pos="10,10,40,40"/></SelectPanel>
                 </VerticalLayout>)",
             {300, 200});
        Find<CDeviceKeyButtonUI>("key_0")->SetLightColor(0xFF, 255, true);
        RecordingRenderEngine engine;
        engine.SetKeepsLayers(true);
        // Painting only a rect inside the panel: an opaque, square-cornered layer skips the
        // window's black fill beneath it, while a see-through colour, rounded corners or no layer
        // all keep that fill.
        manager.Paint(engine, {15, 15, 45, 45});
        EXPECT_EQ(engine.Contains("fill 0,0,300,200 #FF000000"), c.window_fill) << c.panel;
        // Where the panel does not reach, the window is painted whatever the panel is.
        engine.Clear();
        manager.Paint(engine, {0, 0, 300, 200});
        EXPECT_TRUE(engine.Contains("fill 0,0,300,200 #FF000000")) << c.panel;
    }
}

TEST_F(CustomControlsTest, HandImageBadgeClickReplacesTheClickOnlyWhileShown) {
    Load(R"(
<HorizontalLayout>
  <HandImgButton name="hand_1" width="100" height="80" handimage="hand.png"
                 deletenormalimage="del.png" deletehotimage="del_hot.png"/>
</HorizontalLayout>)");
    auto* hand = Find<CHandImgButtonUI>("hand_1");
    // The badge is a 20 × 20 rect near the lower right of the 100 × 80 button.
    EXPECT_EQ(hand->GetBadgeRect(), (Rect{70, 51, 90, 71}));
    const Point badge{75, 55};

    // The click enters the button, raising msenter, and counts as its first click.
    Click(hand);
    EXPECT_EQ(log.Count("msenter", "hand_1"), 1);
    ClickAt(manager, badge);
    EXPECT_EQ(log.Count("click", "hand_1"), 2) << "with the badge hidden the badge area is button";
    EXPECT_EQ(log.Count("click_handdelete"), 0);

    // Once the badge is shown, a click on it reports click_handdelete in place of click, while a
    // click elsewhere on the button still reports click.
    hand->SetBadgeHidden(false);
    log.Clear();
    ClickAt(manager, badge);
    EXPECT_EQ(log.Count("click_handdelete", "hand_1"), 1);
    EXPECT_EQ(log.Count("click"), 0);
    Click(hand);
    EXPECT_EQ(log.Count("click", "hand_1"), 1);

    // Hovering the badge switches to the hot delete image, which is drawn last, over the badge
    // rect.
    manager.OnMouseMove(badge);
    EXPECT_EQ(hand->GetCurrentDeleteImage(), "del_hot.png");
    const std::vector<std::string> calls = PaintCalls(hand);
    EXPECT_EQ(calls.back(), "image " + Resolved("del_hot.png") + " dest=70,51,90,71 fade=255");
    manager.OnMouseLeave();
    EXPECT_EQ(log.Count("msleave", "hand_1"), 1);
}

TEST_F(CustomControlsTest, PanningMovesTheVisiblePartAndStopsAtTheImageEdges) {
    // The host reports these sizes, against which each button compares its own 100 × 50.
    host.image_sizes[Resolved("pics/big.png")] = {300, 200};
    host.image_sizes[Resolved("pics/small.png")] = {60, 40};
    Load(R"(
<HorizontalLayout>
  <HandImgSelectButton name="pan" width="100" height="50" handimage="pics/big.png" cursor="hand"/>
  <HandImgSelectButton name="small" width="100" height="50" handimage="pics/small.png"/>
</HorizontalLayout>)");
    auto* pan = Find<CHandImgSelectButtonUI>("pan");
    // cursor="hand" maps to 32649, the Win32 IDC_HAND value.
    EXPECT_EQ(pan->GetCursor(), 32649);
    // An image larger than the button is drawn through a 100 × 50 source window at its corner; one
    // that fits is drawn by its plain name.
    EXPECT_EQ(pan->GetDrawnImage(), "file='pics/big.png' source='0,0,100,50'");
    EXPECT_EQ(Find<CHandImgSelectButtonUI>("small")->GetDrawnImage(), "pics/small.png");

    struct Step {
        Point to;
        Rect source;
    };
    const Step steps[] = {
        {{20, 25}, {30, 0, 130, 50}},       // 30 to the left: the picture follows the mouse
        {{-300, 25}, {200, 0, 300, 50}},    // far left: stops at the right edge
        {{-250, 25}, {150, 0, 250, 50}},    // 50 back to the right
        {{500, 25}, {0, 0, 100, 50}},       // far right: the left edge reaches 0, width kept
        {{500, -400}, {0, 150, 100, 200}},  // far up: stops at the bottom edge
        {{500, 900}, {0, 0, 100, 50}},
    };
    // Each move shifts the source by the mouse's change since the last move, with the opposite
    // sign, and clamps it to 0..200 across and 0..150 down. For example, from 20 to −300 is 320
    // further left: 30 + 320 = 350, clamped to 200. The move back to −250 is 50 to the right,
    // giving 150.
    manager.OnMouseMove({50, 25});
    manager.OnButtonDown({50, 25});
    for (const Step& step : steps) {
        manager.OnMouseMove(step.to);
        EXPECT_EQ(pan->GetSourceRect(), step.source) << step.to.x << "," << step.to.y;
    }
    // The drawn image string follows the source window, which the last step returned to 0,0.
    EXPECT_EQ(pan->GetDrawnImage(), "file='pics/big.png' source='0,0,100,50'");
    // Releasing ends the drag, and later moves leave the source where it is.
    manager.OnButtonUp({500, 900});
    EXPECT_FALSE(pan->IsDragging());
    manager.OnMouseMove({20, 25});
    EXPECT_EQ(pan->GetSourceRect(), (Rect{0, 0, 100, 50})) << "no panning without the button";
    EXPECT_GE(log.Count("msenter", "pan"), 1);
}

TEST_F(CustomControlsTest, RingProgressSweepsTheDonePartFrom90Degrees) {
    Load(R"(
<HorizontalLayout>
  <CircleProgress name="ring" width="100" height="100" min="0" max="100" value="25"
                  bkcolor="#FF202020" forecolor="#FF00A0FF"/>
</HorizontalLayout>)");
    auto* ring = Find<CCircleProgressUI>("ring");
    // 25 of 0..100 is a quarter turn: 25 / 100 × 360 = 90 degrees, swept from a start of 90.
    EXPECT_DOUBLE_EQ(ring->SweepDegrees(), 90.0);
    // The ring is drawn as the background disc, the done part as a pie, then a white disc inset by
    // 10, which leaves a 10-pixel band.
    EXPECT_EQ(PaintCalls(ring),
              (std::vector<std::string>{"ellipse 0,0,100,100 #FF202020",
                                        "pie 0,0,100,100 start=90 sweep=90 #FF00A0FF",
                                        "ellipse 10,10,90,90 #FFFFFFFF"}));
    ring->SetMinValue(50);
    ring->SetMaxValue(150);
    // A value equal to the minimum gives 0 degrees even with min 50, since the sweep counts from
    // min over max − min.
    ring->SetValue(50);
    EXPECT_DOUBLE_EQ(ring->SweepDegrees(), 0.0) << "an empty ring whatever the minimum";
}

TEST_F(CustomControlsTest, ComboEditRowBuildsItsLayoutAndSendsReturnAndItemClick) {
    // Each row builds its children from this skin file, so the file must exist before Load.
    skin.Write("XML/CustomControlXML/ComboEditElementItem.xml", R"(
<HorizontalLayout>
  <Label name="text1"/><Label name="text2"/><Edit name="delay_edit"/>
</HorizontalLayout>)");
    Load(R"(
<List name="macro_list">
  <ComboEditContainerElement name="r0" height="30" normalimage="ignored.png"/>
  <ComboEditContainerElement name="r1" height="30"/>
</List>)");
    auto* row = Find<CComboEditContainerElementUI>("r1");
    ASSERT_NE(row->GetText1(), nullptr);
    ASSERT_NE(row->GetText2(), nullptr);
    ASSERT_NE(row->GetDelayEdit(), nullptr);
    // The labels live in the loaded layout, which is itself the row's child.
    EXPECT_EQ(row->GetText1()->GetParent()->GetParent(), row);

    log.Clear();
    // A click on a child label selects the row (index 1) in its list, raising itemselect from the
    // list and itemclick from the row. Return then raises return and itemactivate from that same
    // row.
    Click(row->GetText1());
    EXPECT_EQ(Find<dui::List>("macro_list")->GetCurSel(), 1);
    EXPECT_EQ(log.Count("itemselect", "macro_list"), 1);
    EXPECT_EQ(log.Count("itemclick", "r1"), 1);
    manager.OnKeyDown(dui::kKeyReturn);
    EXPECT_EQ(log.Count("return", "r1"), 1);
    EXPECT_EQ(log.Count("itemactivate", "r1"), 1);
}

TEST_F(CustomControlsTest, ComboEditRowWithoutItsLayoutStaysEmpty) {
    // With no layout file in the skin, the row loads no children, and its getters return nullptr.
    Load(R"(<List name="list"><ComboEditContainerElement name="r0" height="30"/></List>)");
    auto* row = Find<CComboEditContainerElementUI>("r0");
    EXPECT_EQ(row->GetCount(), 0);
    EXPECT_EQ(row->GetText1(), nullptr);
}

TEST_F(CustomControlsTest, ListRowDrawsTheHoverFrameOnlyWhenHotAndNotSelected) {
    Load(R"(
<List name="list" itemhotframecolor="#FF00FF00" itemhotbkcolor="#00000000">
  <CloudShareListItemUI name="share" height="30"/>
</List>)");
    auto* row = Find<CCloudShareListItemUI>("share");
    // The mouse at 10,10 makes the first row hot; its hot frame is a 1-pixel border in
    // itemhotframecolor around the row rect.
    manager.OnMouseMove({10, 10});
    const std::string frame =
        "border " + RecordingRenderEngine::Format(row->GetPos()) + " w=1 #FF00FF00";
    ASSERT_TRUE(row->IsHot());
    RecordingRenderEngine hot;
    manager.Paint(hot, row->GetPos());
    EXPECT_TRUE(hot.Contains(frame));
    // Once selected, the row draws no hot frame, even while it is still hot.
    row->Select(true);
    RecordingRenderEngine selected;
    manager.Paint(selected, row->GetPos());
    EXPECT_FALSE(selected.Contains(frame));
}

}  // namespace
}  // namespace calvorn::ui

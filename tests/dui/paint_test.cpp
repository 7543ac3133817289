/*
 * Paints a loaded window into a RecordingRenderEngine and compares the recorded draw calls,
 * written as strings, to check order, geometry, colours, fading and DPI scaling. PaintAll paints a
 * 10000 by 10000 area so the whole window is covered, and it also checks that every clip pushed
 * while painting was popped. Path resolves an image name through the context's resources, so the
 * expected strings match the paths the painter draws with.
 */
#include <gtest/gtest.h>

#include "dui/option.h"
#include "dui/progress.h"
#include "dui/recording_render_engine.h"
#include "dui_fixture.h"

namespace calvorn::dui::testing {
namespace {

class PaintTest : public DuiTest {
protected:
    std::vector<std::string> PaintAll() {
        RecordingRenderEngine engine;
        manager.Paint(engine, {0, 0, 10000, 10000});
        EXPECT_EQ(engine.ClipDepth(), 0) << "every clip is popped";
        return engine.Calls();
    }
    std::string Path(std::string_view image) const {
        return context.Resources().ResolveImage(image);
    }
};

// Each visible control paints its background, then its image, then its text, then its border. The
// hidden button draws nothing and takes no room, so the rounded control sits at 30 to 50, directly
// under the 30-high label.
TEST_F(PaintTest, ControlsPaintBackgroundImageTextAndBorderInOrder) {
    Load(R"(
<Window>
  <Font id="2" name="Verdana" size="18"/>
  <VerticalLayout bkcolor="#FF101010">
    <Label name="title" height="30" text="Hello" font="2" textcolor="#FFFFFFFF" align="center"
           bkimage="file='bg.png' dest='0,0,10,10'" bordersize="1" bordercolor="#FF00FF00"/>
    <Button name="hidden" height="20" visible="false" bkcolor="#FFFF0000"/>
    <Control name="round" height="20" bkcolor="#FF0000FF" borderround="4,4"/>
  </VerticalLayout>
</Window>)",
         {200, 100});
    const std::vector<std::string> expected{
        "fill 0,0,200,100 #FF101010",
        "image " + Path("bg.png") + " dest=0,0,10,10 fade=255",
        "text 0,0,200,30 \"Hello\" font=Verdana/18 #FFFFFFFF fmt=0x25",
        "border 0,0,200,30 w=1 #FF00FF00",
        "fillround 0,30,200,50 r=4,4 #FF0000FF",
    };
    EXPECT_EQ(PaintAll(), expected);
}

// At DPI 144 every size in the expected calls is 1.5 times its markup value: dest 2 and 22 become
// 3 and 33, width 40 becomes 60, the font size 14 becomes 21, and the window height 100 becomes
// 150.
TEST_F(PaintTest, ImagesAndTextScaleWithTheDpi) {
    Load(R"(
<Window>
  <Font id="0" name="Verdana" size="14" default="true"/>
  <HorizontalLayout>
    <Button name="b" width="40" text="OK" normalimage="file='btn.png' dest='2,2,22,22'"/>
  </HorizontalLayout>
</Window>)",
         {200, 100});
    manager.SetDpi(144);
    const std::vector<std::string> calls = PaintAll();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "image " + Path("btn.png") + " dest=3,3,33,33 fade=255");
    EXPECT_EQ(calls[1], "text 0,0,60,150 \"OK\" font=Verdana/21 #FF000000 fmt=0x25");
}

// The horizontal bar fills 40 of its 100 pixels from the left. The vertical one, at x 100 to 110,
// fills half its height from the bottom, from y 50 to 100.
TEST_F(PaintTest, ProgressFillsItsDonePart) {
    Load(R"(<HorizontalLayout><Progress name="p" width="100" value="40" forecolor="#FF00FF00"/>
            <Progress name="v" width="10" hor="false" value="50" forecolor="#FF0000FF"/></HorizontalLayout>)",
         {200, 100});
    const std::vector<std::string> calls = PaintAll();
    EXPECT_EQ(calls, (std::vector<std::string>{"fill 0,0,40,100 #FF00FF00",
                                               "fill 100,50,110,100 #FF0000FF"}));
}

TEST_F(PaintTest, DisabledControlsAreDrawnFadedOnce) {
    Load(R"(
<Window>
  <VerticalLayout>
    <Control name="on" height="10" bkcolor="#FF0000FF"/>
    <Control name="off" height="10" bkcolor="#FFFF0000" enabled="false"/>
    <HorizontalLayout name="group" height="10" enabled="false">
      <Control name="inner" bkcolor="#FF00FF00" enabled="false"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)",
         {100, 30});
    // The disabled control and the disabled group are faded; the group's disabled child is
    // faded with its group, not a second time.
    const std::vector<std::string> expected{
        "fill 0,0,100,10 #FF0000FF",
        "opacity 40%",
        "fill 0,10,100,20 #FFFF0000",
        "opacity end",
        "opacity 40%",
        "fill 0,20,100,30 #FF00FF00",
        "opacity end",
    };
    EXPECT_EQ(PaintAll(), expected);

    // Enabled again, it is drawn as it is.
    manager.FindControl("off")->SetEnabled(true);
    // Once the control is enabled, its fill is the second call, with no opacity call before it.
    const std::vector<std::string> calls = PaintAll();
    EXPECT_EQ(calls[1], "fill 0,10,100,20 #FFFF0000");
}

// With empty text nothing but the indicators is drawn. Between the off and on states only the
// colours and the knob move, from 3..13 to 17..27. A selected radio adds an inner ellipse inside
// its ring.
TEST_F(PaintTest, TogglesShowASwitchAndChoicesARadioDot) {
    Load(R"(
<Window>
  <VerticalLayout>
    <Option name="toggle" height="20" indicator="switch" textpadding="40,0,0,0"/>
    <Option name="choice" height="20" group="g" indicator="radio" textpadding="22,0,0,0"/>
  </VerticalLayout>
</Window>)",
         {100, 40});
    // Off: a grey track with its knob at the left, an empty grey ring.
    std::vector<std::string> calls = PaintAll();
    const std::vector<std::string> off{"fillround 0,2,30,18 r=8,8 #FF2A303B",
                                       "ellipse 3,5,13,15 #FF9AA3B2",
                                       "borderround 0,23,14,37 w=2 r=7,7 #FF9AA3B2"};
    EXPECT_EQ(calls, off);

    // On: the track in the accent colour with the knob at the right, a dot in the ring.
    Find<Option>("toggle")->Selected(true, false);
    Find<Option>("choice")->Selected(true, false);
    calls = PaintAll();
    const std::vector<std::string> on{
        "fillround 0,2,30,18 r=8,8 #FF2EC5FF", "ellipse 17,5,27,15 #FFFFFFFF",
        "borderround 0,23,14,37 w=2 r=7,7 #FF2EC5FF", "ellipse 4,27,10,33 #FF2EC5FF"};
    EXPECT_EQ(calls, on);
}

}  // namespace
}  // namespace calvorn::dui::testing

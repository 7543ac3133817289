#include "qt/host_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>

#include "dui/builder.h"
#include "dui/combo.h"
#include "dui/container.h"
#include "dui/dui_fixture.h"
#include "dui/paint_manager.h"
#include "dui/ui_context.h"
#include "platform/input_tap.h"
#include "platform/ui_loop.h"
#include "qt/qt_render_engine.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/device_key_button.h"

namespace calvorn::qt {
namespace {

constexpr std::string_view kLayout = R"(
<Window size="300,200">
  <VerticalLayout name="root" bkcolor="#FF101010" inset="10,10,10,10" childpadding="10">
    <Button name="okbtn" height="40" text="OK" tooltip="Confirm" bkcolor="#FF2EC5FF" textcolor="#FF000000"/>
    <Edit name="name_edit" height="30" bkcolor="#FF202020" textcolor="#FFFFFFFF"/>
    <Combo name="combo" height="24" dropboxsize="0,90">
      <ListLabelElement name="c0" height="30" text="alpha"/>
      <ListLabelElement name="c1" height="30" text="beta"/>
      <ListLabelElement name="c2" height="30" text="gamma"/>
    </Combo>
    <Control/>
  </VerticalLayout>
</Window>)";

class HostWindowTest : public ::testing::Test {
protected:
    HostWindowTest() : context(loop, skin.Root()) {
        dui::Builder builder(manager);
        manager.SetRoot(builder.BuildFromString(kLayout));
        manager.AddNotifier(&log);
        window = std::make_unique<HostWindow>(manager, HostWindow::Kind::kTopLevel);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        manager.UpdateLayout();
    }
    ~HostWindowTest() override {
        window.reset();
        manager.RemoveNotifier(&log);
    }

    QPoint CentreOf(std::string_view name) {
        const dui::Rect rect = manager.FindControl(name)->GetPos();
        return QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    }

    platform::UiLoop loop;
    dui::testing::TempSkin skin;
    dui::UiContext context;
    dui::PaintManager manager{context};
    dui::testing::NotifyLog log;
    std::unique_ptr<HostWindow> window;
};

TEST_F(HostWindowTest, SizesItselfFromTheLayoutAndPaintsIt) {
    EXPECT_EQ(window->size(), QSize(300, 200));
    const QImage image = window->Render();
    // The button's background along its top (clear of its text), the window's in the inset.
    const dui::Rect ok = manager.FindControl("okbtn")->GetPos();
    for (const int x : {ok.left, ok.left + 60, ok.right - 1}) {
        EXPECT_EQ(image.pixelColor(x, ok.top + 2), QColor(0x2E, 0xC5, 0xFF)) << x;
    }
    EXPECT_EQ(image.pixelColor(3, 3), QColor(0x10, 0x10, 0x10));
}

TEST_F(HostWindowTest, ClickAtAButtonsScreenPositionSendsClick) {
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf("okbtn"));
    EXPECT_EQ(log.Count("click", "okbtn"), 1);
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    EXPECT_EQ(log.Count("click"), 1);
}

TEST_F(HostWindowTest, TypingIntoAnEditSendsTextChanged) {
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf("name_edit"));
    auto* editor = window->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    QTest::keyClicks(editor, "abc");
    EXPECT_EQ(log.Count("textchanged", "name_edit"), 3);
    EXPECT_EQ(manager.FindControl("name_edit")->GetText(), "abc");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(log.Count("return", "name_edit"), 1);
}

TEST_F(HostWindowTest, ComboOpensANativePopupAndARowClickClosesIt) {
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf("combo"));
    ASSERT_EQ(log.Count("dropdown", "combo"), 1);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->height(), 90);

    // The second row of the list; the press selects it and closes the pop-up.
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, QPoint(20, 45));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(log.Count("itemselect", "combo"), 1);
    EXPECT_EQ(manager.FindControl("combo")->GetText(), "beta");
}

TEST_F(HostWindowTest, AnOpenListClosesOnEscapeAndOnAPressOutsideIt) {
    auto open = [&] {
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf("combo"));
        return QApplication::activePopupWidget();
    };
    QWidget* popup = open();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(static_cast<dui::Combo*>(manager.FindControl("combo"))->IsDropped());

    popup = open();
    ASSERT_NE(popup, nullptr);
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, QPoint(-40, -60));  // on "OK"
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(static_cast<dui::Combo*>(manager.FindControl("combo"))->IsDropped());
    EXPECT_EQ(log.Count("itemselect"), 0);

    // In the open list the arrows move and Enter picks.
    popup = open();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(manager.FindControl("combo")->GetText(), "beta");
}

TEST_F(HostWindowTest, TabMovesTheFocusAndARestingMouseShowsTheTooltip) {
    QTest::keyClick(window.get(), Qt::Key_Tab);
    ASSERT_NE(manager.GetFocus(), nullptr);
    EXPECT_EQ(manager.GetFocus()->GetName(), "okbtn");
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_EQ(log.Count("click", "okbtn"), 1);
    QTest::keyClick(window.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(manager.GetFocus()->GetName(), "combo");

    const QPoint at = CentreOf("okbtn");
    QHelpEvent help(QEvent::ToolTip, at, window->mapToGlobal(at));
    QApplication::sendEvent(window.get(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Confirm"));
    QToolTip::hideText();
}

// A key picture painted as a layer must look as if painted directly: the kept picture with
// its holes over the live caps and their legends gives the same pixels, also after the caps
// change colour. The font is named, so the machine's default font does not decide the test.
TEST(LayeredPaintTest, AKeyPictureLooksTheSameAsALayerAndPaintedDirectly) {
    platform::UiLoop loop;
    dui::testing::TempSkin skin;
    dui::UiContext context(loop, skin.Root());
    ui::RegisterCustomControls(context.Factory());
    dui::PaintManager manager{context};
    manager.SetRoot(dui::Builder(manager).BuildFromString(R"(
<Window size="200,80">
  <Font id="0" name="DejaVu Sans" size="12" default="true"/>
  <VerticalLayout bkcolor="#FF303030" inset="10,10,10,10">
    <SelectPanel name="keys" layered="true" bkcolor="#FF111318">
      <DeviceKeyButton name="key_0" float="true" pos="5,5,35,35" text="Esc" bkcolor="#FF232832"
                       borderround="4,4" textcolor="#FF15181E"/>
      <DeviceKeyButton name="key_1" float="true" pos="40,5,100,35" text="Back" bkcolor="#FF232832"
                       borderround="4,4" textcolor="#FF15181E"/>
    </SelectPanel>
  </VerticalLayout>
</Window>)"));
    HostWindow window(manager, HostWindow::Kind::kTopLevel);
    manager.UpdateLayout();
    auto* panel = dynamic_cast<dui::Container*>(manager.FindControl("keys"));
    auto* key_0 = dynamic_cast<ui::CDeviceKeyButtonUI*>(manager.FindControl("key_0"));
    auto* key_1 = dynamic_cast<ui::CDeviceKeyButtonUI*>(manager.FindControl("key_1"));
    ASSERT_TRUE(panel != nullptr && key_0 != nullptr && key_1 != nullptr);

    auto largest_difference = [&] {
        panel->SetLayered(true);
        window.Render();  // paints the picture, which the next render keeps
        const QImage layered = window.Render();
        panel->SetLayered(false);
        const QImage direct = window.Render();
        int largest = 0;
        for (int y = 0; y < direct.height(); ++y) {
            for (int x = 0; x < direct.width(); ++x) {
                const QRgb a = layered.pixel(x, y);
                const QRgb b = direct.pixel(x, y);
                largest =
                    std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
            }
        }
        return largest;
    };
    key_0->SetLightColor(0x0000FF, 255, true);
    key_1->SetLightColor(0xFF00FF, 200, true);
    // Rounding of the anti-aliased corners and the text may differ by a step or two.
    EXPECT_LE(largest_difference(), 2);
    key_0->SetLightColor(0xFF0000, 90, true);
    EXPECT_LE(largest_difference(), 2);
    key_1->SetEnabled(false);
    EXPECT_LE(largest_difference(), 2) << "disabled key";
    key_1->SetEnabled(true);
    panel->SetEnabled(false);
    EXPECT_LE(largest_difference(), 2) << "disabled panel";
    panel->SetEnabled(true);

    // The cap shows through: its middle has the light colour (blue 0xFF at full brightness).
    panel->SetLayered(true);
    key_0->SetLightColor(0x00FF00, 255, true);
    window.Render();
    const dui::Rect cap = key_0->GetPos();
    EXPECT_EQ(window.Render().pixelColor(cap.left + 3, cap.top + 3), QColor(0, 0, 0xFF));
}

// While an input hook listens, the window hands it the keys and clicks it receives: keys with
// the Linux key code of the native (XKB) key code, taken from the window when the hook says
// so; clicks with their screen position, still reaching the controls.
TEST_F(HostWindowTest, AListeningInputHookSeesKeysAndClicksFirst) {
    struct Sink final : platform::InputTapSink {
        bool OnTapKey(const platform::TapKeyEvent& event) override {
            keys.push_back(event);
            return true;
        }
        bool OnTapButton(const platform::TapButtonEvent& event) override {
            buttons.push_back(event);
            return false;
        }
        std::vector<platform::TapKeyEvent> keys;
        std::vector<platform::TapButtonEvent> buttons;
    } sink;
    struct KeyCounter final : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            keys += event->type() == QEvent::KeyPress ? 1 : 0;
            return false;
        }
        int keys = 0;
    } counter;
    window->installEventFilter(&counter);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0, "a");
    QCoreApplication::sendEvent(window->windowHandle(), &press);
    EXPECT_EQ(counter.keys, 1);  // no hook: the window has it

    platform::SetInputTapSink(&sink);
    QCoreApplication::sendEvent(window->windowHandle(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38, 0, 0, "a", true);
    QCoreApplication::sendEvent(window->windowHandle(), &release);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, CentreOf("okbtn"));
    platform::SetInputTapSink(nullptr);

    EXPECT_EQ(counter.keys, 1);
    ASSERT_EQ(sink.keys.size(), 2u);
    EXPECT_EQ(sink.keys[0].linux_code, 30);  // KEY_A
    EXPECT_TRUE(sink.keys[0].press);
    EXPECT_FALSE(sink.keys[0].auto_repeat);
    EXPECT_FALSE(sink.keys[1].press);
    EXPECT_TRUE(sink.keys[1].auto_repeat);
    ASSERT_EQ(sink.buttons.size(), 2u);
    EXPECT_EQ(sink.buttons[0].button, platform::TapButton::kLeft);
    EXPECT_TRUE(sink.buttons[0].press);
    EXPECT_FALSE(sink.buttons[1].press);
    const QPoint screen = window->mapToGlobal(CentreOf("okbtn"));
    EXPECT_EQ(sink.buttons[0].screen_x, screen.x());
    EXPECT_EQ(sink.buttons[0].screen_y, screen.y());
    EXPECT_TRUE(std::any_of(log.entries.begin(), log.entries.end(),
                            [](const auto& e) { return e.type == "click" && e.name == "okbtn"; }));
}

// A window holding a layered picture of one row of 32-pixel keys ("key_0", ...) with
// `legends`, and `after` (more controls, after the picture in the same layout).
std::string KeyRowWindow(const std::vector<std::string>& legends, int width,
                         const std::string& after = "") {
    std::string keys;
    for (std::size_t i = 0; i < legends.size(); ++i) {
        const int left = 5 + static_cast<int>(i) * 34;
        keys += "<DeviceKeyButton name=\"key_" + std::to_string(i) + "\" float=\"true\" pos=\"" +
                std::to_string(left) + ",5," + std::to_string(left + 32) + ",37\" text=\"" +
                legends[i] + "\" bkcolor=\"#FF232832\" borderround=\"4,4\"/>";
    }
    return "<Window size=\"" + std::to_string(width) + R"(,60">
  <Font id="0" name="DejaVu Sans" size="12" default="true"/>
  <VerticalLayout bkcolor="#FF303030" inset="5,5,5,5">
    <SelectPanel name="keys" layered="true" bkcolor="#FF111318">)" +
           keys + "</SelectPanel>" + after + R"(
  </VerticalLayout>
</Window>)";
}

// The `count` key buttons of a KeyRowWindow, in order; null for any not found.
std::vector<ui::CDeviceKeyButtonUI*> KeyRowButtons(dui::PaintManager& manager, std::size_t count) {
    std::vector<ui::CDeviceKeyButtonUI*> buttons;
    for (std::size_t i = 0; i < count; ++i) {
        buttons.push_back(
            dynamic_cast<ui::CDeviceKeyButtonUI*>(manager.FindControl("key_" + std::to_string(i))));
    }
    return buttons;
}

// Frame `frame` of a wave over `buttons`: each key's colour (R + B × 256 + G × 65536) moves
// between light and dark, so its legend turns from dark to light and back.
void ShowWaveFrame(const std::vector<ui::CDeviceKeyButtonUI*>& buttons, int frame) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const auto level = static_cast<std::uint32_t>((static_cast<int>(i) + frame) % 3) * 120;
        buttons[i]->SetLightColor(level + (255 - level) * 256 + level * 65536, 255, true);
    }
}

// The legends of a layered key picture come from one picture per legend colour, copied into
// each cap that shows that colour. Inside every cap they must give exactly the pixels of
// drawing each key's legend on its own, as a directly painted picture does: over caps that
// change colour (and so legend colour) from frame to frame, for a key without a legend and for
// one whose legend does not fit its cap.
TEST(LayeredPaintTest, LegendsFromTheColourPicturesMatchEachKeysOwnLegend) {
    platform::UiLoop loop;
    dui::testing::TempSkin skin;
    dui::UiContext context(loop, skin.Root());
    ui::RegisterCustomControls(context.Factory());
    dui::PaintManager manager{context};
    manager.SetRoot(dui::Builder(manager).BuildFromString(
        KeyRowWindow({"Esc", "F1", "", "Backspace", "Q", "W", "7", "Fn", "Enter"}, 330)));
    HostWindow window(manager, HostWindow::Kind::kTopLevel);
    manager.UpdateLayout();
    auto* panel = dynamic_cast<dui::Container*>(manager.FindControl("keys"));
    ASSERT_NE(panel, nullptr);
    const std::vector<ui::CDeviceKeyButtonUI*> buttons = KeyRowButtons(manager, 9);
    for (const ui::CDeviceKeyButtonUI* button : buttons) {
        ASSERT_NE(button, nullptr);
    }

    for (int frame = 0; frame < 4; ++frame) {
        ShowWaveFrame(buttons, frame);
        panel->SetLayered(true);
        window.Render();
        const QImage layered = window.Render();
        panel->SetLayered(false);
        const QImage direct = window.Render();
        for (int i = 0; i < 9; ++i) {
            // The cap, less its rounded corners.
            const dui::Rect key = buttons[static_cast<std::size_t>(i)]->GetPos();
            int differing = 0;
            for (int y = key.top + 5; y < key.bottom - 5; ++y) {
                for (int x = key.left + 1; x < key.right - 1; ++x) {
                    differing += layered.pixel(x, y) != direct.pixel(x, y) ? 1 : 0;
                }
            }
            for (int y = key.top + 1; y < key.bottom - 1; ++y) {
                for (int x = key.left + 5; x < key.right - 5; ++x) {
                    differing += layered.pixel(x, y) != direct.pixel(x, y) ? 1 : 0;
                }
            }
            EXPECT_EQ(differing, 0) << "key " << i << " frame " << frame;
        }
    }
}

// A layer with an opaque background is copied opaque beneath its live parts, and only the rows
// of its holes' soft edges are blended over them. That must give exactly the pixels of filling
// the live parts and blending the whole picture over them: with a ring drawn over a hole, a
// hole cut by a clip and a faded hole. A picture with a see-through pixel outside its holes
// has no opaque copy and is blended whole.
TEST(LayeredPaintTest, AnOpaqueLayerCopiedBeneathItsLivePartsGivesThePixelsOfBlendingItWhole) {
    const QRect area(7, 5, 150, 90);
    const dui::Rect rect{7, 5, 157, 95};
    QImage beneath(200, 120, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < beneath.height(); ++y) {
        for (int x = 0; x < beneath.width(); ++x) {
            beneath.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, ((x + y) * 11) % 256));
        }
    }
    std::vector<dui::Rect> caps;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 5; ++column) {
            const int left = 9 + column * 30 + (row == 1 ? 6 : 0);
            caps.push_back({left, 7 + row * 30, left + 25, 32 + row * 30});
        }
    }
    const auto paint_picture = [&caps](dui::IRenderEngine& layer, bool see_through) {
        layer.FillRect({7, 5, 157, see_through ? 94 : 95}, 0xFF111318);
        for (std::size_t i = 0; i < caps.size(); ++i) {
            if (i == 13) {
                layer.PushClip({7, 5, 157, 75});  // cuts this hole
            } else if (i == 14) {
                layer.PushOpacity(0.4);  // leaves this hole partly erased
            }
            layer.EraseRoundRect(caps[i], 4, 4);
            if (i == 13) {
                layer.PopClip();
            } else if (i == 14) {
                layer.PopOpacity();
            }
        }
        layer.DrawRoundRect(caps[1], 2, 5, 5, 0xFFFFFFFF);  // a ring over one hole
    };
    for (const bool see_through : {false, true}) {
        SCOPED_TRACE(see_through ? "see-through picture" : "opaque picture");
        const auto paint = [&](dui::IRenderEngine& layer) { paint_picture(layer, see_through); };
        const auto fill_caps = [&caps](dui::IRenderEngine& engine) {
            for (std::size_t i = 0; i < caps.size(); ++i) {
                engine.FillRect(caps[i], 0xFF000000u | static_cast<dui::Color>(i * 0x0F1B2D));
            }
        };
        ImageCache images;
        LayerCache layers;
        QImage copied = beneath;
        bool under = false;
        {
            QPainter painter(&copied);
            QtRenderEngine engine(painter, images, &layers);
            under = engine.DrawLayerUnder(&layers, 1, rect, paint);
            fill_caps(engine);
            engine.DrawLayer(&layers, 1, rect, paint);
        }
        EXPECT_EQ(under, !see_through);
        const LayerCache::Picture* picture = layers.Find(&layers, 1, area, 1.0);
        ASSERT_NE(picture, nullptr);
        QImage whole = beneath;
        {
            QPainter painter(&whole);
            QtRenderEngine engine(painter, images);
            fill_caps(engine);
            painter.drawImage(area.topLeft(), picture->image);
        }
        EXPECT_EQ(copied, whole);
    }
}

// A light frame that only recolours the caps of a shown window is repainted by writing the
// caps, their pictures' soft edges and their legends straight into the window's backing
// store, over what the last full paint left there. The window must then hold exactly the
// pixels of painting it whole: over frames whose legends turn from light to dark, with a
// control floating over one key (which makes every frame a full paint), and after a resize
// (which gives a new backing store). One key's overlay draws a bar across its legend, over
// the cap, opaque and half transparent: its legend must show beneath the bar, not over it.
TEST(LayeredPaintTest, LightFramesRepaintOnlyTheCapsAndGiveThePixelsOfAFullPaint) {
    struct Case {
        const char* name;
        bool float_over_a_key;
        bool resize_first;
        bool live;  // whether the frames are repainted as live parts only
    };
    const Case cases[] = {
        {"caps alone", false, false, true},
        {"a float over a key", true, false, false},
        {"after a resize", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::UiLoop loop;
        dui::testing::TempSkin skin;
        dui::UiContext context(loop, skin.Root());
        ui::RegisterCustomControls(context.Factory());
        dui::PaintManager manager{context};
        const std::string over =
            c.float_over_a_key ? R"(<Control float="true" pos="45,15,65,25" bkcolor="#FFE0E0E0"/>)"
                               : "";
        manager.SetRoot(dui::Builder(manager).BuildFromString(
            KeyRowWindow({"Esc", "F1", "", "Backspace", "Q", "W", "7", "Fn"}, 300, over)));
        const std::vector<ui::CDeviceKeyButtonUI*> buttons = KeyRowButtons(manager, 8);
        for (const ui::CDeviceKeyButtonUI* button : buttons) {
            ASSERT_NE(button, nullptr);
        }
        skin.Write("bar.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="2" height="1">)"
                              R"(<rect width="1" height="1" fill="#E0E0E0"/>)"
                              R"(<rect x="1" width="1" height="1" fill="#E0E0E0" )"
                              R"(fill-opacity="0.5"/></svg>)");
        buttons[3]->SetAttribute("keysetimage", "file='bar.svg' dest='15,6,17,26'");
        buttons[3]->SetKeySetHidden(false);
        HostWindow window(manager, HostWindow::Kind::kTopLevel);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Lets every posted event and paint through.
        const auto settle = [] {
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::sendPostedEvents();
                QApplication::processEvents();
            }
        };
        if (c.resize_first) {
            window.resize(window.width() + 20, window.height());
        }
        settle();
        const auto shown = [&window] {
            const QPaintDevice* store = window.backingStore()->paintDevice();
            EXPECT_EQ(store->devType(), QInternal::Image);
            return static_cast<const QImage*>(store)->copy(window.rect());
        };

        for (int frame = 0; frame < 4; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            ShowWaveFrame(buttons, frame);
            const int live_before = window.LiveRepaints();
            settle();
            // The first frame after the window was shown may still be a full paint.
            if (frame > 0) {
                EXPECT_EQ(window.LiveRepaints() - live_before, c.live ? 1 : 0);
            }
            const QImage full = window.Render().convertToFormat(QImage::Format_RGB32);
            const QImage kept = shown().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(kept.size(), full.size());
            int differing = 0;
            for (int y = 0; y < full.height(); ++y) {
                for (int x = 0; x < full.width(); ++x) {
                    if (kept.pixel(x, y) != full.pixel(x, y) && differing++ < 5) {
                        ADD_FAILURE() << "at " << x << "," << y << std::hex << ": "
                                      << kept.pixel(x, y) << " instead of " << full.pixel(x, y);
                    }
                }
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

}  // namespace
}  // namespace calvorn::qt

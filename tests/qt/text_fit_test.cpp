// Every text the keyboard page draws fits the place it is drawn in, in every interface
// language, measured with the fonts the skin names as this machine renders them, at the window
// sizes and scales people use.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/keyboard_device.h"
#include "dui/builder.h"
#include "dui/fake_window_host.h"
#include "dui/paint_manager.h"
#include "dui/tab_layout.h"
#include "dui/ui_context.h"
#include "hid/virtual_hid_backend.h"
#include "platform/ui_loop.h"
#include "qt/qt_render_engine.h"
#include "qt/text_collector.h"
#include "ui/controls/custom_controls.h"
#include "ui/keys/key_set_control_ui.h"
#include "ui/lighting/light_control_ui.h"

namespace calvorn::qt {
namespace {

namespace fs = std::filesystem;

using testing::TextCollector;

// The language files of the skin: English and every translation.
std::vector<std::string> LanguageFiles() {
    const fs::path skin = fs::path(CALVORN_SOURCE_DIR) / "skin";
    std::vector<std::string> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(skin / "language", error)) {
        if (entry.path().extension() == ".xml") {
            files.push_back("language/" + entry.path().filename().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Scale {
    int dpi;
    dui::Size page;  // the page's part of the window, in pixels at that DPI
};

class TextFitTest : public ::testing::TestWithParam<Scale> {
protected:
    TextFitTest() {
        ui::RegisterCustomControls(context.Factory());
        // The main window's layout brings the shared fonts every page uses.
        fonts.SetRoot(dui::Builder(fonts).Build("main.xml"));
        manager.SetHost(&host);
        std::unique_ptr<dui::Control> root = dui::Builder(manager).Build(
            "XML\\DeviceXml\\keyboarddevice.xml",
            [this](std::string_view class_name) -> std::unique_ptr<dui::Control> {
                if (class_name == "TalvexKeyboardDevice") {
                    return std::make_unique<device::CTalvexKeyboardDevice>(backend);
                }
                return nullptr;
            });
        page = dynamic_cast<device::CTalvexKeyboardDevice*>(root.get());
        if (page != nullptr) {
            page->SetPageLayoutPath("XML\\DeviceXml\\keyboarddevice.xml");
            page->SetKeyCount(126);
            page->SetLedCount(126);
            page->BindPage();
        }
        manager.SetRoot(std::move(root));
    }

    // The texts that do not fit, as "text (needs N, has M)".
    std::vector<std::string> Clipped() {
        TextCollector engine;
        manager.UpdateLayout();
        manager.Paint(engine, {0, 0, 100000, 100000});
        std::vector<std::string> clipped;
        seen.clear();
        for (const TextCollector::Drawn& drawn : engine.texts) {
            seen.push_back(drawn.text);
            const QFontMetrics metrics(QtRenderEngine::ToQFont(drawn.font));
            const int width = metrics.horizontalAdvance(QString::fromStdString(drawn.text));
            if (width > drawn.rect.Width() || metrics.height() > drawn.rect.Height() + 2) {
                clipped.push_back(drawn.text + " (needs " + std::to_string(width) + "x" +
                                  std::to_string(metrics.height()) + ", has " +
                                  std::to_string(drawn.rect.Width()) + "x" +
                                  std::to_string(drawn.rect.Height()) + ")");
            }
        }
        return clipped;
    }

    void SelectFunctionTab(int outer, int inner) {
        if (auto* tabs =
                dynamic_cast<dui::TabLayout*>(page->FindSubControl("device_function_switch"))) {
            tabs->SelectItem(outer);
        }
        if (auto* tabs =
                dynamic_cast<dui::TabLayout*>(page->FindSubControl("device_key_function_switch"))) {
            tabs->SelectItem(inner);
        }
    }

    platform::UiLoop loop;
    dui::UiContext context{loop, fs::path(CALVORN_SOURCE_DIR) / "skin"};
    dui::PaintManager fonts{context};
    dui::testing::FakeWindowHost host;
    dui::PaintManager manager{context};
    hid::VirtualHidBackend backend;
    device::CTalvexKeyboardDevice* page = nullptr;
    std::vector<std::string> seen;  // the texts the last Clipped() measured

    bool Seen(std::string_view text) const {
        return std::find(seen.begin(), seen.end(), text) != seen.end();
    }
};

TEST_P(TextFitTest, NoTextOfTheKeyboardPageIsClipped) {
    ASSERT_NE(page, nullptr);
    manager.SetDpi(GetParam().dpi);
    manager.SetWindowSize(GetParam().page);
    auto* panel = dynamic_cast<ui::CLightControlUI*>(page->FindSubControl("LightControlItem"));
    ASSERT_NE(panel, nullptr);
    const std::vector<std::string> files = LanguageFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(context.LoadLanguage(file));
        const bool english = file == "language/en.xml";
        // The keyboard's effect names and layout table, as a profile applies them.
        SelectFunctionTab(0, 0);
        page->ApplyProfile();
        // The longest direction texts, the custom row and the secondary row, and the options
        // tab.
        const auto show_mode = [&](int mode) {
            SelectFunctionTab(0, 0);
            panel->ShowRecord(static_cast<std::uint32_t>(mode) | 0x00020400u, 0x0000FF00u, 0);
        };
        for (const int mode : {3, 18, 12, 20, 17, 5}) {
            show_mode(mode);
            EXPECT_EQ(Clipped(), std::vector<std::string>{}) << "mode " << mode;
        }
        show_mode(3);
        Clipped();
        if (english) {
            for (const char* text : {"Anticlockwise", "Space", "PgUp", "Snake wave"}) {
                EXPECT_TRUE(Seen(text)) << text;
            }
        }
        SelectFunctionTab(3, 0);
        page->ApplyProfile();
        EXPECT_EQ(Clipped(), std::vector<std::string>{}) << "keyboard options";
        if (english) {
            for (const char* text : {"Lock Windows key", "1000 Hz"}) {
                EXPECT_TRUE(Seen(text)) << text;
            }
        }

        // The keys tab in the window's own sizes (1000 × 640 and 1500 × 960): a key picked, and
        // the page of every category the keyboard offers.
        if (GetParam().page.cx * 96 / GetParam().dpi < 700) {
            continue;
        }
        SelectFunctionTab(0, 1);
        page->SetSelectedKey(64);
        auto* keys = dynamic_cast<ui::CKeySetControlUI*>(page->FindSubControl("KeySetControlItem"));
        ASSERT_NE(keys, nullptr);
        const device::AssignmentCode shown[] = {
            {0x20, 0x00, 0x04}, {0x10, 0x10, 0x00}, {0x11, 0x35, 0x83}, {0x12, 0x35, 0xFD},
            {0x14, 50, 3},      {0x20, 0x02, 0x4B}, {0x30, 0x8A, 0x01}, {0x40, 0x04, 0x00},
            {0x71, 0, 5},       {0x20, 0x81, 0x00}, {0xA0, 0x24, 0x00}};
        for (const device::AssignmentCode code : shown) {
            keys->SetCodes(code, {0x20, 0x00, 0x04});
            EXPECT_EQ(Clipped(), std::vector<std::string>{}) << ui::RawCodeText(code);
        }
        if (english) {
            for (const char* text : {"Save to keyboard", "KEY ASSIGNMENTS", "Function", "Esc"}) {
                EXPECT_TRUE(Seen(text)) << text;
            }
        }
    }
}

// The page's part (the window less the device list and the title bar) of windows of 800 × 572
// (the layout's size), 1000 × 640 at 1× and 1.25×, 1500 × 960 at 1.5×, and 800 × 572 at 2×.
INSTANTIATE_TEST_SUITE_P(WindowSizes, TextFitTest,
                         ::testing::Values(Scale{96, {599, 519}}, Scale{96, {799, 587}},
                                           Scale{120, {749, 574}}, Scale{144, {1199, 880}},
                                           Scale{192, {1198, 1038}}));

}  // namespace
}  // namespace calvorn::qt

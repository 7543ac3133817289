// The settings, about and background windows in every language of the tree: every text fits
// the place it is drawn in, measured with the fonts the skin names as this machine renders
// them. With CALVORN_SCREENSHOT_DIR set, the English windows are also written there as
// settings-window.png and about-window.png (the pictures in docs/).

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/qt_modal_runner.h"
#include "dui/builder.h"
#include "dui/combo.h"
#include "dui/fake_window_host.h"
#include "dui/paint_manager.h"
#include "dui/tab_layout.h"
#include "dui/ui_context.h"
#include "platform/ui_loop.h"
#include "qt/host_window.h"
#include "qt/qt_render_engine.h"
#include "qt/text_collector.h"
#include "shell/settings/about_wnd.h"
#include "shell/settings/language_list.h"
#include "shell/settings/set_wnd.h"

namespace calvorn::qt {
namespace {

namespace fs = std::filesystem;

using testing::TextCollector;

// The texts of `window` that do not fit, as "text (needs WxH, has WxH)".
std::vector<std::string> Clipped(dui::PaintManager& window) {
    // The collector keeps the rect, font and format of every DrawText call, so the texts can be
    // measured here without anything reaching a screen.
    TextCollector engine;
    window.UpdateLayout();
    // The huge clip rectangle keeps any control from being left unpainted for lying outside the
    // clip.
    window.Paint(engine, {0, 0, 100000, 100000});
    std::vector<std::string> clipped;
    for (const TextCollector::Drawn& drawn : engine.texts) {
        const QFontMetrics metrics(QtRenderEngine::ToQFont(drawn.font));
        const QString text = QString::fromStdString(drawn.text);
        int width = metrics.horizontalAdvance(text);
        int height = metrics.height();
        // Word-wrapped texts are measured by wrapping them within the drawn width in a 100000-tall
        // box, so the needed height counts every line, e.g. three lines of 16 px need 48.
        if ((drawn.format & dui::kTextWordBreak) != 0) {
            const QRect needed = metrics.boundingRect(QRect(0, 0, drawn.rect.Width(), 100000),
                                                      Qt::TextWordWrap, text);
            width = needed.width();
            height = needed.height();
        }
        // Height gets 2 pixels of slack and width none: a text needing 120x18 fits a 120x16 rect
        // (18 ≤ 16 + 2), while one needing 120x19 or 121x16 does not.
        if (width > drawn.rect.Width() || height > drawn.rect.Height() + 2) {
            clipped.push_back(drawn.text + " (needs " + std::to_string(width) + "x" +
                              std::to_string(height) + ", has " +
                              std::to_string(drawn.rect.Width()) + "x" +
                              std::to_string(drawn.rect.Height()) + ")");
        }
    }
    return clipped;
}

class SettingsWindowsFitTest : public ::testing::Test {
protected:
    SettingsWindowsFitTest() {
        // The resource index must be loaded before any layout is built by name, such as XML_MAIN
        // below.
        context.Resources().LoadIndex("res.xml");
        // The main window's layout brings the shared fonts every window uses.
        fonts.SetRoot(dui::Builder(fonts).Build("XML_MAIN"));
        // Each entry gives a language's display name and its file; the list order also fixes which
        // language is index 0 in the picture test.
        languages = shell::ReadLanguageList(fs::path(CALVORN_SOURCE_DIR) / "DefaultData" /
                                            "Language.config");
    }

    platform::UiLoop loop;
    dui::UiContext context{loop, fs::path(CALVORN_SOURCE_DIR) / "skin"};
    dui::PaintManager fonts{context};
    app::QtModalRunner runner;
    std::vector<shell::LanguageEntry> languages;
};

TEST_F(SettingsWindowsFitTest, EveryTextFitsInEveryLanguage) {
    int checked = 0;
    for (const shell::LanguageEntry& language : languages) {
        // Entries whose files fail to load are skipped, so `checked` counts only real languages;
        // the check at the end makes an empty or wholly missing list fail instead of passing with
        // nothing measured.
        if (!context.LoadLanguage(language.file)) {
            continue;  // not in this tree
        }
        ++checked;
        for (const int dpi : {96, 144}) {
            // The windows are rebuilt for every language and DPI, so they pick up the texts just
            // loaded and the scale that Create receives.
            shell::CSetWnd settings(context, runner, 0, languages, 0, nullptr);
            ASSERT_TRUE(settings.Create(dpi));
            // The fixed 630×500 size is converted to the DPI given to Create by the manager's own
            // Scale.
            settings.Manager().SetWindowSize(
                {settings.Manager().Scale(630), settings.Manager().Scale(500)});
            EXPECT_EQ(Clipped(settings.Manager()), std::vector<std::string>{})
                << language.name << " settings at " << dpi;

            shell::CAboutWnd about(context, runner, CALVORN_VERSION);
            ASSERT_TRUE(about.Create(dpi));
            // The about window is sized from its layout's initial size instead of fixed numbers.
            const dui::Size size = about.Manager().GetInitSize();
            about.Manager().SetWindowSize(
                {about.Manager().Scale(size.cx), about.Manager().Scale(size.cy)});
            EXPECT_EQ(Clipped(about.Manager()), std::vector<std::string>{})
                << language.name << " about at " << dpi;

            // skin.xml has no window class around it, so a bare manager is used; its DPI is set
            // before the root is built and before Scale is called.
            dui::PaintManager skin(context);
            skin.SetDpi(dpi);
            skin.SetRoot(dui::Builder(skin).Build("skin.xml"));
            ASSERT_NE(skin.GetRoot(), nullptr);
            skin.SetWindowSize(
                {skin.Scale(skin.GetInitSize().cx), skin.Scale(skin.GetInitSize().cy)});
            EXPECT_EQ(Clipped(skin), std::vector<std::string>{})
                << language.name << " background palette at " << dpi;
        }
    }
    EXPECT_GE(checked, 1);
}

TEST_F(SettingsWindowsFitTest, PicturesForTheDocs) {
    const char* folder = std::getenv("CALVORN_SCREENSHOT_DIR");
    if (folder == nullptr) {
        // GTEST_SKIP returns from the test, so nothing below runs without the folder.
        GTEST_SKIP() << "CALVORN_SCREENSHOT_DIR is not set";
    }
    const char* wanted = std::getenv("CALVORN_SCREENSHOT_LANGUAGE");
    // With no CALVORN_SCREENSHOT_LANGUAGE, or a name that matches no entry, index stays 0 and the
    // first language in the list is used.
    int index = 0;
    for (std::size_t i = 0; i < languages.size(); ++i) {
        if (wanted != nullptr && languages[i].name == wanted) {
            index = static_cast<int>(i);
        }
    }
    ASSERT_TRUE(context.LoadLanguage(languages[static_cast<std::size_t>(index)].file));
    // Only index 0 gets plain file names; a language named X writes settings-window-X.png,
    // about-window-X.png and skin-frame-X.png.
    const std::string suffix =
        index == 0 ? "" : "-" + languages[static_cast<std::size_t>(index)].name;

    shell::CSetWnd settings(context, runner, 0, languages, index, nullptr);
    ASSERT_TRUE(settings.Create(96));
    // The host turns the manager into a top-level Qt widget so that Render can paint it into an
    // image; the host and the manager are given the same size so that layout and image agree.
    HostWindow settings_host(settings.Manager(), HostWindow::Kind::kTopLevel);
    settings_host.resize(630, 500);
    settings.Manager().SetWindowSize({630, 500});
    settings.Manager().UpdateLayout();
    EXPECT_TRUE(settings_host.Render().save(QString::fromStdString(
        (fs::path(folder) / ("settings-window" + suffix + ".png")).string())));

    shell::CAboutWnd about(context, runner, CALVORN_VERSION);
    ASSERT_TRUE(about.Create(96));
    HostWindow about_host(about.Manager(), HostWindow::Kind::kTopLevel);
    const dui::Size size = about.Manager().GetInitSize();
    about_host.resize(size.cx, size.cy);
    about.Manager().SetWindowSize(size);
    about.Manager().UpdateLayout();
    EXPECT_TRUE(about_host.Render().save(
        QString::fromStdString((fs::path(folder) / ("about-window" + suffix + ".png")).string())));

    // No DPI is set here, and the sizes above are passed unscaled, so every picture is drawn at
    // the default scale.
    dui::PaintManager skin(context);
    skin.SetRoot(dui::Builder(skin).Build("skin.xml"));
    HostWindow skin_host(skin, HostWindow::Kind::kTopLevel);
    skin_host.resize(skin.GetInitSize().cx, skin.GetInitSize().cy);
    skin.SetWindowSize(skin.GetInitSize());
    skin.UpdateLayout();
    EXPECT_TRUE(skin_host.Render().save(
        QString::fromStdString((fs::path(folder) / ("skin-frame" + suffix + ".png")).string())));
}

}  // namespace
}  // namespace calvorn::qt

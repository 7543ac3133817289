#pragma once

// The small windows around the main window — settings, about and the skin frame — as the
// main window reaches them: it opens them from its buttons, the tray menu and message 3093,
// tells the open ones when the language changed, forwards the update progress to the settings
// window, and closes them when the program exits or the tray hides the window. The main
// window's background follows the skin choices (it is the skin subject's receiver), and the
// kept choice is restored at start.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "dui/paint_manager.h"
#include "dui/ui_context.h"
#include "platform/ui_loop.h"
#include "shell/file_chooser.h"
#include "shell/message_prompt.h"
#include "shell/settings/about_wnd.h"
#include "shell/settings/language_switch.h"
#include "shell/settings/set_wnd.h"
#include "shell/settings/skin_frame.h"
#include "shell/settings/skin_records.h"

namespace calvorn::shell {

enum class SettingsPlacement {
    kCentred,    // the tray menu, message 3093
    kBelowGear,  // the gear: right edge 30 pixels left of the main window's, top 60 below its top
};

struct SettingsWindowsOptions {
    // Runs the settings and about windows; without one they do not open.
    IModalRunner* runner = nullptr;
    // The desktop's file dialog for a custom background; may be null.
    IFileChooser* chooser = nullptr;
    // Makes the settings window's update tab each time the window opens; may be empty.
    std::function<std::unique_ptr<ISettingsUpdateTab>()> update_tab;
    // The version the about window shows.
    std::string version;
    // "main.ini"; empty: SkinRecordFile().
    std::filesystem::path skin_record_file;
};

class SettingsWindows final : public ISkinReceiver {
public:
    // The references must outlive the object.
    SettingsWindows(dui::UiContext& context, dui::PaintManager& main_window,
                    platform::WindowHandle main_handle, IMessagePrompt& prompt,
                    SettingsWindowsOptions options);
    ~SettingsWindows() override;
    SettingsWindows(const SettingsWindows&) = delete;
    SettingsWindows& operator=(const SettingsWindows&) = delete;

    // Runs the settings window modally, unless it is open already.
    void OpenSettings(const LanguageSwitch& languages, SettingsPlacement placement);
    // Runs the about window modally, unless it is open already.
    void OpenAbout();
    // Shows the skin frame below `anchor` (the main window's "skinbtn").
    void OpenSkinFrame(const dui::Control& anchor);

    // The open settings and about windows repaint in the new language (message 3089).
    void LanguageChanged();
    // Posts a message to the settings window when it is open (the update progress).
    void ForwardToSettings(platform::MessageId message, platform::WParam wparam,
                           platform::LParam lparam);
    // Closes the settings and about windows as their own close buttons would.
    void CloseWindows();
    // Applies the background kept in "main.ini" to the main window; an image that does not
    // load any more leaves the default.
    void RestoreSkin();

    SkinSubject& Skins() { return skins_; }
    CSetWnd* SettingsWindow() const { return settings_; }
    CAboutWnd* AboutWindow() const { return about_; }
    CSkinFrame* SkinFrame() const { return skin_frame_.get(); }

    void OnSkinChange(const SkinRecord& record) override;

private:
    bool CanLoad(const std::string& image) const;

    dui::UiContext& context_;
    dui::PaintManager& main_window_;
    platform::WindowHandle main_handle_;
    IMessagePrompt& prompt_;
    SettingsWindowsOptions options_;
    SkinSubject skins_;
    CSetWnd* settings_ = nullptr;
    CAboutWnd* about_ = nullptr;
    std::unique_ptr<CSkinFrame> skin_frame_;
};

}  // namespace calvorn::shell

/*
 * Manages the main window's secondary windows and its background. The settings and about windows
 * are stack objects inside OpenSettings and OpenAbout, which block in the modal runner. settings_
 * and about_ point at them only while they run, and the other methods reach the windows through
 * those pointers. The skin frame is created on first use and kept. The object registers itself
 * with its own skin subject, so every choice from the frame, and RestoreSkin at start, ends in
 * OnSkinChange repainting the main window's root.
 */
#include "shell/settings/settings_windows.h"

#include "dui/control.h"
#include "platform/trace.h"

namespace calvorn::shell {

SettingsWindows::SettingsWindows(dui::UiContext& context, dui::PaintManager& main_window,
                                 platform::WindowHandle main_handle, IMessagePrompt& prompt,
                                 SettingsWindowsOptions options)
    : context_(context),
      main_window_(main_window),
      main_handle_(main_handle),
      prompt_(prompt),
      options_(std::move(options)) {
    // An empty path means the default per-user file from SkinRecordFile().
    if (options_.skin_record_file.empty()) {
        options_.skin_record_file = SkinRecordFile();
    }
    skins_.AddReceiver(this);
}

SettingsWindows::~SettingsWindows() {
    skins_.RemoveReceiver(this);
}

void SettingsWindows::OpenSettings(const LanguageSwitch& languages, SettingsPlacement placement) {
    // A non-null settings_ means a settings window is already running in a modal loop further up
    // the stack.
    if (settings_ != nullptr || options_.runner == nullptr) {
        return;
    }
    std::unique_ptr<ISettingsUpdateTab> tab = options_.update_tab ? options_.update_tab() : nullptr;
    // tab is declared before window, so it is destroyed after it; the window's destructor
    // therefore detaches the tab while the tab still exists.
    CSetWnd window(context_, *options_.runner, main_handle_, languages.Entries(), languages.Index(),
                   tab.get());
    if (!window.Create(main_window_.GetDpi())) {
        return;
    }
    dui::IWindowHost* host = main_window_.GetHost();
    if (placement == SettingsPlacement::kBelowGear && host != nullptr) {
        // In the main window's scale, like the window itself.
        const dui::Point main_origin = host->ClientToScreen({0, 0});
        // Example at 96 DPI, with the main window's client origin at (100, 50) and width 800:
        // right is 100 + 800 - 30 = 870, so the settings window goes to x = 870 - 630 = 240 and y
        // = 50 + 60 = 110.
        const int right = main_origin.x + main_window_.GetWindowSize().cx - main_window_.Scale(30);
        options_.runner->SetPlacement(window.Manager(),
                                      {right - window.Manager().Scale(kSettingsWindowSize.cx),
                                       main_origin.y + main_window_.Scale(60)});
    }
    settings_ = &window;
    window.Run();
    // The pointer is cleared before window is destroyed at the end of the scope, so the other
    // methods never reach a destroyed object.
    settings_ = nullptr;
}

void SettingsWindows::OpenAbout() {
    if (about_ != nullptr || options_.runner == nullptr) {
        return;
    }
    CAboutWnd window(context_, *options_.runner, options_.version);
    if (!window.Create(main_window_.GetDpi())) {
        return;
    }
    about_ = &window;
    window.Run();
    about_ = nullptr;
}

void SettingsWindows::OpenSkinFrame(const dui::Control& anchor) {
    if (!skin_frame_) {
        skin_frame_ = std::make_unique<CSkinFrame>(main_window_, skins_, options_.chooser, prompt_,
                                                   options_.skin_record_file);
    }
    skin_frame_->Open(anchor);
}

void SettingsWindows::LanguageChanged() {
    for (platform::WindowHandle handle :
         {settings_ != nullptr ? settings_->Handle() : platform::WindowHandle{0},
          about_ != nullptr ? about_->Handle() : platform::WindowHandle{0}}) {
        // A window that is not open contributes handle 0, which is skipped.
        if (handle != 0) {
            context_.Loop().SendMessage(handle, kMsgSettingsLanguageChanged, 0, 0);
        }
    }
}

void SettingsWindows::ForwardToSettings(platform::MessageId message, platform::WParam wparam,
                                        platform::LParam lparam) {
    if (settings_ != nullptr) {
        // The message is posted rather than sent, so it is queued for the settings window.
        context_.Loop().PostMessage(settings_->Handle(), message, wparam, lparam);
    }
}

void SettingsWindows::CloseWindows() {
    // A busy update tab keeps the settings window open, while the about window is always asked to
    // close.
    if (settings_ != nullptr && settings_->MayClose()) {
        context_.Loop().SendMessage(settings_->Handle(), platform::kMsgClose, 0, 0);
    }
    if (about_ != nullptr) {
        context_.Loop().SendMessage(about_->Handle(), platform::kMsgClose, 0, 0);
    }
}

bool SettingsWindows::CanLoad(const std::string& image) const {
    dui::IWindowHost* host = main_window_.GetHost();
    const std::string file = context_.Resources().ResolveImage(image);
    // The name is first resolved through the resources; a missing host, an empty resolved path, or
    // an image the host cannot size each give false.
    return host != nullptr && !file.empty() && host->ImageSize(file).has_value();
}

void SettingsWindows::RestoreSkin() {
    const std::optional<SkinRecord> record = ReadSkinRecord(options_.skin_record_file);
    if (!record) {
        return;
    }
    // Colour records skip the image check.
    if (!record->is_color && !CanLoad(record->image)) {
        platform::TraceFormat("the kept background %s cannot be loaded; the default stays",
                              record->image.c_str());
        return;
    }
    OnSkinChange(*record);
}

void SettingsWindows::OnSkinChange(const SkinRecord& record) {
    dui::Control* root = main_window_.FindControl("root");
    if (root == nullptr) {
        return;
    }
    if (record.is_color) {
        // The other background is cleared each time so that only the chosen one shows; in image
        // mode the colour is set to 0.
        root->SetBkImage("");
        root->SetBkColor(record.color);
    } else {
        root->SetBkColor(0);
        root->SetBkImage(record.image);
    }
    main_window_.Invalidate();
}

}  // namespace calvorn::shell

/*
 * Builds the about window from its layout, gives it a native window, and runs it modally through
 * the IModalRunner. The close button, the system close message and language changes arrive through
 * OnNotify and HandleMessage.
 */
#include "shell/settings/about_wnd.h"

#include "dui/builder.h"
#include "platform/trace.h"
#include "shell/settings/set_wnd.h"

namespace calvorn::shell {

CAboutWnd::CAboutWnd(dui::UiContext& context, IModalRunner& runner, std::string version)
    : context_(context), runner_(runner), version_(std::move(version)), window_(context) {}

// Notifications are stopped before the native window goes; handle_ stays 0 when Create failed
// before making one, and then nothing is destroyed.
CAboutWnd::~CAboutWnd() {
    window_.RemoveNotifier(this);
    if (handle_ != 0) {
        context_.Loop().DestroyWindow(handle_);
    }
}

bool CAboutWnd::Create(int dpi) {
    std::unique_ptr<dui::Control> root = dui::Builder(window_).Build("AboutWnd.xml");
    if (!root) {
        return false;
    }
    window_.SetRoot(std::move(root));
    // A DPI that the manager rejects is traced and replaced by 96.
    if (!window_.SetDpi(dpi)) {
        platform::Trace("ABOUT_WND DPI SET ERROR");
        window_.SetDpi(96);
    }
    window_.AddNotifier(this);
    // The root and the notifier are in place before the loop gets the window, and the version text
    // is set once the window exists.
    handle_ = context_.Loop().CreateWindow(this);
    ShowVersion();
    return true;
}

void CAboutWnd::Run() {
    runner_.RunModal(window_, "  ");
}

void CAboutWnd::ShowVersion() {
    dui::Control* label = window_.FindControl("software_ver_label");
    if (label == nullptr) {
        return;
    }
    // The hidden label turns the key into the current language's text.
    std::string prefix = context_.Language().Resolve("software_rev_text");
    // When the layout has this label, its text replaces the language lookup above.
    if (dui::Control* lookup = window_.FindControl("text_test")) {
        lookup->SetText("software_rev_text");
        prefix = lookup->GetText();
    }
    label->SetResourceText(false);
    label->SetText(prefix + version_);
}

void CAboutWnd::OnNotify(dui::Notify& notify) {
    if (notify.type == "click" && notify.sender != nullptr &&
        notify.sender->GetName() == "closebtn") {
        runner_.EndModal(window_);
    }
}

platform::LResult CAboutWnd::HandleMessage(platform::WindowHandle, platform::MessageId message,
                                           platform::WParam, platform::LParam) {
    if (message == kMsgSettingsLanguageChanged) {
        ShowVersion();
        window_.NeedUpdate();
        window_.Invalidate();
    } else if (message == platform::kMsgClose) {
        runner_.EndModal(window_);
    }
    return 0;
}

}  // namespace calvorn::shell

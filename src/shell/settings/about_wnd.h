#pragma once

// `CAboutWnd`: the about window, built from "AboutWnd.xml" and run modally. "software_ver_label"
// shows the translation of "software_rev_text" followed by the program's version; it is made
// again when the language changes (message 3089). "closebtn" and the system's close command
// close it.

#include <string>

#include "dui/event.h"
#include "dui/paint_manager.h"
#include "dui/ui_context.h"
#include "platform/ui_loop.h"
#include "shell/message_prompt.h"

namespace calvorn::shell {

class CAboutWnd final : public platform::MessageHandler, public dui::INotifyReceiver {
public:
    // The references must outlive the object.
    CAboutWnd(dui::UiContext& context, IModalRunner& runner, std::string version);
    ~CAboutWnd() override;
    CAboutWnd(const CAboutWnd&) = delete;
    CAboutWnd& operator=(const CAboutWnd&) = delete;

    // Builds the window at `dpi` (96 when that is no valid DPI). False when the layout cannot
    // be built.
    bool Create(int dpi);
    void Run();

    platform::WindowHandle Handle() const { return handle_; }
    dui::PaintManager& Manager() { return window_; }

    void OnNotify(dui::Notify& notify) override;
    platform::LResult HandleMessage(platform::WindowHandle window, platform::MessageId message,
                                    platform::WParam wparam, platform::LParam lparam) override;

private:
    void ShowVersion();

    dui::UiContext& context_;
    IModalRunner& runner_;
    std::string version_;
    dui::PaintManager window_;
    platform::WindowHandle handle_ = 0;
};

}  // namespace calvorn::shell

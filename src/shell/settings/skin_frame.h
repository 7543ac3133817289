#pragma once

// `CSkinFrame`: the drop-down palette of window backgrounds, built from "skin.xml" and shown
// as a pop-up below the main window's "skinbtn" (right edges aligned). It closes when it loses
// the focus.
//
// | control          | effect                                                                |
// |------------------|-----------------------------------------------------------------------|
// | "skin_image"     | the tab "skin_tab" shows the images (page 0)                          |
// | "skin_color"     | "skin_tab" shows the colours (page 1)                                 |
// | "skin_image_btn" | that image (the button's user data) for every window, kept            |
// | "skin_color_btn" | that colour (the button's background colour) for every window, kept   |
// | "skin_reset"     | the default background, kept as FLAGS "0"                             |
// | "skin_Custom"    | an image of the user's through the file dialog; one that does not     |
// |                  | load is refused with the message "skin_image_refused"                 |
//
// "Kept" choices are written to "main.ini" (skin_records.h) and come back at the next start.

#include <filesystem>
#include <memory>

#include "dui/event.h"
#include "dui/paint_manager.h"
#include "dui/popup_window.h"
#include "shell/file_chooser.h"
#include "shell/message_prompt.h"
#include "shell/settings/skin_records.h"

namespace calvorn::shell {

class CSkinFrame final : public dui::INotifyReceiver {
public:
    // `owner` is the main window; the references must outlive the frame. `chooser` may be
    // null (no custom image then).
    CSkinFrame(dui::PaintManager& owner, SkinSubject& subject, IFileChooser* chooser,
               IMessagePrompt& prompt, std::filesystem::path record_file);
    ~CSkinFrame() override;
    CSkinFrame(const CSkinFrame&) = delete;
    CSkinFrame& operator=(const CSkinFrame&) = delete;

    // Builds "skin.xml" and shows it below `anchor` (a control of the owner window). False
    // when the layout cannot be built or the host shows no pop-up.
    bool Open(const dui::Control& anchor);
    bool IsOpen() const { return popup_ && popup_->IsOpen(); }
    void Close();
    // The pop-up's window while open (tests click in it).
    dui::PaintManager* PopupManager() { return IsOpen() ? &popup_->Manager() : nullptr; }

    void OnNotify(dui::Notify& notify) override;

private:
    void Choose(const SkinRecord& record, std::string_view flags);
    void ChooseCustomImage();

    dui::PaintManager& owner_;
    SkinSubject& subject_;
    IFileChooser* chooser_;
    IMessagePrompt& prompt_;
    std::filesystem::path record_file_;
    std::unique_ptr<dui::PaintManager> layout_;  // the layout's size, fonts and styles
    std::unique_ptr<dui::Control> root_;
    std::unique_ptr<dui::PopupWindow> popup_;
};

}  // namespace calvorn::shell

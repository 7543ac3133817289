/*
 * Shows the background palette as a pop-up and turns clicks on it into skin records. Open builds
 * the layout into a fresh PaintManager of its own, places the pop-up under the anchor, and
 * registers the frame for the pop-up's notifications; Close unregisters it and closes the pop-up.
 * Every choice goes through Choose, which broadcasts the record to the subject's receivers and
 * then writes it to the record file with a flag naming its kind. When replaced, or at destruction,
 * the layout's manager and root are handed to the context for deferred deletion.
 */
#include "shell/settings/skin_frame.h"

#include "dui/builder.h"
#include "dui/control.h"
#include "dui/tab_layout.h"
#include "dui/ui_context.h"
#include "platform/trace.h"

namespace calvorn::shell {

CSkinFrame::CSkinFrame(dui::PaintManager& owner, SkinSubject& subject, IFileChooser* chooser,
                       IMessagePrompt& prompt, std::filesystem::path record_file)
    : owner_(owner),
      subject_(subject),
      chooser_(chooser),
      prompt_(prompt),
      record_file_(std::move(record_file)) {}

CSkinFrame::~CSkinFrame() {
    Close();
    // The pop-up is destroyed before the root and layout it was built over are handed off for
    // deletion.
    popup_.reset();
    owner_.Context().DeferDelete(std::move(root_));
    owner_.Context().DeferDelete(std::move(layout_));
}

bool CSkinFrame::Open(const dui::Control& anchor) {
    Close();
    popup_.reset();
    // Reopening first tears down the previous pop-up, root and layout.
    owner_.Context().DeferDelete(std::move(root_));
    owner_.Context().DeferDelete(std::move(layout_));
    layout_ = std::make_unique<dui::PaintManager>(owner_.Context());
    root_ = dui::Builder(*layout_).Build("skin.xml");
    dui::IWindowHost* host = owner_.GetHost();
    if (!root_ || host == nullptr) {
        return false;
    }
    // The layout's initial size is scaled with the owner's scale, not the layout's own.
    const dui::Size size{owner_.Scale(layout_->GetInitSize().cx),
                         owner_.Scale(layout_->GetInitSize().cy)};
    const dui::Rect button = anchor.GetPos();
    const dui::Point corner = host->ClientToScreen({button.right, button.bottom});
    // The pop-up hangs below the anchor with right edges aligned: an anchor whose bottom-right
    // corner is at screen (900, 80), with size 300 × 200, gives the rect (600, 80, 900, 280).
    const dui::Rect rect{corner.x - size.cx, corner.y, corner.x, corner.y + size.cy};
    // The callback closes the frame, which removes the notifier before the pop-up itself closes.
    popup_ = std::make_unique<dui::PopupWindow>(owner_, *root_, rect, [this] { Close(); });
    if (!popup_->IsOpen()) {
        return false;
    }
    // The notifier is registered only once the pop-up is open, so OnNotify can dereference popup_.
    popup_->Manager().AddNotifier(this);
    return true;
}

void CSkinFrame::Close() {
    if (popup_) {
        popup_->Manager().RemoveNotifier(this);
        popup_->Close();
    }
}

void CSkinFrame::Choose(const SkinRecord& record, std::string_view flags) {
    // The broadcast comes first, so the background changes even when the file cannot be written.
    subject_.Broadcast(record);
    if (!WriteSkinRecord(record_file_, record, flags)) {
        platform::TraceFormat("cannot write the background choice to %s", record_file_.c_str());
    }
}

void CSkinFrame::ChooseCustomImage() {
    // The pop-up is closed before the file dialog opens.
    Close();
    if (chooser_ == nullptr) {
        return;
    }
    FileChoice choice;
    choice.mode = FileChoice::Mode::kOpen;
    choice.title = owner_.Context().Language().Resolve("skin_choose_title");
    choice.filter = "(*.png *.jpg *.jpeg *.bmp *.webp);;(*)";
    const std::optional<std::filesystem::path> path = chooser_->ChooseFile(choice);
    if (!path) {
        return;
    }
    // The window shows only what it can decode; a file it cannot is refused, not kept.
    dui::IWindowHost* host = owner_.GetHost();
    // The path is made absolute so the kept value does not depend on the working directory when it
    // is read at a later start.
    const std::filesystem::path absolute = std::filesystem::absolute(*path);
    if (host == nullptr || !host->ImageSize(absolute.string())) {
        platform::TraceFormat("the background image %s cannot be loaded", absolute.c_str());
        MessageRequest request;
        request.text = "skin_image_refused";
        request.dpi = owner_.GetDpi();
        prompt_.ShowMessage(request);
        return;
    }
    SkinRecord record;
    record.image = absolute.string();
    // ReadSkinRecord reads flag "1" back as an image record taken from IMAGE.
    Choose(record, "1");
}

void CSkinFrame::OnNotify(dui::Notify& notify) {
    if (notify.type != "click" || notify.sender == nullptr) {
        return;
    }
    const std::string& name = notify.sender->GetName();
    auto* tabs = dynamic_cast<dui::TabLayout*>(popup_->Manager().FindControl("skin_tab"));
    if (name == "skin_image" || name == "skin_color") {
        if (tabs != nullptr) {
            // Page 0 holds the images and page 1 the colours.
            tabs->SelectItem(name == "skin_image" ? 0 : 1);
        }
    } else if (name == "skin_image_btn") {
        SkinRecord record;
        record.image = notify.sender->GetUserData();
        Choose(record, "1");
    } else if (name == "skin_color_btn") {
        SkinRecord record;
        record.is_color = true;
        record.color = notify.sender->GetBkColor();
        Choose(record, "2");
    } else if (name == "skin_reset") {
        SkinRecord record;
        record.image = std::string(kDefaultSkinImage);
        Choose(record, "0");
    } else if (name == "skin_Custom") {
        ChooseCustomImage();
    }
}

}  // namespace calvorn::shell

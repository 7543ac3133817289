/*
 * Runs the shared update tab inside the settings window. The constructor keeps the collected items
 * and options and looks up the progress message id. Attach builds the tab layout into
 * "update_page" and starts the tab with the items. The notify, message, language and busy calls
 * reach the tab only between Attach and Detach, and do nothing or return false otherwise.
 */
#include "shell/settings_update_tab.h"

#include "dui/builder.h"
#include "dui/container.h"
#include "shell/main_wnd.h"
#include "shell/registered_messages.h"
#include "shell/update_items_source.h"

namespace calvorn::shell {

SettingsUpdateTab::SettingsUpdateTab(std::vector<update::UpdateItem> items,
                                     ui::UpdateTabOptions options)
    : items_(std::move(items)),
      options_(std::move(options)),
      update_progress_(platform::RegisterWindowMessage(kUpdateProgressName)) {}

SettingsUpdateTab::~SettingsUpdateTab() = default;

void SettingsUpdateTab::Attach(dui::PaintManager& window, platform::WindowHandle,
                               platform::ThreadSlot& slot) {
    // When the page is missing, is not a container, or the layout does not build, no content is
    // added, but the tab below is still created and started.
    if (auto* page = dynamic_cast<dui::Container*>(window.FindControl("update_page"))) {
        if (std::unique_ptr<dui::Control> content =
                dui::Builder(window).Build(ui::kUpdateTabLayout)) {
            page->Add(std::move(content));
        }
    }
    tab_ = std::make_unique<ui::CUpdateTab>(window, slot, options_);
    // The items are moved into Start, so items_ no longer holds them after the first Attach.
    tab_->Start(std::move(items_));
}

bool SettingsUpdateTab::OnNotify(dui::Notify& notify) {
    return tab_ != nullptr && tab_->HandleNotify(notify);
}

bool SettingsUpdateTab::OnMessage(platform::MessageId message, platform::WParam wparam,
                                  platform::LParam lparam) {
    // Any other message, or any message before Attach or after Detach, returns false so the window
    // can handle it itself.
    if (tab_ == nullptr || message != update_progress_) {
        return false;
    }
    tab_->OnUpdateProgress(wparam, lparam);
    return true;
}

void SettingsUpdateTab::OnLanguageChanged() {
    if (tab_ != nullptr) {
        tab_->OnLanguageChanged();
    }
}

bool SettingsUpdateTab::IsBusy() const {
    return tab_ != nullptr && !tab_->CanClose();
}

void SettingsUpdateTab::Detach() {
    tab_.reset();
}

std::unique_ptr<ISettingsUpdateTab> MakeSettingsUpdateTab(const dui::PaintManager& main_window,
                                                          platform::WindowHandle main_handle) {
    ui::UpdateTabOptions options;
    platform::UiLoop* loop = &main_window.Loop();
    // Only the loop pointer and the handle are captured, and the message is posted rather than
    // handled here, so the main window clears the mark on its own loop.
    options.on_is_latest = [loop, main_handle] {
        loop->PostMessage(main_handle, kMsgClearUpdateMark, 0, 0);
    };
    // The items are a snapshot of the main window's devices taken at this moment.
    return std::make_unique<SettingsUpdateTab>(CollectUpdateItems(main_window), std::move(options));
}

}  // namespace calvorn::shell

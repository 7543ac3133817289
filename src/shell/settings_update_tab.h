#pragma once

// The update check as the settings window's update tab: fills the window's "update_page"
// with "XML\CustomControlXML\UpdateTab.xml", runs `ui::CUpdateTab` over the items the main
// window handed over, and takes the update progress the main window forwards.

#include <memory>
#include <vector>

#include "shell/settings/set_wnd.h"
#include "ui/update/update_tab.h"
#include "update/update_items.h"

namespace calvorn::shell {

class SettingsUpdateTab final : public ISettingsUpdateTab {
public:
    SettingsUpdateTab(std::vector<update::UpdateItem> items, ui::UpdateTabOptions options = {});
    ~SettingsUpdateTab() override;

    void Attach(dui::PaintManager& window, platform::WindowHandle handle,
                platform::ThreadSlot& slot) override;
    bool OnNotify(dui::Notify& notify) override;
    bool OnMessage(platform::MessageId message, platform::WParam wparam,
                   platform::LParam lparam) override;
    void OnLanguageChanged() override;
    bool IsBusy() const override;
    void Detach() override;

    ui::CUpdateTab* Tab() const { return tab_.get(); }

private:
    std::vector<update::UpdateItem> items_;
    ui::UpdateTabOptions options_;
    platform::MessageId update_progress_;
    std::unique_ptr<ui::CUpdateTab> tab_;
};

// What the program's settings window gets: the items of `main_window`'s open devices and this
// program, and the update mark of "setbtn" cleared (message 3094 to `main_handle`) when
// everything is up to date.
std::unique_ptr<ISettingsUpdateTab> MakeSettingsUpdateTab(const dui::PaintManager& main_window,
                                                          platform::WindowHandle main_handle);

}  // namespace calvorn::shell

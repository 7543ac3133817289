#pragma once

// `CSetWnd`: the settings window, built from "setwnd.xml" and run modally over the main
// window. Its first tab chooses the interface language from the language list (the applied
// one preselected); choosing one asks the main window to apply it (message 3089 with the
// entry's index), which re-texts every open window at once. Its second tab is the update
// check, which plugs in through `ISettingsUpdateTab`.
//
// "closebtn" and "laterbtn" stop the window's worker slot and close it; so does the system's
// close command (title bar, Alt+F4), which closes only this window and is refused while the
// update tab is busy.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "dui/event.h"
#include "dui/paint_manager.h"
#include "dui/ui_context.h"
#include "platform/thread_slot.h"
#include "platform/ui_loop.h"
#include "shell/message_prompt.h"
#include "shell/settings/language_list.h"

namespace calvorn::shell {

// Messages the settings window answers.
inline constexpr platform::MessageId kMsgSettingsLanguageChanged = 3089;  // repaint, re-text
inline constexpr platform::MessageId kMsgSettingsDpiChanged = 0x02E0;     // low word: DPI

inline constexpr dui::Size kSettingsWindowSize{630, 500};
inline constexpr std::size_t kSettingsUpdateSlot = 0;

// The update tab of the settings window. The window owns the controls (the page
// "update_page" of "set_tab" in "setwnd.xml", which the tab may fill from a layout of its
// own) and its worker slot 0, which the tab runs its queries in; the window stops the slot
// before it closes.
class ISettingsUpdateTab {
public:
    virtual ~ISettingsUpdateTab() = default;
    // The window is built: `window` holds the tab's controls, `handle` is the window's handle
    // (post UWM_UPDATE_PROGRESS and the tab's own messages to it), `slot` is worker slot 0.
    virtual void Attach(dui::PaintManager& window, platform::WindowHandle handle,
                        platform::ThreadSlot& slot) = 0;
    // A notification of the window ("update_fw_and_ap", "update_OK_btn",
    // "check_name_select" and the tab's own controls); true when the tab took it.
    virtual bool OnNotify(dui::Notify& notify) = 0;
    // A message to the window that the window does not answer itself (UWM_UPDATE_PROGRESS);
    // true when the tab took it.
    virtual bool OnMessage(platform::MessageId message, platform::WParam wparam,
                           platform::LParam lparam) = 0;
    // The interface language changed: texts the tab composed itself are made again.
    virtual void OnLanguageChanged() = 0;
    // While true (an update row is busy), the window refuses the system's close command.
    virtual bool IsBusy() const = 0;
    // The window is about to close; the slot has been stopped.
    virtual void Detach() = 0;
};

class CSetWnd final : public platform::MessageHandler, public dui::INotifyReceiver {
public:
    // `main_window` receives message 3089 when a language is chosen. The references must
    // outlive the object; `update_tab` may be null (no update tab).
    CSetWnd(dui::UiContext& context, IModalRunner& runner, platform::WindowHandle main_window,
            std::vector<LanguageEntry> languages, int language_index,
            ISettingsUpdateTab* update_tab);
    ~CSetWnd() override;
    CSetWnd(const CSetWnd&) = delete;
    CSetWnd& operator=(const CSetWnd&) = delete;

    // Builds the window at `dpi` (other values than 48, 72, 96, 120, 144, 168 and 192 give
    // 96 and the trace line "SET_WND DPI SET ERROR"). False when the layout cannot be built.
    bool Create(int dpi);
    // Runs the window modally until it closes.
    void Run();

    platform::WindowHandle Handle() const { return handle_; }
    dui::PaintManager& Manager() { return window_; }
    // The index of the language last chosen in the combo (the applied one at first).
    int LanguageIndex() const { return language_index_; }
    // Whether the system's close command would close the window now.
    bool MayClose() const;

    void OnNotify(dui::Notify& notify) override;
    platform::LResult HandleMessage(platform::WindowHandle window, platform::MessageId message,
                                    platform::WParam wparam, platform::LParam lparam) override;

private:
    void FillLanguages();
    // 630 × 500 in the window's scale.
    dui::Size ScaledSize() const;
    void Close();

    dui::UiContext& context_;
    IModalRunner& runner_;
    platform::WindowHandle main_window_;
    std::vector<LanguageEntry> languages_;
    int language_index_;
    ISettingsUpdateTab* update_tab_;
    dui::PaintManager window_;
    platform::WindowHandle handle_ = 0;
    std::array<std::unique_ptr<platform::ThreadSlot>, 1> slots_;
    bool closed_ = false;
};

}  // namespace calvorn::shell

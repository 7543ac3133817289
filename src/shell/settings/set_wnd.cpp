/*
 * Runs the settings window. Create builds the layout, scales it to the DPI, registers the object
 * for notifications and messages, fills the language combo and attaches the optional update tab;
 * Run then blocks in the modal runner. Choosing a language only records the index and sends it to
 * the main window; the language-changed message 3089, when it arrives, re-texts this window. Close
 * is the single teardown path, guarded by closed_, and is reached from buttons, the close query,
 * the close message, the end of Run and the destructor.
 */
#include "shell/settings/set_wnd.h"

#include "dui/builder.h"
#include "dui/combo.h"
#include "dui/list_label_element.h"
#include "platform/trace.h"

namespace calvorn::shell {
namespace {

// One row of the language list, in 96-DPI pixels.
constexpr int kLanguageRowHeight = 28;

}  // namespace

CSetWnd::CSetWnd(dui::UiContext& context, IModalRunner& runner, platform::WindowHandle main_window,
                 std::vector<LanguageEntry> languages, int language_index,
                 ISettingsUpdateTab* update_tab)
    : context_(context),
      runner_(runner),
      main_window_(main_window),
      languages_(std::move(languages)),
      language_index_(language_index),
      update_tab_(update_tab),
      window_(context) {
    // Every slot must exist, because Close dereferences each entry of slots_ without checking it.
    slots_[kSettingsUpdateSlot] = std::make_unique<platform::ThreadSlot>();
}

CSetWnd::~CSetWnd() {
    // Close does nothing once the window is closed, so calling it again after Run has already
    // closed the window is a no-op.
    Close();
    window_.RemoveNotifier(this);
    if (handle_ != 0) {
        context_.Loop().DestroyWindow(handle_);
    }
}

bool CSetWnd::Create(int dpi) {
    std::unique_ptr<dui::Control> root = dui::Builder(window_).Build("setwnd.xml");
    if (!root) {
        return false;
    }
    window_.SetRoot(std::move(root));
    // SetDpi reports false for a value it does not accept, and the window then uses 96.
    if (!window_.SetDpi(dpi)) {
        platform::Trace("SET_WND DPI SET ERROR");
        window_.SetDpi(96);
    }
    // The size is set after the DPI, because ScaledSize uses the window's current scale.
    window_.SetWindowSize(ScaledSize());
    window_.AddNotifier(this);
    // From here on handle_ is nonzero, and the destructor destroys that window through the loop.
    handle_ = context_.Loop().CreateWindow(this);
    FillLanguages();
    if (update_tab_ != nullptr) {
        if (dui::Control* tab = window_.FindControl("set_update_tab")) {
            tab->SetVisible(true);
        }
        update_tab_->Attach(window_, handle_, *slots_[kSettingsUpdateSlot]);
    }
    return true;
}

void CSetWnd::Run() {
    // Returning false refuses the close, which happens while the update tab is busy.
    runner_.SetCloseQuery(window_, [this] {
        if (!MayClose()) {
            return false;
        }
        Close();
        return true;
    });
    runner_.RunModal(window_, "SetWnd");
    // Close runs again once the modal loop returns; closed_ makes this a no-op when a button or
    // the close query has already closed the window.
    Close();
}

void CSetWnd::FillLanguages() {
    auto* combo = dynamic_cast<dui::Combo*>(window_.FindControl("Language_combox_info"));
    if (combo == nullptr) {
        return;
    }
    combo->RemoveAll();
    for (const LanguageEntry& language : languages_) {
        auto row = std::make_unique<dui::ListLabelElement>();
        row->SetFixedHeight(kLanguageRowHeight);
        row->SetResourceText(false);
        row->SetText(language.text);
        combo->Add(std::move(row));
    }
    // The stored index is preselected only when the combo has that many rows; for example, index 3
    // with 3 languages leaves nothing selected.
    if (language_index_ >= 0 && language_index_ < combo->GetCount()) {
        combo->SelectItem(language_index_, false, false);
    }
}

dui::Size CSetWnd::ScaledSize() const {
    return {window_.Scale(kSettingsWindowSize.cx), window_.Scale(kSettingsWindowSize.cy)};
}

bool CSetWnd::MayClose() const {
    return update_tab_ == nullptr || !update_tab_->IsBusy();
}

void CSetWnd::Close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    // Every slot gets its stop signal before Stop is called on any of them, and the tab is
    // detached only after all slots have stopped, as the interface states.
    for (auto& slot : slots_) {
        slot->SignalStop();
    }
    for (auto& slot : slots_) {
        slot->Stop();
    }
    if (update_tab_ != nullptr) {
        update_tab_->Detach();
    }
    runner_.EndModal(window_);
}

void CSetWnd::OnNotify(dui::Notify& notify) {
    if (closed_) {
        return;
    }
    // The update tab sees each notification first, and a notification it takes goes no further.
    if (update_tab_ != nullptr && update_tab_->OnNotify(notify)) {
        return;
    }
    // A notification without a sender gets an empty name, which matches none of the controls
    // below.
    const std::string name = notify.sender != nullptr ? notify.sender->GetName() : std::string();
    if (notify.type == "click") {
        if (name == "closebtn" || name == "laterbtn") {
            Close();
        } else if (name == "set_in_update_wnd_btn") {
            if (dui::Control* notice = window_.FindControl("update_tishi_layout")) {
                notice->SetVisible(false);
            }
            window_.SetWindowSize(ScaledSize());
            if (dui::IWindowHost* host = window_.GetHost()) {
                host->ResizeWindow(ScaledSize());
            }
        }
    } else if (notify.type == "itemselect" && name == "Language_combox_info") {
        const int index = static_cast<int>(notify.wparam);
        // The index is checked against the list, so wparam 4 with 4 languages is dropped and the
        // main window receives only valid entry indexes.
        if (index >= 0 && static_cast<std::size_t>(index) < languages_.size()) {
            language_index_ = index;
            context_.Loop().SendMessage(main_window_, kMsgSettingsLanguageChanged,
                                        static_cast<platform::WParam>(index), 0);
        }
    }
}

platform::LResult CSetWnd::HandleMessage(platform::WindowHandle, platform::MessageId message,
                                         platform::WParam wparam, platform::LParam lparam) {
    if (message == kMsgSettingsLanguageChanged) {
        if (update_tab_ != nullptr) {
            update_tab_->OnLanguageChanged();
        }
        // The tab rebuilds its own texts before the window is laid out and repainted, so the
        // repaint shows both.
        window_.NeedUpdate();
        window_.Invalidate();
    } else if (message == kMsgSettingsDpiChanged) {
        // Only the low 16 bits carry the DPI: a wparam of 0x00780078 gives 120.
        if (window_.SetDpi(static_cast<int>(wparam & 0xFFFF))) {
            window_.NeedUpdate();
        }
    } else if (message == platform::kMsgClose) {
        if (MayClose()) {
            Close();
        }
    } else if (update_tab_ != nullptr) {
        // Every message not answered above goes to the tab, whose return value is ignored;
        // HandleMessage always returns 0.
        update_tab_->OnMessage(message, wparam, lparam);
    }
    return 0;
}

}  // namespace calvorn::shell

/*
 * Builds update-list rows from their layout and sets each row's look from a table of nine states.
 * Every accessor looks its child control up by name on each call and caches nothing, so a missing
 * child makes a setter do nothing and a getter return an empty string or false. SetState is the
 * only writer of state_, which starts at -1 so that the first valid state is always applied.
 */
#include "ui/update/update_info_list_item.h"

#include <array>

#include "dui/builder.h"
#include "dui/paint_manager.h"

namespace calvorn::ui {
namespace {

// How a row looks in one state: the status text key, whether the progress control and the OK mark
// are visible, whether the tick box can be used, and the colours of its name.
struct StateLook {
    std::string_view text;
    bool progress;
    bool ok_mark;
    bool tick_enabled;
    dui::Color text_color;
    dui::Color disabled_text_color;
};

constexpr dui::Color kWhite = 0xFFFFFFFF;
constexpr dui::Color kGrey = 0xFF666666;
constexpr dui::Color kBlue = 0xFF0099FF;
constexpr dui::Color kDarkBlue = 0xFF0078C8;

// Indexed by state number, so entry i is state i; states 1 and 2 look the same.
constexpr std::array<StateLook, 9> kStates{{
    {"LessUpdateText", false, false, false, kWhite, kGrey},
    {"NeedUpdateText", false, false, true, kBlue, kDarkBlue},
    {"NeedUpdateText", false, false, true, kBlue, kDarkBlue},
    {"DownloadWaitText", false, false, false, kBlue, kDarkBlue},
    {"DownloadIngText", true, false, false, kBlue, kDarkBlue},
    {"DownloadOkText", false, true, false, kBlue, kDarkBlue},
    {"UpdateIngText", true, false, false, kBlue, kDarkBlue},
    {"UpdateOkText", false, false, false, kWhite, kGrey},
    {"UpdateFailText", false, false, true, kBlue, kDarkBlue},
}};

}  // namespace

// The factory makes a row only for the class name "UpdateInfoListItem" and yields null for any
// other name.
std::unique_ptr<CUpdateInfoListItemUI> CUpdateInfoListItemUI::Create(dui::PaintManager& manager) {
    std::unique_ptr<dui::Control> built =
        dui::Builder(manager).Build(kUpdateListItemLayout, [](std::string_view class_name) {
            return class_name == "UpdateInfoListItem" ? std::make_unique<CUpdateInfoListItemUI>()
                                                      : std::unique_ptr<dui::Control>();
        });
    // When the built root is not a row, `built` still owns it and destroys it on return.
    auto* row = dynamic_cast<CUpdateInfoListItemUI*>(built.get());
    if (row == nullptr) {
        return nullptr;
    }
    // `row` and `built` point to the same object, so ownership is released from the untyped
    // pointer before the typed one takes it, and the object is deleted only once.
    static_cast<void>(built.release());
    return std::unique_ptr<CUpdateInfoListItemUI>(row);
}

dui::Control* CUpdateInfoListItemUI::Child(std::string_view name) const {
    // The finder takes a non-const control, hence the const_cast; the search is repeated on every
    // call.
    return dui::PaintManager::FindSubControlByName(const_cast<CUpdateInfoListItemUI*>(this), name);
}

dui::CheckBox* CUpdateInfoListItemUI::TickBox() const {
    return dynamic_cast<dui::CheckBox*>(Child("check_name_select"));
}

void CUpdateInfoListItemUI::SetState(int state) {
    // A state outside 0 to 8 is ignored and state_ keeps its old value; for example, SetState(9)
    // changes nothing.
    if (state == state_ || state < 0 || state >= static_cast<int>(kStates.size())) {
        return;
    }
    state_ = state;
    const StateLook& look = kStates[static_cast<std::size_t>(state)];
    if (dui::Control* text = Child("update_status_text")) {
        text->SetText(look.text);
    }
    if (dui::Control* progress = Child("update_status_ing")) {
        progress->SetVisible(look.progress);
    }
    if (dui::Control* ok = Child("update_status_ok")) {
        ok->SetVisible(look.ok_mark);
    }
    if (dui::CheckBox* tick = TickBox()) {
        tick->SetEnabled(look.tick_enabled);
        tick->SetTextColor(look.text_color);
        tick->SetDisabledTextColor(look.disabled_text_color);
        // The selected colour matches the normal one, so ticking a row does not recolour its name.
        tick->SetSelectedTextColor(look.text_color);
    }
    Invalidate();
}

void CUpdateInfoListItemUI::SetItemName(std::string_view name) {
    if (dui::CheckBox* tick = TickBox()) {
        tick->SetText(name);
    }
}

std::string CUpdateInfoListItemUI::ItemName() const {
    const dui::CheckBox* tick = TickBox();
    return tick != nullptr ? tick->GetText() : std::string();
}

void CUpdateInfoListItemUI::SetOldRev(std::string_view text) {
    if (dui::Control* label = Child("OldRev")) {
        label->SetText(text);
    }
}

std::string CUpdateInfoListItemUI::OldRev() const {
    const dui::Control* label = Child("OldRev");
    return label != nullptr ? label->GetText() : std::string();
}

void CUpdateInfoListItemUI::SetUpdateRev(std::string_view text) {
    if (dui::Control* label = Child("updateRev")) {
        label->SetText(text);
        // An empty text hides the label, which the update tab relies on when it clears the offered
        // version after an update finishes.
        label->SetVisible(!text.empty());
    }
}

std::string CUpdateInfoListItemUI::UpdateRev() const {
    const dui::Control* label = Child("updateRev");
    return label != nullptr ? label->GetText() : std::string();
}

void CUpdateInfoListItemUI::SetProgress(int percent) {
    if (dui::Control* value = Child("update_progress_value")) {
        // No clamping is done here: 42 shows "42%", and callers keep the value within 0 to 100.
        value->SetText(std::to_string(percent) + "%");
    }
}

bool CUpdateInfoListItemUI::IsTicked() const {
    const dui::CheckBox* tick = TickBox();
    // Reports false when the row has no tick box.
    return tick != nullptr && tick->GetCheck();
}

void CUpdateInfoListItemUI::SetTicked(bool ticked) {
    if (dui::CheckBox* tick = TickBox()) {
        tick->SetCheck(ticked, false);
    }
}

bool CUpdateInfoListItemUI::IsTickEnabled() const {
    const dui::CheckBox* tick = TickBox();
    return tick != nullptr && tick->IsEnabled();
}

void CUpdateInfoListItemUI::SetTickEnabled(bool enabled) {
    if (dui::CheckBox* tick = TickBox()) {
        tick->SetEnabled(enabled);
    }
}

}  // namespace calvorn::ui

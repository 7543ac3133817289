#pragma once

// `CUpdateInfoListItemUI` ("UpdateInfoListItem"): one row of the settings window's update
// list, built from "XML\CustomControlXML\device_Update_list_item.xml". It shows an item's tick
// box with its name ("check_name_select"), the installed version ("OldRev"), the offered
// version ("updateRev", hidden while empty) and a state:
//
//   0 "LessUpdateText"    3 "DownloadWaitText"   6 "UpdateIngText" (with progress)
//   1 "NeedUpdateText"    4 "DownloadIngText"    7 "UpdateOkText"
//   2 "NeedUpdateText"      (with progress)      8 "UpdateFailText"
//                         5 "DownloadOkText" (with the OK mark)
//
// States 1, 2 and 8 leave the tick box usable; the others disable it. States 0 and 7 draw
// the name white (grey when disabled), the others blue.

#include <memory>
#include <string>
#include <string_view>

#include "dui/check_box.h"
#include "dui/list_container_element.h"

namespace calvorn::dui {
class PaintManager;
}

namespace calvorn::ui {

inline constexpr std::string_view kUpdateListItemLayout =
    "XML\\CustomControlXML\\device_Update_list_item.xml";

class CUpdateInfoListItemUI : public dui::ListContainerElement {
public:
    std::string_view GetClass() const override { return "UpdateInfoListItem"; }

    // Builds a row from its layout for `manager`'s window; null when the layout is missing.
    static std::unique_ptr<CUpdateInfoListItemUI> Create(dui::PaintManager& manager);

    int State() const { return state_; }
    // Shows `state` (0 to 8); setting the state the row already has changes nothing.
    void SetState(int state);

    // The item's name: a language key, or a name the update service gave.
    void SetItemName(std::string_view name);
    std::string ItemName() const;
    void SetOldRev(std::string_view text);
    std::string OldRev() const;
    // Shown only while not empty.
    void SetUpdateRev(std::string_view text);
    std::string UpdateRev() const;
    // Shows `percent` as "N%".
    void SetProgress(int percent);

    bool IsTicked() const;
    void SetTicked(bool ticked);
    bool IsTickEnabled() const;
    void SetTickEnabled(bool enabled);

    dui::CheckBox* TickBox() const;

private:
    dui::Control* Child(std::string_view name) const;

    int state_ = -1;
};

}  // namespace calvorn::ui

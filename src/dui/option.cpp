/*
 * Implements the selectable button. Group membership is registered with the window's PaintManager
 * under the group name and re-registered whenever the group or the manager changes, so the
 * manager's list holds the options attached to it. Selected sets the state bit, deselects the
 * other group members, repaints, notifies and, when selecting, shows the bound tab page. Activate
 * turns a click into a select in a group or a toggle without one. The paint overrides draw the
 * selected look, and an optional switch or radio indicator, before falling back to the button's
 * own drawing.
 */
#include "dui/option.h"

#include <algorithm>

#include "dui/attributes.h"
#include "dui/paint_manager.h"
#include "dui/tab_layout.h"

namespace calvorn::dui {

Option::~Option() {
    if (GetManager() != nullptr && !group_.empty()) {
        GetManager()->RemoveOptionFromGroup(group_, this);
    }
}

void Option::SetManager(PaintManager* manager, Control* parent, bool init) {
    // Unregisters only when moving to a different manager; re-attaching to the same manager relies
    // on AddOptionToGroup ignoring a member it already holds.
    if (GetManager() != nullptr && GetManager() != manager && !group_.empty()) {
        GetManager()->RemoveOptionFromGroup(group_, this);
    }
    Button::SetManager(manager, parent, init);
    if (manager != nullptr && !group_.empty()) {
        manager->AddOptionToGroup(group_, this);
    }
}

void Option::SetGroup(std::string_view group) {
    if (group_ == group) {
        return;
    }
    if (GetManager() != nullptr && !group_.empty()) {
        GetManager()->RemoveOptionFromGroup(group_, this);
    }
    // Leaving the group by setting an empty name only unregisters; an empty name is never
    // registered.
    group_ = group;
    if (GetManager() != nullptr && !group_.empty()) {
        GetManager()->AddOptionToGroup(group_, this);
    }
}

void Option::Selected(bool selected, bool notify) {
    // Returning early keeps repeated selects silent: no notification, no tab switch, no
    // deselecting of others.
    if (IsSelected() == selected) {
        return;
    }
    SetStateBits(kStateSelected, selected);
    PaintManager* manager = GetManager();
    if (manager != nullptr && selected && !group_.empty()) {
        if (const std::vector<Control*>* members = manager->GetOptionGroup(group_)) {
            // Iterates over a copy because each deselect sends a notification whose handlers could
            // change the group and with it the manager's vector.
            const std::vector<Control*> others = *members;
            for (Control* other : others) {
                if (other != this) {
                    // The cast relies on the group holding only Options; each member gets
                    // Selected(false), which never reaches this loop again.
                    static_cast<Option*>(other)->Selected(false, notify);
                }
            }
        }
    }
    Invalidate();
    if (notify) {
        // The notification carries 1 when the option became selected and 0 when it was cleared.
        SendNotify("selectchanged", selected ? 1 : 0);
    }
    // Only a selection switches tabs; clearing leaves the bound page shown.
    if (selected) {
        SwitchBoundTab();
    }
}

void Option::BindTabLayout(std::string_view tab_layout_name, int index) {
    bind_tab_name_ = tab_layout_name;
    bind_tab_index_ = index;
}

void Option::SwitchBoundTab() {
    PaintManager* manager = GetManager();
    // An empty name or a negative index, including the default -1, leaves the option unbound.
    if (manager == nullptr || bind_tab_name_.empty() || bind_tab_index_ < 0) {
        return;
    }
    // The name is looked up in the whole window; a control of that name that is not a TabLayout is
    // ignored.
    if (auto* tab = dynamic_cast<TabLayout*>(manager->FindControl(bind_tab_name_))) {
        tab->SelectItem(bind_tab_index_);
    }
}

bool Option::Activate() {
    if (!Button::Activate()) {
        return false;
    }
    // In a group a click never clears the option, so the selected member stays selected; without a
    // group it toggles, with notification.
    Selected(group_.empty() ? !IsSelected() : true);
    return true;
}

void Option::SetSelectedImage(std::string_view image) {
    selected_image_ = image;
    Invalidate();
}

void Option::SetSelectedHotImage(std::string_view image) {
    selected_hot_image_ = image;
    Invalidate();
}

void Option::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "group") {
        SetGroup(value);
    } else if (name == "selected") {
        // Selecting through the attribute sends no notification but still deselects group members
        // and switches the bound tab; since that uses group_, a "selected" parsed before "group"
        // deselects nobody.
        Selected(ParseBool(value), false);
    } else if (name == "selectedimage") {
        SetSelectedImage(value);
    } else if (name == "selectedhotimage") {
        SetSelectedHotImage(value);
    } else if (name == "selectedtextcolor") {
        if (auto c = ParseColor(value)) {
            SetSelectedTextColor(*c);
        }
    } else if (name == "selectedbkcolor") {
        if (auto c = ParseColor(value)) {
            SetSelectedBkColor(*c);
        }
    } else if (name == "indicator") {
        // Any value other than "switch" or "radio" turns the indicator off.
        indicator_ = value == "switch"  ? Indicator::kSwitch
                     : value == "radio" ? Indicator::kRadio
                                        : Indicator::kNone;
        Invalidate();
    } else if (name == "indicatorcolor") {
        if (auto c = ParseColor(value)) {
            indicator_color_ = *c;
        }
    } else if (name == "bindtablayoutname") {
        // Binding through attributes does not switch the tab now; only a later selection does.
        bind_tab_name_ = value;
    } else if (name == "bindtabindex") {
        // An index that does not parse becomes -1, leaving the option unbound.
        bind_tab_index_ = ParseInt(value, -1);
    } else {
        Button::SetAttribute(name, value);
    }
}

void Option::PaintBkColor(IRenderEngine& engine) {
    // A drawn selected colour replaces the button background entirely; otherwise the button's own
    // state colours apply.
    if (IsSelected() && IsDrawn(selected_bk_color_)) {
        engine.FillRect(rect_, selected_bk_color_);
        return;
    }
    Button::PaintBkColor(engine);
}

void Option::PaintStatusImage(IRenderEngine& engine) {
    PaintIndicator(engine);
    // With a selected image, the fore image is drawn here and the method returns, so the button's
    // status images are skipped; the indicator is drawn in both paths.
    if (IsSelected() && !selected_image_.empty()) {
        if (IsHot() && !selected_hot_image_.empty()) {
            DrawImage(engine, selected_hot_image_);
        } else {
            DrawImage(engine, selected_image_);
        }
        DrawImage(engine, GetForeImage());
        return;
    }
    Button::PaintStatusImage(engine);
}

void Option::PaintIndicator(IRenderEngine& engine) {
    constexpr Color kOffTrack = 0xFF2A303B;
    constexpr Color kOffKnob = 0xFF9AA3B2;
    constexpr Color kOnKnob = 0xFFFFFFFF;
    const int middle = (rect_.top + rect_.bottom) / 2;
    if (indicator_ == Indicator::kSwitch) {
        // A rounded track 30 × 16 with a knob at its left (off) or right (on) end.
        const int width = Scale(30);
        const int height = Scale(16);
        const Rect track{rect_.left, middle - height / 2, rect_.left + width,
                         middle - height / 2 + height};
        const int radius = height / 2;
        engine.FillRoundRect(track, radius, radius, IsSelected() ? indicator_color_ : kOffTrack);
        const int inset = Scale(3);
        const int knob = height - 2 * inset;
        // With unscaled sizes, height 16 gives radius 8, inset 3 and a knob of 10: off spans
        // left+3 to left+13, on spans right-13 to right-3.
        const int left = IsSelected() ? track.right - inset - knob : track.left + inset;
        engine.FillEllipse({left, track.top + inset, left + knob, track.top + inset + knob},
                           IsSelected() ? kOnKnob : kOffKnob);
    } else if (indicator_ == Indicator::kRadio) {
        // A ring of 14 with a dot inside when chosen.
        const int size = Scale(14);
        const Rect ring{rect_.left, middle - size / 2, rect_.left + size, middle - size / 2 + size};
        // The ring's stroke is at least one pixel; with unscaled sizes an inset of 4 leaves a dot
        // of 6 inside the 14 ring.
        engine.DrawRoundRect(ring, std::max(1, Scale(2)), size / 2, size / 2,
                             IsSelected() ? indicator_color_ : kOffKnob);
        if (IsSelected()) {
            const int inset = Scale(4);
            engine.FillEllipse(
                {ring.left + inset, ring.top + inset, ring.right - inset, ring.bottom - inset},
                indicator_color_);
        }
    }
}

Color Option::StateTextColor() const {
    // A disabled option uses the button's colour even when selected.
    if (IsEnabled() && IsSelected() && IsDrawn(selected_text_color_)) {
        return selected_text_color_;
    }
    return Button::StateTextColor();
}

}  // namespace calvorn::dui

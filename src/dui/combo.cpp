/*
 * Implements a drop-down list whose rows live in a private VerticalLayout, rows_. The combo
 * forwards row management to it, keeps the selected index in cur_sel_ and keeps each list-item
 * row's index and owner in step through Reindex. OpenDropList measures the shown rows and hands
 * rows_ to a PopupWindow placed under the combo. CloseDropList tears the pop-up down and is called
 * on selection, on a manager change and on destruction. While the list is open, highlight_ follows
 * the arrow keys separately from the selection, which changes only when a row is picked.
 */
#include "dui/combo.h"

#include <algorithm>

#include "dui/attributes.h"
#include "dui/paint_manager.h"
#include "dui/popup_window.h"
#include "dui/scroll_bar.h"
#include "dui/vertical_layout.h"

namespace calvorn::dui {

namespace {

// Rows need not be list items; a null result means a plain control, which every selection and
// highlight update skips.
IListItem* AsItem(Control* control) {
    return dynamic_cast<IListItem*>(control);
}

}  // namespace

Combo::Combo() : rows_(std::make_unique<VerticalLayout>()) {
    // Opaque white, with alpha in the top byte as Container::OpaqueLayer reads it.
    rows_->SetBkColor(0xFFFFFFFF);
    rows_->EnableScrollBar(true, false);
    // Makes the combo the layout's parent before any manager is known; the real manager arrives
    // through SetManager.
    rows_->SetManager(nullptr, this, false);
    SetTextPadding({4, 0, 4, 0});
}

// The pop-up holds a close callback bound to this combo and shows rows_, so it is closed before
// either goes away.
Combo::~Combo() {
    CloseDropList();
}

int Combo::GetCount() const {
    return rows_->GetCount();
}

Control* Combo::GetItemAt(int index) const {
    return rows_->GetItemAt(index);
}

int Combo::GetItemIndex(const Control* row) const {
    return rows_->GetItemIndex(row);
}

Control* Combo::Add(std::unique_ptr<Control> row) {
    return AddAt(std::move(row), GetCount());
}

Control* Combo::AddAt(std::unique_ptr<Control> row, int index) {
    Control* added = rows_->AddAt(std::move(row), index);
    if (added == nullptr) {
        return nullptr;
    }
    // An insert at or before the selected row shifts the selection by one: with selection 2, an
    // insert at 1 gives 3. The position is read back from the layout rather than taken from
    // `index`.
    if (cur_sel_ >= 0 && GetItemIndex(added) <= cur_sel_) {
        ++cur_sel_;
    }
    // Every row after the insert point has moved, so all rows are renumbered.
    Reindex();
    return added;
}

bool Combo::Remove(Control* row) {
    const int index = GetItemIndex(row);
    if (index < 0) {
        return false;
    }
    // The owner link is cleared before removal because the row itself may outlive this call.
    if (IListItem* item = AsItem(row)) {
        item->SetOwner(nullptr);
    }
    rows_->Remove(row);
    // Removing the selected row leaves nothing selected. Removing a row above it shifts the
    // selection: removing row 1 with selection 3 gives 2.
    if (index == cur_sel_) {
        cur_sel_ = -1;
    } else if (index < cur_sel_) {
        --cur_sel_;
    }
    Reindex();
    Invalidate();
    return true;
}

bool Combo::RemoveAt(int index) {
    return Remove(GetItemAt(index));
}

void Combo::RemoveAll() {
    rows_->RemoveAll();
    cur_sel_ = -1;
    Invalidate();
}

// Stamps every list-item row with its position and this owner; it runs after each add and remove,
// over all rows.
void Combo::Reindex() {
    for (int i = 0; i < GetCount(); ++i) {
        if (IListItem* item = AsItem(GetItemAt(i))) {
            item->SetIndex(i);
            item->SetOwner(this);
        }
    }
}

// The unnamed take-focus flag is ignored. -1 is accepted and clears the selection.
bool Combo::SelectItem(int index, bool, bool notify) {
    if (index < -1 || index >= GetCount()) {
        return false;
    }
    // Picking the current row again only closes the pop-up; no "itemselect" is sent.
    if (index == cur_sel_) {
        CloseDropList();
        return true;
    }
    const int old = cur_sel_;
    // With no previous selection old is -1, which yields no row, so nothing is deselected.
    if (IListItem* previous = AsItem(GetItemAt(old))) {
        previous->Select(false, false);
    }
    cur_sel_ = index;
    if (IListItem* item = AsItem(GetItemAt(index))) {
        item->Select(true, false);
    }
    Invalidate();
    CloseDropList();
    if (notify) {
        // Sent after the pop-up has closed; changing from 3 to 5 sends wParam 5 and lParam 3.
        SendNotify("itemselect", static_cast<platform::WParam>(index), old);
    }
    return true;
}

// Only single selection exists, so this is a plain SelectItem.
bool Combo::SelectMultiItem(int index, bool notify) {
    return SelectItem(index, false, notify);
}

bool Combo::UnSelectItem(int index) {
    // Only the current row can be unselected, and no notification is sent.
    if (index != cur_sel_ || index < 0) {
        return false;
    }
    if (IListItem* item = AsItem(GetItemAt(index))) {
        item->Select(false, false);
    }
    cur_sel_ = -1;
    Invalidate();
    return true;
}

std::string Combo::GetText() const {
    const Control* row = GetItemAt(cur_sel_);
    return row != nullptr ? row->GetText() : std::string();
}

bool Combo::IsDropped() const {
    return drop_ != nullptr && drop_->IsOpen();
}

bool Combo::OpenDropList() {
    PaintManager* manager = GetManager();
    // Refused when already open, without a host window, when disabled, or when no row is both
    // shown and enabled (NextShownRow from -1 finds the first such row).
    if (IsDropped() || manager == nullptr || manager->GetHost() == nullptr || !IsEnabled() ||
        NextShownRow(-1, 1) < 0) {
        return false;  // no list to show: an empty one would be a sliver nobody can use
    }
    // Width is the scaled dropboxsize width when set, else the combo's own width. Height starts at
    // the rows' scaled vertical inset.
    const int width = drop_box_size_.cx > 0 ? Scale(drop_box_size_.cx) : rect_.Width();
    int height = Scale(rows_->GetInset().top + rows_->GetInset().bottom);
    int visible = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const Control* row = GetItemAt(i);
        if (!row->GetVisibleFlag()) {
            continue;
        }
        // Only the first visible row with a fixed height sets the scroll step.
        if (visible == 0 && row->GetFixedHeight() > 0 && rows_->GetVerticalScrollBar()) {
            // One wheel notch scrolls the list by one row.
            rows_->GetVerticalScrollBar()->SetLineSize(row->GetFixedHeight());
        }
        const Rect padding = Scale(row->GetPadding());
        height += row->EstimateSize({width, 0}).cy + padding.top + padding.bottom;
        ++visible;
    }
    // n visible rows have n-1 gaps between them.
    if (visible > 1) {
        height += Scale(rows_->GetChildPadding()) * (visible - 1);
    }
    if (drop_box_size_.cy > 0) {
        // At scale 1, ten 20-pixel rows with no inset or padding measure 200 and are capped to 150
        // by the default dropboxsize; three such rows stay at 60.
        height = std::min(height, Scale(drop_box_size_.cy));
    }
    // The pop-up's top-left is the combo's bottom-left, converted to screen coordinates.
    const Point origin = manager->GetHost()->ClientToScreen({rect_.left, rect_.bottom});
    const Rect screen{origin.x, origin.y, origin.x + width, origin.y + std::max(height, 1)};
    // The close callback routes a close started by the pop-up through CloseDropList, so drop_ and
    // the pushed state are cleared either way.
    drop_ = std::make_unique<PopupWindow>(*manager, *rows_, screen, [this] { CloseDropList(); });
    // A pop-up that failed to open is dropped at once, so IsDropped stays false.
    if (!drop_->IsOpen()) {
        drop_.reset();
        return false;
    }
    Invalidate();
    SendNotify("dropdown");
    if (cur_sel_ >= 0) {
        // Row positions come from the pop-up's layout, so it is updated before scrolling the
        // selected row into view.
        drop_->Manager().UpdateLayout();
        rows_->EnsureVisible(GetItemAt(cur_sel_));
    }
    // The highlight starts unset, so the first arrow key moves from the selected row.
    highlight_ = -1;
    return true;
}

int Combo::NextShownRow(int from, int step) const {
    // Starts one step past `from` and skips hidden and disabled rows; from -1 with step 1 finds
    // the first choosable row.
    for (int i = from + step; i >= 0 && i < GetCount(); i += step) {
        const Control* row = GetItemAt(i);
        if (row->GetVisibleFlag() && row->IsEnabled()) {
            return i;
        }
    }
    return -1;
}

void Combo::MoveHighlight(int step) {
    // Starts from the highlight, else the selection. With neither set (-1), step 1 gives the first
    // choosable row and step -1 gives none.
    const int from = highlight_ >= 0 ? highlight_ : cur_sel_;
    const int next = NextShownRow(from, step);
    // At either end of the list the highlight stays where it is.
    if (next < 0) {
        return;
    }
    if (Control* old = GetItemAt(highlight_)) {
        if (IListItem* item = AsItem(old)) {
            item->SetHighlighted(false);
        }
    }
    highlight_ = next;
    if (IListItem* item = AsItem(GetItemAt(next))) {
        item->SetHighlighted(true);
    }
    rows_->EnsureVisible(GetItemAt(next));
}

void Combo::CloseDropList() {
    if (!drop_) {
        return;
    }
    // drop_ is emptied before Close, so a nested CloseDropList from the pop-up's close callback
    // returns at once.
    std::unique_ptr<PopupWindow> drop = std::move(drop_);
    if (IListItem* item = AsItem(GetItemAt(highlight_))) {
        item->SetHighlighted(false);
    }
    highlight_ = -1;
    drop->Close();
    // Clears the pushed and captured bits that a press set while opening the list.
    SetStateBits(kStatePushed | kStateCaptured, false);
    Invalidate();
}

Control* Combo::FindByName(std::string_view name) {
    if (GetName() == name) {
        return this;
    }
    // Rows are searched in rows_; the layout itself is never matched by name.
    return rows_->FindSubControl(name);
}

void Combo::Visit(const std::function<void(Control&)>& visit) {
    visit(*this);
    // Only the rows are visited, not rows_ itself.
    for (int i = 0; i < GetCount(); ++i) {
        GetItemAt(i)->Visit(visit);
    }
}

void Combo::SetManager(PaintManager* manager, Control* parent, bool init) {
    if (manager != GetManager()) {
        // The pop-up was built on the old manager, so it is closed before the combo moves to a new
        // one; rows_ then follows with the combo as parent.
        CloseDropList();
    }
    Label::SetManager(manager, parent, init);
    rows_->SetManager(manager, this, init);
}

bool Combo::Activate() {
    // Toggles the list; returns false only when the base refuses activation.
    if (!Control::Activate()) {
        return false;
    }
    if (IsDropped()) {
        CloseDropList();
    } else {
        OpenDropList();
    }
    return true;
}

void Combo::DoEvent(UiEvent& event) {
    switch (event.type) {
        case EventType::kButtonDown:
        case EventType::kDoubleClick:  // a quick second press opens the list again
            if (IsEnabled() && rect_.Contains(event.point)) {
                Activate();
                // Pushed and captured stay set only if this press left the list open; a press that
                // closed it clears them.
                SetStateBits(kStatePushed | kStateCaptured, IsDropped());
                Invalidate();
            }
            return;
        case EventType::kButtonUp:
            // Only capture ends on release; pushed stays while the list is open, so the pushed
            // image keeps showing.
            SetStateBits(kStateCaptured, false);
            return;
        case EventType::kMouseMove:
            return;
        case EventType::kMouseEnter:
            if (IsEnabled()) {
                SetStateBits(kStateHot, true);
                Invalidate();
            }
            return;
        case EventType::kMouseLeave:
            SetStateBits(kStateHot, false);
            Invalidate();
            return;
        case EventType::kKeyDown:
            if (!IsEnabled()) {
                return;
            }
            if (IsDropped()) {
                // Keys in the open list move its highlight; Enter or Space picks it.
                if (event.key == kKeyUp || event.key == kKeyDown) {
                    MoveHighlight(event.key == kKeyUp ? -1 : 1);
                } else if (event.key == kKeyReturn || event.key == kKeySpace) {
                    // With no highlighted row, Enter or Space closes the list and keeps the
                    // selection.
                    if (highlight_ >= 0) {
                        SelectItem(highlight_);
                    } else {
                        CloseDropList();
                    }
                } else if (event.key == kKeyEscape) {
                    CloseDropList();
                }
                return;
            }
            // Closed, Up and Down step to the neighbouring row the list would show.
            if (event.key == kKeyUp || event.key == kKeyDown) {
                // With nothing selected (-1), Down picks the first choosable row and Up does
                // nothing.
                const int next = NextShownRow(cur_sel_, event.key == kKeyUp ? -1 : 1);
                if (next >= 0) {
                    SelectItem(next);
                }
            } else if (event.key == kKeyReturn || event.key == kKeySpace) {
                Activate();
            }
            return;
        case EventType::kScrollWheel:
            // A closed combo leaves the wheel to what holds it: scrolling a panel past a
            // combo must not change the combo (and write a device setting per notch).
            Label::DoEvent(event);
            return;
        default:
            Label::DoEvent(event);
    }
}

void Combo::SetAttribute(std::string_view name, std::string_view value) {
    // List-info attributes are tried first, then the combo's own images and drop size, then
    // Label's.
    if (info_.SetAttribute(name, value)) {
        Invalidate();
    } else if (name == "normalimage") {
        normal_image_ = value;
    } else if (name == "hotimage") {
        hot_image_ = value;
    } else if (name == "pushedimage") {
        pushed_image_ = value;
    } else if (name == "disabledimage") {
        disabled_image_ = value;
    } else if (name == "dropboxsize") {
        // A width of 0, as in the default, means the combo's own width.
        drop_box_size_ = ParseSize(value);
    } else if (name == "dropbox") {
        // The drop list's look: row attributes ("itemtextcolor", ...) style the rows, the
        // others the list itself (background, border, inset, scroll bar).
        for (const auto& [key, attribute] : ParseAttributeList(value)) {
            if (info_.SetAttribute(key, attribute)) {
                Invalidate();
            } else {
                rows_->SetAttribute(key, attribute);
            }
        }
    } else {
        Label::SetAttribute(name, value);
    }
}

void Combo::PaintStatusImage(IRenderEngine& engine) {
    // Each state falls back to the normal image when its own image is empty; a disabled combo
    // never shows the pushed or hot image, and pushed wins over hot.
    const std::string* image = &normal_image_;
    if (!IsEnabled()) {
        if (!disabled_image_.empty()) {
            image = &disabled_image_;
        }
    } else if (IsPushed() && !pushed_image_.empty()) {
        image = &pushed_image_;
    } else if (IsHot() && !hot_image_.empty()) {
        image = &hot_image_;
    }
    DrawImage(engine, *image);
}

void Combo::PaintText(IRenderEngine& engine) {
    // The text is always the selected row's text, in the disabled colour when the combo is
    // disabled.
    DrawTextIn(engine, GetText(), IsEnabled() ? GetTextColor() : GetDisabledTextColor());
}

}  // namespace calvorn::dui

/*
 * Keeps a vertical list's rows and its selection index in step. Inserting or removing a child
 * shifts cur_sel_ and renumbers the rows from that point, so each row's index is its child
 * position and its owner is this list. Arrow, Home and End keys move the selection through
 * SelectItem.
 */
#include "dui/list.h"

#include <algorithm>

namespace calvorn::dui {

namespace {

// Null for children that are not rows; the loops here skip them.
IListItem* AsItem(Control* control) {
    return dynamic_cast<IListItem*>(control);
}

}  // namespace

List::List() {
    EnableScrollBar(true, false);
}

void List::Reindex(int from) {
    for (int i = std::max(from, 0); i < GetCount(); ++i) {
        if (IListItem* item = AsItem(GetItemAt(i))) {
            item->SetIndex(i);
            item->SetOwner(this);
        }
    }
}

Control* List::AddAt(std::unique_ptr<Control> child, int index) {
    Control* added = VerticalLayout::AddAt(std::move(child), index);
    if (added == nullptr) {
        return nullptr;
    }
    const int at = GetItemIndex(added);
    // A row inserted at or before the selection pushes it down: with row 2 selected, inserting at
    // 1 makes it row 3.
    if (cur_sel_ >= 0 && at <= cur_sel_) {
        ++cur_sel_;
    }
    // Rows before the new one keep their index.
    Reindex(at);
    return added;
}

bool List::Remove(Control* child) {
    const int index = GetItemIndex(child);
    if (index < 0) {
        return false;
    }
    if (IListItem* item = AsItem(child)) {
        // The row stops naming this list as owner before the layout removes it.
        item->SetOwner(nullptr);
    }
    VerticalLayout::Remove(child);
    // Removing the selected row clears the selection; removing an earlier row moves it up, so with
    // row 3 selected, removing row 1 leaves row 2.
    if (index == cur_sel_) {
        cur_sel_ = -1;
    } else if (index < cur_sel_) {
        --cur_sel_;
    }
    Reindex(index);
    return true;
}

bool List::SelectItem(int index, bool take_focus, bool notify) {
    if (index < -1 || index >= GetCount()) {
        return false;
    }
    // Every other selected row is deselected first, even when `index` is already current, so a
    // multi-selection collapses to this one row; -1 deselects all.
    for (int i = 0; i < GetCount(); ++i) {
        IListItem* item = AsItem(GetItemAt(i));
        if (item != nullptr && i != index && item->IsSelected()) {
            item->Select(false, false);
        }
    }
    if (index == cur_sel_) {
        return true;
    }
    const int old = cur_sel_;
    cur_sel_ = index;
    if (index >= 0) {
        Control* control = GetItemAt(index);
        if (IListItem* item = AsItem(control)) {
            item->Select(true, false);
        }
        EnsureVisible(index);
        if (take_focus) {
            control->SetFocus();
        }
    }
    if (notify) {
        SendNotify("itemselect", static_cast<platform::WParam>(index), old);
    }
    return true;
}

bool List::SelectMultiItem(int index, bool notify) {
    // Without "multiselect" this is a plain single selection that leaves focus alone.
    if (!info_.multi_select) {
        return SelectItem(index, false, notify);
    }
    IListItem* item = AsItem(GetItemAt(index));
    if (item == nullptr) {
        return false;
    }
    // Adds the row without clearing the others; the current selection becomes this row.
    item->SelectMulti(true);
    const int old = cur_sel_;
    cur_sel_ = index;
    if (notify) {
        SendNotify("itemselect", static_cast<platform::WParam>(index), old);
    }
    return true;
}

bool List::UnSelectItem(int index) {
    IListItem* item = AsItem(GetItemAt(index));
    if (item == nullptr || !item->IsSelected()) {
        return false;
    }
    item->SelectMulti(false);
    if (cur_sel_ == index) {
        // Dropping the current row makes the lowest still-selected row current, or -1: with 1, 4
        // and 6 selected and 4 current, unselecting 4 makes 1 current.
        const std::vector<int> selected = GetSelectedItems();
        cur_sel_ = selected.empty() ? -1 : selected.front();
    }
    return true;
}

std::vector<int> List::GetSelectedItems() const {
    std::vector<int> selected;
    for (int i = 0; i < GetCount(); ++i) {
        const IListItem* item = AsItem(GetItemAt(i));
        if (item != nullptr && item->IsSelected()) {
            selected.push_back(i);
        }
    }
    return selected;
}

void List::EnsureVisible(int index) {
    if (Control* control = GetItemAt(index)) {
        Container::EnsureVisible(control);
    }
}

void List::DoEvent(UiEvent& event) {
    if (event.type == EventType::kKeyDown && IsEnabled()) {
        // Up stops at row 0 and keeps -1; Down goes from -1 to row 0 and stops at the last row;
        // Home and End give -1 on an empty list.
        int target = cur_sel_;
        switch (event.key) {
            case kKeyUp:
                target = cur_sel_ > 0 ? cur_sel_ - 1 : cur_sel_;
                break;
            case kKeyDown:
                target = cur_sel_ + 1 < GetCount() ? cur_sel_ + 1 : cur_sel_;
                break;
            case kKeyHome:
                target = GetCount() > 0 ? 0 : -1;
                break;
            case kKeyEnd:
                target = GetCount() - 1;
                break;
            default:
                VerticalLayout::DoEvent(event);
                return;
        }
        if (target != cur_sel_) {
            SelectItem(target, true, true);
        }
        return;
    }
    VerticalLayout::DoEvent(event);
}

void List::SetAttribute(std::string_view name, std::string_view value) {
    if (info_.SetAttribute(name, value)) {
        Invalidate();
        return;
    }
    VerticalLayout::SetAttribute(name, value);
}

}  // namespace calvorn::dui

/*
 * Supplies, as a mixin over a control base, the row state a list keeps (index, owner pointer,
 * selected flag) and routes the row's events. DoEvent first offers each event to
 * HandleListItemEvent, then handles hover for the hot state, then falls back to the base.
 * Select(true) asks the owner to make this row its only selection, while SelectMulti changes only
 * the local flag and leaves the owner's bookkeeping to the caller. PaintBkColor draws the row
 * background from the owner's ListInfo before the base's own background.
 */
#pragma once

#include "dui/control.h"
#include "dui/list_item.h"

namespace calvorn::dui {

// The row state and behaviour shared by ListElement (a row without children, Base = Control)
// and ListContainerElement (a row of controls, Base = HorizontalLayout): index, owner and
// selection, "itemactivate", the list-row events and hot state, and the row background.
template <class Base>
class ListItemBase : public Base, public IListItem {
public:
    int GetIndex() const override { return index_; }
    void SetIndex(int index) override { index_ = index; }
    IListOwner* GetOwner() const override { return owner_; }
    void SetOwner(IListOwner* owner) override { owner_ = owner; }
    bool IsSelected() const override { return selected_; }

    // Returns true even when nothing changed. Only selecting reaches the owner, so clearing a row
    // leaves the owner's current selection alone. selected_ is set before the owner call, so a
    // Select(true) that reaches this row again stops at the equality check.
    bool Select(bool select, bool notify = true) override {
        if (select == selected_) {
            return true;
        }
        selected_ = select;
        if (select && owner_ != nullptr) {
            owner_->SelectItem(index_, false, notify);
        }
        this->Invalidate();
        return true;
    }

    bool SelectMulti(bool select) override {
        selected_ = select;
        this->Invalidate();
        return true;
    }

    void SetHighlighted(bool on) override {
        this->SetStateBits(kStateHot, on);
        this->Invalidate();
    }

    // "itemactivate".
    bool Activate() override {
        // Calls Control::Activate directly rather than Base::Activate, and sends "itemactivate"
        // only when that succeeds.
        if (!Control::Activate()) {
            return false;
        }
        this->SendNotify("itemactivate");
        return true;
    }

    void DoEvent(UiEvent& event) override {
        if (HandleListItemEvent(*this, *this, event)) {
            return;
        }
        if (event.type == EventType::kMouseEnter) {
            // A disabled row never turns hot when the mouse enters, but leaving always clears the
            // hot bit.
            if (this->IsEnabled()) {
                this->SetStateBits(kStateHot, true);
                this->Invalidate();
            }
            return;
        }
        if (event.type == EventType::kMouseLeave) {
            this->SetStateBits(kStateHot, false);
            this->Invalidate();
            return;
        }
        Base::DoEvent(event);
    }

    void PaintBkColor(IRenderEngine& engine) override {
        PaintListItemBackground(*this, *this, engine);
        Base::PaintBkColor(engine);
    }

private:
    int index_ = -1;
    IListOwner* owner_ = nullptr;
    bool selected_ = false;
};

}  // namespace calvorn::dui

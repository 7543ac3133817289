/*
 * Holds owned child controls in items_ and gives them shared container behaviour: insertion,
 * removal with deferred deletion, name lookup, hit testing, visibility propagation, optional
 * scroll bars and a basic layout in the inner rect. SetPos lays out the children, sizes the scroll
 * bars, and lays out again when a bar's visibility or position changed. PaintContent skips
 * everything beneath the last child that hides the dirty area. A layered container paints through
 * pictures the engine keeps, keyed by a look generation, with live parts and live texts drawn
 * separately; PaintLiveOnly lets a small change repaint only those, descending through the child
 * that covers it.
 */
#include "dui/container.h"

#include <algorithm>
#include <optional>

#include "dui/attributes.h"
#include "dui/paint_manager.h"
#include "dui/scroll_bar.h"
#include "dui/ui_context.h"

namespace calvorn::dui {

Container::Container() = default;

Container::~Container() = default;

Control* Container::GetItemAt(int index) const {
    // Out-of-range indices, -1 included, yield null rather than failing.
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return items_[static_cast<std::size_t>(index)].get();
}

int Container::GetItemIndex(const Control* child) const {
    // Linear search by pointer; -1 for null or for any control that is not a direct child.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == child) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

Control* Container::Add(std::unique_ptr<Control> child) {
    return AddAt(std::move(child), GetCount());
}

Control* Container::AddAt(std::unique_ptr<Control> child, int index) {
    // A null child is refused and null returned.
    if (!child) {
        return nullptr;
    }
    // The index is clamped, so AddAt(x, 99) on three children appends at 3, and a negative index
    // inserts first.
    index = std::clamp(index, 0, GetCount());
    Control* raw = child.get();
    items_.insert(items_.begin() + index, std::move(child));
    // A new child takes this container's effective visibility, so one added to a hidden container
    // starts hidden.
    raw->SetInternVisible(IsVisible());
    raw->SetManager(GetManager(), this, true);
    NeedUpdate();
    return raw;
}

bool Container::Remove(Control* child) {
    std::unique_ptr<Control> removed = Detach(child);
    if (!removed) {
        return false;
    }
    // With a manager, deletion is deferred through its context instead of done here; with none,
    // the child is destroyed when `removed` goes out of scope.
    if (PaintManager* manager = GetManager()) {
        manager->Context().DeferDelete(std::move(removed));
    }
    return true;
}

bool Container::RemoveAt(int index) {
    return Remove(GetItemAt(index));
}

void Container::RemoveAll() {
    // Removing from the back erases the last element each time, so nothing shifts.
    while (!items_.empty()) {
        Remove(items_.back().get());
    }
}

std::unique_ptr<Control> Container::Detach(Control* child) {
    const int index = GetItemIndex(child);
    if (index < 0) {
        return nullptr;
    }
    // Invalidated before erasing, while the child still has its position and manager, so its old
    // area gets repainted.
    child->Invalidate();
    std::unique_ptr<Control> removed = std::move(items_[static_cast<std::size_t>(index)]);
    items_.erase(items_.begin() + index);
    // The caller receives the child with no manager and no parent attached.
    removed->SetManager(nullptr, nullptr, false);
    NeedUpdate();
    return removed;
}

Control* Container::FindSubControl(std::string_view name) {
    for (const auto& item : items_) {
        if (Control* found = item->FindByName(name)) {
            return found;
        }
    }
    return nullptr;
}

Control* Container::FindByName(std::string_view name) {
    if (GetName() == name) {
        return this;
    }
    return FindSubControl(name);
}

Control* Container::HitTest(Point point) {
    if (!IsVisible() || !rect_.Contains(point)) {
        return nullptr;
    }
    // Scroll bars are tested first because PaintContent paints them over the children.
    for (ScrollBar* bar : {vscroll_.get(), hscroll_.get()}) {
        if (bar != nullptr) {
            if (Control* hit = bar->HitTest(point)) {
                return hit;
            }
        }
    }
    // With mouse_child_ off, children are never hit, and the container answers for its whole rect.
    if (mouse_child_) {
        const Rect inner = InnerRect();
        // Children are tried last-added first, the reverse of paint order, so the topmost wins. A
        // flow child counts only inside the inner rect; a float may be hit anywhere in the
        // container.
        for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
            Control& child = **it;
            if (!child.IsFloat() && !inner.Contains(point)) {
                continue;
            }
            if (Control* hit = child.HitTest(point)) {
                return hit;
            }
        }
    }
    return IsMouseEnabled() ? this : nullptr;
}

void Container::Visit(const std::function<void(Control&)>& visit) {
    // Pre-order walk: this container first, then each child's subtree.
    visit(*this);
    for (const auto& item : items_) {
        item->Visit(visit);
    }
}

void Container::SetManager(PaintManager* manager, Control* parent, bool init) {
    Control::SetManager(manager, parent, init);
    // Scroll bars move to the new manager along with the children.
    for (ScrollBar* bar : {vscroll_.get(), hscroll_.get()}) {
        if (bar != nullptr) {
            bar->SetManager(manager, this, init);
        }
    }
    for (const auto& item : items_) {
        item->SetManager(manager, this, init);
    }
}

void Container::SetVisible(bool visible) {
    Control::SetVisible(visible);
    for (const auto& item : items_) {
        // Children get the resulting IsVisible() rather than the argument, so a child of a
        // container that is still hidden through its parent stays hidden.
        item->SetInternVisible(IsVisible());
    }
}

void Container::SetInternVisible(bool visible) {
    Control::SetInternVisible(visible);
    for (const auto& item : items_) {
        item->SetInternVisible(IsVisible());
    }
}

void Container::SetInset(const Rect& inset) {
    inset_ = inset;
    NeedUpdate();
}

void Container::SetChildPadding(int padding) {
    child_padding_ = padding;
    NeedUpdate();
}

void Container::EnableScrollBar(bool vertical, bool horizontal) {
    // Creates a wanted bar, with this container as owner and parent; drops an unwanted one and
    // defers its deletion as Remove does. A bar already in the wanted state is left untouched.
    auto apply = [this](std::unique_ptr<ScrollBar>& bar, bool wanted, bool is_horizontal) {
        if (wanted && !bar) {
            bar = std::make_unique<ScrollBar>();
            bar->SetHorizontal(is_horizontal);
            bar->SetOwner(this);
            bar->SetManager(GetManager(), this, true);
        } else if (!wanted && bar) {
            std::unique_ptr<ScrollBar> old = std::move(bar);
            old->SetManager(nullptr, nullptr, false);
            if (PaintManager* manager = GetManager()) {
                manager->Context().DeferDelete(std::move(old));
            }
        }
    };
    apply(vscroll_, vertical, false);
    apply(hscroll_, horizontal, true);
    NeedUpdate();
}

Size Container::GetScrollPos() const {
    // A missing bar reads as position and range 0 on its axis.
    return {hscroll_ ? hscroll_->GetScrollPos() : 0, vscroll_ ? vscroll_->GetScrollPos() : 0};
}

Size Container::GetScrollRange() const {
    return {hscroll_ ? hscroll_->GetScrollRange() : 0, vscroll_ ? vscroll_->GetScrollRange() : 0};
}

void Container::SetScrollPos(Size pos) {
    const Size old = GetScrollPos();
    if (vscroll_) {
        vscroll_->SetScrollPos(pos.cy);
    }
    if (hscroll_) {
        hscroll_->SetScrollPos(pos.cx);
    }
    // Re-lays out for the new offset only when a position actually changed, so a request equal to
    // the current one costs nothing.
    if (GetScrollPos() != old) {
        SetPos(rect_);
        Invalidate();
    }
}

void Container::LineUp() {
    if (vscroll_) {
        // Line size is unscaled, so Scale converts it; Combo sets it to a row's fixed height, so
        // one notch moves one row.
        SetScrollPos({GetScrollPos().cx, GetScrollPos().cy - Scale(vscroll_->GetLineSize())});
    }
}

void Container::LineDown() {
    if (vscroll_) {
        SetScrollPos({GetScrollPos().cx, GetScrollPos().cy + Scale(vscroll_->GetLineSize())});
    }
}

// Non-children, and containers with no vertical bar, are ignored.
void Container::EnsureVisible(const Control* child) {
    if (GetItemIndex(child) < 0 || !vscroll_) {
        return;
    }
    // Pending layout runs first, so the child's position is current.
    if (GetManager() != nullptr && GetManager()->IsUpdateNeeded()) {
        GetManager()->UpdateLayout();
    }
    const Rect inner = InnerRect();
    const Rect& pos = child->GetPos();
    // Scrolls as little as needed. A child above the view aligns its top. One below aligns its
    // bottom, but never scrolls past its top. With inner 0–100, a child at 90–130 gives min(30,
    // 90) = 30, and a child at 50–250 gives min(150, 50) = 50, showing its top.
    int offset = 0;
    if (pos.top < inner.top) {
        offset = pos.top - inner.top;
    } else if (pos.bottom > inner.bottom) {
        offset = std::min(pos.bottom - inner.bottom, pos.top - inner.top);
    }
    if (offset != 0) {
        SetScrollPos({GetScrollPos().cx, GetScrollPos().cy + offset});
    }
}

Rect Container::InnerRect() const {
    // The rect minus the scaled inset, minus the thickness of each visible bar.
    Rect inner = rect_.Deflate(Scale(inset_));
    if (vscroll_ && vscroll_->IsVisible()) {
        inner.right -= Scale(vscroll_->GetThickness());
    }
    if (hscroll_ && hscroll_->IsVisible()) {
        inner.bottom -= Scale(hscroll_->GetThickness());
    }
    return inner;
}

void Container::SetFloatPos(Control& child) {
    // A float position is scaled and taken relative to the container's top-left corner.
    const Rect pos = Scale(child.GetFloatPos());
    child.SetPos(pos.Offset(rect_.left, rect_.top));
}

void Container::ProcessScrollBar(const Rect& rect, int content_width, int content_height) {
    // Bars are placed inside the inset rect along its right and bottom edges, not inside
    // InnerRect.
    const Rect inner = rect.Deflate(Scale(inset_));
    if (vscroll_) {
        // Range is the content extent beyond the inner rect: content height 300 in an inner height
        // of 200 gives 100, and the bar shows only when the range is above 0.
        const int range = std::max(0, content_height - InnerRect().Height());
        vscroll_->SetScrollRange(range);
        vscroll_->SetVisible(range > 0);
        const int thickness = Scale(vscroll_->GetThickness());
        vscroll_->SetPos({inner.right - thickness, inner.top, inner.right, inner.bottom});
    }
    if (hscroll_) {
        // InnerRect is read after the vertical bar's visibility was set, so the horizontal range
        // already allows for it.
        const int range = std::max(0, content_width - InnerRect().Width());
        hscroll_->SetScrollRange(range);
        hscroll_->SetVisible(range > 0);
        const int thickness = Scale(hscroll_->GetThickness());
        hscroll_->SetPos({inner.left, inner.bottom - thickness, inner.right, inner.bottom});
    }
}

Size Container::LayoutChildren(const Rect& inner) {
    // Each flow child gets the inner rect minus its padding. The area shrinks to any positive
    // estimated size and stays anchored at the top-left, so flow children overlap.
    ForEachFlowChild([&](Control& child) {
        const Rect padding = Scale(child.GetPadding());
        Rect area = inner.Deflate(padding);
        const Size wanted = child.EstimateSize({area.Width(), area.Height()});
        if (wanted.cx > 0) {
            area.right = area.left + wanted.cx;
        }
        if (wanted.cy > 0) {
            area.bottom = area.top + wanted.cy;
        }
        child.SetPos(area);
    });
    // The inner size is reported as the content extent.
    return {inner.Width(), inner.Height()};
}

void Container::SetPos(const Rect& rect) {
    Control::SetPos(rect);
    Size content = LayoutChildren(InnerRect());
    // Without bars a single layout pass is enough.
    if (!vscroll_ && !hscroll_) {
        return;
    }
    const bool v_before = vscroll_ && vscroll_->IsVisible();
    const bool h_before = hscroll_ && hscroll_->IsVisible();
    const Size pos_before = GetScrollPos();
    ProcessScrollBar(rect, content.cx, content.cy);
    const bool v_after = vscroll_ && vscroll_->IsVisible();
    const bool h_after = hscroll_ && hscroll_->IsVisible();
    if (v_before != v_after || h_before != h_after || pos_before != GetScrollPos()) {
        // The scroll bars' space or the clamped position changed: lay out again with them.
        content = LayoutChildren(InnerRect());
        ProcessScrollBar(rect, content.cx, content.cy);
    }
}

void Container::DoEvent(UiEvent& event) {
    // The wheel scrolls only when there is a range to scroll; otherwise it goes to Control's
    // handling. A positive delta scrolls up.
    if (event.type == EventType::kScrollWheel && vscroll_ && vscroll_->GetScrollRange() > 0) {
        if (event.wheel_delta > 0) {
            LineUp();
        } else {
            LineDown();
        }
        return;
    }
    Control::DoEvent(event);
}

void Container::SetLayered(bool on) {
    layered_ = on;
    Invalidate();
}

void Container::DoPaint(IRenderEngine& engine, const Rect& dirty) {
    if (!IsVisible() || !rect_.Intersects(dirty)) {
        return;
    }
    // A disabled container is faded shape by shape, as painted directly; its kept picture,
    // faded as a whole over the live parts, would not look the same.
    if (!layered_ || !engine.KeepsLayers() || engine.PaintingLayer() || !IsEnabled()) {
        PaintContent(engine, dirty);
        return;
    }
    const PaintManager* manager = GetManager();
    // The larger of the container's and the manager's look generation is passed, so a bump of
    // either gives a different key.
    const std::uint64_t generation =
        std::max(GetLookGeneration(), manager != nullptr ? manager->LookGeneration() : 0);
    // The engine is called in this order: the kept picture beneath (opaque layers only), the live
    // parts, their live texts, then the kept picture.
    if (OpaqueLayer()) {
        engine.DrawLayerUnder(this, generation, rect_,
                              [this](IRenderEngine& layer) { PaintContent(layer, rect_); });
    }
    PaintLive(engine);
    engine.DrawLiveTexts(this, generation, rect_, [this](IRenderEngine& texts, Color color) {
        PaintLiveText(texts, color);
    });
    engine.DrawLayer(this, generation, rect_,
                     [this](IRenderEngine& layer) { PaintContent(layer, rect_); });
}

void Container::PaintLive(IRenderEngine& engine) {
    if (!IsVisible()) {
        return;
    }
    // The same children and clips as PaintContent, so a live part shows exactly where its
    // control would be painted.
    engine.PushClip(rect_);
    ForEachPaintedChild(engine, [&engine](Control& child) { child.PaintLive(engine); });
    engine.PopClip();
}

void Container::PaintLiveText(IRenderEngine& engine, Color color) {
    if (!IsVisible()) {
        return;
    }
    engine.PushClip(rect_);
    ForEachPaintedChild(engine,
                        [&engine, color](Control& child) { child.PaintLiveText(engine, color); });
    engine.PopClip();
}

bool Container::PaintLiveOnly(IRenderEngine& engine, const Rect& dirty) {
    // False means nothing was painted here, and the dirty area needs a normal paint.
    if (!IsVisible() || !rect_.Contains(dirty)) {
        return false;
    }
    if (layered_) {
        // Only an opaque layer hides whatever the last paint left beneath its live parts.
        if (!OpaqueLayer() || !engine.KeepsLayers() || engine.PaintingLayer() || !IsEnabled()) {
            return false;
        }
        const PaintManager* manager = GetManager();
        const std::uint64_t generation =
            std::max(GetLookGeneration(), manager != nullptr ? manager->LookGeneration() : 0);
        // The opaque layered case hands the repaint to the engine, with the kept picture beneath
        // the live parts and texts.
        return engine.DrawLiveParts(
            this, generation, rect_, dirty, [this](IRenderEngine& live) { PaintLive(live); },
            [this](IRenderEngine& texts, Color color) { PaintLiveText(texts, color); });
    }
    // The child painted last over `dirty` goes on, if it holds all of it, is shown whole and
    // nothing is painted over any of it after it (a later child, a float, a scroll bar):
    // whatever is painted before it lies beneath it. The live parts repainted may lie anywhere
    // in it.
    Control* last = nullptr;
    bool after = false;
    // Flow children are walked before floats, as they paint. `last` moves to each later child
    // meeting `dirty`. `after` is set when a later child overlaps `last`, and cleared whenever
    // `last` moves.
    for (bool floats : {false, true}) {
        for (const auto& item : items_) {
            if (!item->IsVisible() || item->IsFloat() != floats) {
                continue;
            }
            if (item->GetPos().Intersects(dirty)) {
                last = item.get();
                after = false;
            } else if (last != nullptr && item->GetPos().Intersects(last->GetPos())) {
                after = true;
            }
        }
    }
    // The candidate must exist, must have nothing after it, must hold the whole dirty area, and
    // must lie whole in the inner rect.
    if (last == nullptr || after || !last->GetPos().Contains(dirty) ||
        !InnerRect().Contains(last->GetPos())) {
        return false;
    }
    for (const ScrollBar* bar : {vscroll_.get(), hscroll_.get()}) {
        if (bar != nullptr && bar->IsVisible() && bar->GetPos().Intersects(last->GetPos())) {
            return false;
        }
    }
    return last->PaintLiveOnly(engine, dirty);
}

bool Container::HidesArea(const Rect& area) const {
    // Answers whether painting this container covers `area` completely, so that whatever lies
    // beneath can be skipped.
    if (!IsVisible() || !rect_.Contains(area)) {
        return false;
    }
    // A layered container's own look is its kept picture, painted over its background.
    if (OpaqueLayer()) {
        return true;
    }
    const Rect inner = InnerRect();
    return std::any_of(items_.begin(), items_.end(), [&area, &inner](const auto& item) {
        return ChildHides(*item, area, inner);
    });
}

bool Container::OpaqueLayer() const {
    // Opaque needs layering on, a background alpha of 0xFF and no rounded corners.
    return layered_ && (GetBkColor() >> 24) == 0xFF && GetBorderRound() == Size{};
}

bool Container::ChildHides(const Control& child, const Rect& area, const Rect& inner) {
    // A float hides wherever it lies; a flow child only for areas inside the inner rect.
    return (child.IsFloat() || inner.Contains(area)) && child.HidesArea(area);
}

void Container::PaintContent(IRenderEngine& engine, const Rect& dirty) {
    // Everything painted before the last child that hides the whole dirty part of this
    // container would be painted over: it is skipped. A key picture repainted many times a
    // second then costs no more than the picture itself. Floating children paint after those
    // in the flow: a hiding float also hides every child in the flow, and a hiding child in
    // the flow hides no float.
    const Rect area = dirty.Intersect(rect_);
    const Rect inner = InnerRect();
    // The last hiding child in items_ order; every earlier child and the container's own look are
    // skipped.
    const Control* cover = nullptr;
    for (const auto& item : items_) {
        if (item->IsVisible() && ChildHides(*item, area, inner)) {
            cover = item.get();
        }
    }
    engine.PushClip(rect_);
    // With no cover, the container's background, images, text and border are painted first.
    bool reached = cover == nullptr;
    if (reached) {
        PaintBkColor(engine);
        PaintBkImage(engine);
        PaintStatusImage(engine);
        PaintText(engine);
        PaintBorder(engine);
    }
    // A child disabled on its own is drawn faded; one disabled through this container is
    // already faded with it.
    std::optional<bool> enabled;
    ForEachPaintedChild(engine, [&](Control& child) {
        reached = reached || &child == cover;
        if (!reached) {
            return;
        }
        // The container's enabled state is read at most once, on the first child whose own flag is
        // off. Such a child is faded only when the container is enabled. Every other child is
        // drawn as it is.
        if (child.IsOwnEnabled() || !(enabled ? *enabled : *(enabled = IsEnabled()))) {
            child.DoPaint(engine, dirty);
            return;
        }
        engine.PushOpacity(kDisabledOpacity);
        child.DoPaint(engine, dirty);
        engine.PopOpacity();
    });
    // Bars paint last, over the children, and are not skipped by a cover.
    for (ScrollBar* bar : {vscroll_.get(), hscroll_.get()}) {
        if (bar != nullptr && bar->IsVisible()) {
            bar->DoPaint(engine, dirty);
        }
    }
    engine.PopClip();
}

void Container::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "inset") {
        SetInset(ParseRect(value));
    } else if (name == "childpadding") {
        SetChildPadding(ParseInt(value));
    } else if (name == "layered") {
        SetLayered(ParseBool(value));
    } else if (name == "mousechild") {
        SetMouseChildEnabled(ParseBool(value));
    } else if (name == "vscrollbar") {
        EnableScrollBar(ParseBool(value), hscroll_ != nullptr);
    } else if (name == "hscrollbar") {
        EnableScrollBar(vscroll_ != nullptr, ParseBool(value));
    } else if (name == "vscrollbarstyle") {
        // A style attribute creates the bar if needed, then applies the style to it, leaving the
        // other axis as it was.
        EnableScrollBar(true, hscroll_ != nullptr);
        vscroll_->ApplyAttributeList(value);
    } else if (name == "hscrollbarstyle") {
        EnableScrollBar(vscroll_ != nullptr, true);
        hscroll_->ApplyAttributeList(value);
    } else {
        Control::SetAttribute(name, value);
    }
}

}  // namespace calvorn::dui

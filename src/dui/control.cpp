/*
 * Implements the behaviour every control shares: text and tooltip resolved through the manager's
 * language, visibility and enabled state that follow the parent chain, layout setters that ask for
 * a new layout, look setters that repaint, and attribute parsing from markup. Most work goes
 * through `manager_` and `parent_`, both set by SetManager; without a manager, repaints, timers,
 * notifications and scaling do nothing or fall back to raw values. Every look change stamps a
 * fresh generation on the control and all its ancestors, and InvalidateArea then turns the
 * control's rectangle, clipped by its ancestors, into a repaint request to the manager. Events not
 * handled here pass up the parent chain, and painting runs in a fixed order of layers.
 */
#include "dui/control.h"

#include <array>
#include <atomic>
#include <utility>

#include "dui/attributes.h"
#include "dui/image_string.h"
#include "dui/paint_manager.h"
#include "dui/ui_context.h"

namespace calvorn::dui {

namespace {

// Pairs a "cursor" attribute value with the id handed to SetCursor.
struct CursorName {
    std::string_view name;
    int id;
};

// Searched linearly by SetAttribute; a value not in the table leaves the cursor as it was.
constexpr std::array<CursorName, 14> kCursors{{
    {"arrow", 32512},
    {"ibeam", 32513},
    {"wait", 32514},
    {"cross", 32515},
    {"uparrow", 32516},
    {"size", 32640},
    {"icon", 32641},
    {"sizenwse", 32642},
    {"sizenesw", 32643},
    {"sizewe", 32644},
    {"sizens", 32645},
    {"sizeall", 32646},
    {"no", 32648},
    {"hand", 32649},
}};

}  // namespace

// fetch_add returns the value before the add, so the first call yields 1 and 0 is never returned.
// Relaxed order is enough because each call still gets its own, increasing value.
std::uint64_t NextLookGeneration() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

Control::Control() = default;

// A control still attached to a manager reports itself through ReapControl as it is destroyed.
Control::~Control() {
    if (manager_ != nullptr) {
        manager_->ReapControl(this);
    }
}

// With resource text on and a manager attached, `text_` is a key resolved through the context's
// language; otherwise it is returned as stored.
std::string Control::GetText() const {
    if (!resource_text_ || manager_ == nullptr) {
        return text_;
    }
    return manager_->Context().Language().Resolve(text_);
}

void Control::SetText(std::string_view text) {
    // Equal text returns early, so no look change is marked and no repaint is requested.
    if (text_ == text) {
        return;
    }
    text_ = text;
    Invalidate();
}

void Control::SetResourceText(bool on) {
    resource_text_ = on;
    Invalidate();
}

// Unlike GetText, the tooltip is resolved whenever a manager is attached, with no resource flag.
std::string Control::GetToolTip() const {
    if (manager_ == nullptr) {
        return tooltip_;
    }
    return manager_->Context().Language().Resolve(tooltip_);
}

// Moving to another manager reaps the control from the old one first. DoInit runs at most once,
// since `initialised_` is never cleared here, and only once a manager is set with `init` true:
// attaching with `init` false and later with true runs it on the second call.
void Control::SetManager(PaintManager* manager, Control* parent, bool init) {
    if (manager_ != nullptr && manager_ != manager) {
        manager_->ReapControl(this);
    }
    manager_ = manager;
    parent_ = parent;
    if (manager_ != nullptr && init && !initialised_) {
        initialised_ = true;
        DoInit();
    }
}

// The base control takes no children and returns nullptr; the passed child is destroyed when the
// parameter goes out of scope.
Control* Control::AddChild(std::unique_ptr<Control>) {
    return nullptr;
}

Control* Control::FindByName(std::string_view name) {
    return name_ == name ? this : nullptr;
}

// A hit needs the control visible, mouse-enabled and the point inside `rect_`.
Control* Control::HitTest(Point point) {
    if (!IsVisible() || !mouse_enabled_ || !rect_.Contains(point)) {
        return nullptr;
    }
    return this;
}

void Control::Visit(const std::function<void(Control&)>& visit) {
    visit(*this);
}

// Walks up from `other`, so a control contains itself; a null `other` gives false.
bool Control::Contains(const Control* other) const {
    for (const Control* c = other; c != nullptr; c = c->parent_) {
        if (c == this) {
            return true;
        }
    }
    return false;
}

void Control::SetVisible(bool visible) {
    if (visible_ == visible) {
        return;
    }
    // Comparing IsVisible before and after means NeedUpdate runs only when the visibility that
    // counts changes. Focus is then dropped if it lies anywhere in this subtree.
    const bool was_visible = IsVisible();
    visible_ = visible;
    if (was_visible != IsVisible()) {
        NeedUpdate();
    }
    if (manager_ != nullptr && !IsVisible() && Contains(manager_->GetFocus())) {
        manager_->SetFocus(nullptr);
    }
}

// Asks for no relayout or repaint, and drops focus only when this exact control holds it.
void Control::SetInternVisible(bool visible) {
    intern_visible_ = visible;
    if (manager_ != nullptr && !IsVisible() && manager_->GetFocus() == this) {
        manager_->SetFocus(nullptr);
    }
}

// Any disabled ancestor disables this control, whatever its own flag.
bool Control::IsEnabled() const {
    for (const Control* c = this; c != nullptr; c = c->parent_) {
        if (!c->enabled_) {
            return false;
        }
    }
    return true;
}

void Control::SetEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    // Disabling clears the hot and pushed bits, so those state looks are gone once the control is
    // enabled again.
    if (!enabled) {
        state_ &= ~(kStateHot | kStatePushed);
    }
    Invalidate();
}

void Control::SetFocus() {
    if (manager_ != nullptr) {
        manager_->SetFocus(this);
    }
}

// The nearest non-empty `virtual_wnd_` from this control up; an empty string when none is set.
std::string Control::ResolveVirtualWnd() const {
    for (const Control* c = this; c != nullptr; c = c->parent_) {
        if (!c->virtual_wnd_.empty()) {
            return c->virtual_wnd_;
        }
    }
    return {};
}

void Control::SetPos(const Rect& rect) {
    if (rect_ == rect) {
        return;
    }
    // Invalidating before and after the change repaints both the old and the new area: a move from
    // (0,0,10,10) to (20,0,30,10) repaints both squares.
    Invalidate();
    rect_ = rect;
    Invalidate();
}

void Control::SetFloat(bool on) {
    float_ = on;
    NeedUpdate();
}

void Control::SetFloatPos(const Rect& pos) {
    float_pos_ = pos;
    // The fixed size follows `pos`, with a non-positive extent kept as 0: pos (10,10,5,30) gives
    // width 0 and height 20.
    fixed_ = {pos.Width() > 0 ? pos.Width() : 0, pos.Height() > 0 ? pos.Height() : 0};
    NeedUpdate();
}

// The size setters clamp negatives to 0 and ask for a new layout.
void Control::SetFixedWidth(int cx) {
    fixed_.cx = cx < 0 ? 0 : cx;
    NeedUpdate();
}

void Control::SetFixedHeight(int cy) {
    fixed_.cy = cy < 0 ? 0 : cy;
    NeedUpdate();
}

void Control::SetMinWidth(int cx) {
    min_.cx = cx < 0 ? 0 : cx;
    NeedUpdate();
}

void Control::SetMinHeight(int cy) {
    min_.cy = cy < 0 ? 0 : cy;
    NeedUpdate();
}

void Control::SetMaxWidth(int cx) {
    max_.cx = cx < 0 ? 0 : cx;
    NeedUpdate();
}

void Control::SetMaxHeight(int cy) {
    max_.cy = cy < 0 ? 0 : cy;
    NeedUpdate();
}

void Control::SetPadding(const Rect& padding) {
    padding_ = padding;
    NeedUpdate();
}

// Ignores the available size and returns the fixed size scaled; 0 in a dimension that has none.
Size Control::EstimateSize(Size) const {
    return {Scale(fixed_.cx), Scale(fixed_.cy)};
}

int Control::Scale(int value) const {
    // Without a manager, values pass through unscaled.
    return manager_ != nullptr ? manager_->Scale(value) : value;
}

Rect Control::Scale(const Rect& rect) const {
    return {Scale(rect.left), Scale(rect.top), Scale(rect.right), Scale(rect.bottom)};
}

// Look-only setters mark the look changed and repaint but ask for no new layout.
void Control::SetBkColor(Color color) {
    bk_color_ = color;
    Invalidate();
}

void Control::SetBkImage(std::string_view image) {
    bk_image_ = image;
    Invalidate();
}

void Control::SetBorderColor(Color color) {
    border_color_ = color;
    Invalidate();
}

void Control::SetFocusBorderColor(Color color) {
    focus_border_color_ = color;
    Invalidate();
}

void Control::SetBorderSize(int size) {
    border_size_ = size < 0 ? 0 : size;
    Invalidate();
}

void Control::SetBorderRound(Size round) {
    border_round_ = round;
    Invalidate();
}

void Control::SetFont(int font_id) {
    font_ = font_id;
    Invalidate();
}

void Control::SetTextColor(Color color) {
    text_color_ = color;
    Invalidate();
}

void Control::SetDisabledTextColor(Color color) {
    disabled_text_color_ = color;
    Invalidate();
}

void Control::SetTextStyle(unsigned style) {
    text_style_ = style;
    Invalidate();
}

void Control::SetTextPadding(const Rect& padding) {
    text_padding_ = padding;
    Invalidate();
}

void Control::SetAttribute(std::string_view name, std::string_view value) {
    // A colour that does not parse leaves the current colour unchanged. Attribute names not listed
    // below are ignored.
    auto color = [&](void (Control::*setter)(Color)) {
        if (auto c = ParseColor(value)) {
            (this->*setter)(*c);
        }
    };
    if (name == "name") {
        SetName(value);
    } else if (name == "text") {
        SetText(value);
    } else if (name == "resourcetext") {
        SetResourceText(ParseBool(value));
    } else if (name == "tooltip") {
        SetToolTip(value);
    } else if (name == "userdata") {
        SetUserData(value);
    } else if (name == "visible") {
        SetVisible(ParseBool(value));
    } else if (name == "enabled") {
        SetEnabled(ParseBool(value));
    } else if (name == "mouse") {
        SetMouseEnabled(ParseBool(value));
    } else if (name == "keyboard") {
        SetKeyboardEnabled(ParseBool(value));
    } else if (name == "tabstop") {
        SetTabStop(ParseBool(value));
    } else if (name == "menu") {
        SetContextMenuUsed(ParseBool(value));
    } else if (name == "virtualwnd") {
        SetVirtualWnd(value);
    } else if (name == "float") {
        SetFloat(ParseBool(value));
    } else if (name == "pos") {
        SetFloatPos(ParseRect(value));
    } else if (name == "width") {
        SetFixedWidth(ParseInt(value));
    } else if (name == "height") {
        SetFixedHeight(ParseInt(value));
    } else if (name == "minwidth") {
        SetMinWidth(ParseInt(value));
    } else if (name == "minheight") {
        SetMinHeight(ParseInt(value));
    } else if (name == "maxwidth") {
        SetMaxWidth(ParseInt(value));
    } else if (name == "maxheight") {
        SetMaxHeight(ParseInt(value));
    } else if (name == "padding") {
        SetPadding(ParseRect(value));
    } else if (name == "bkcolor") {
        color(&Control::SetBkColor);
    } else if (name == "bkimage") {
        SetBkImage(value);
    } else if (name == "bordercolor") {
        color(&Control::SetBorderColor);
    } else if (name == "focusbordercolor") {
        color(&Control::SetFocusBorderColor);
    } else if (name == "bordersize") {
        SetBorderSize(ParseInt(value));
    } else if (name == "borderround") {
        SetBorderRound(ParseSize(value));
    } else if (name == "font") {
        SetFont(ParseInt(value, -1));
    } else if (name == "textcolor") {
        color(&Control::SetTextColor);
    } else if (name == "disabledtextcolor") {
        color(&Control::SetDisabledTextColor);
    } else if (name == "textpadding") {
        SetTextPadding(ParseRect(value));
    } else if (name == "align") {
        // Both horizontal bits are cleared first, so any value other than "center" or "right",
        // such as "left", leaves neither set.
        unsigned style = text_style_ & ~static_cast<unsigned>(kTextCenter | kTextRight);
        if (value == "center") {
            style |= kTextCenter;
        } else if (value == "right") {
            style |= kTextRight;
        }
        SetTextStyle(style);
    } else if (name == "valign") {
        unsigned style = text_style_ & ~static_cast<unsigned>(kTextVCenter | kTextBottom);
        // "center" is accepted as well as "vcenter".
        if (value == "vcenter" || value == "center") {
            style |= kTextVCenter;
        } else if (value == "bottom") {
            style |= kTextBottom;
        }
        SetTextStyle(style);
    } else if (name == "endellipsis") {
        SetTextStyle(ParseBool(value) ? text_style_ | kTextEndEllipsis
                                      : text_style_ & ~static_cast<unsigned>(kTextEndEllipsis));
    } else if (name == "wordbreak") {
        // Word break and single line are kept exclusive: turning one on turns the other off.
        SetTextStyle(ParseBool(value)
                         ? (text_style_ | kTextWordBreak) & ~static_cast<unsigned>(kTextSingleLine)
                         : (text_style_ | kTextSingleLine) &
                               ~static_cast<unsigned>(kTextWordBreak));
    } else if (name == "cursor") {
        for (const CursorName& cursor : kCursors) {
            if (cursor.name == value) {
                SetCursor(cursor.id);
            }
        }
    } else if (name == "style") {
        // A named style is looked up in the manager and its attributes applied in order, so later
        // ones override earlier ones; without a manager the attribute is ignored.
        if (manager_ != nullptr) {
            if (const std::string* style = manager_->GetStyle(value)) {
                ApplyAttributeList(*style);
            }
        }
    }
}

void Control::ApplyAttributeList(std::string_view list) {
    // Each pair goes through SetAttribute, so a derived control's overrides handle the names it
    // adds.
    for (const auto& [name, value] : ParseAttributeList(list)) {
        SetAttribute(name, value);
    }
}

// Invalidate marks the look changed (so kept layers are painted again) and repaints; Repaint only
// repaints; InvalidateLive repaints the live parts without marking the look.
void Control::Invalidate() {
    MarkLookChanged();
    InvalidateArea(false);
}

void Control::InvalidateLive() {
    InvalidateArea(true);
}

void Control::Repaint() {
    InvalidateArea(false);
}

void Control::InvalidateArea(bool live) {
    // Hidden or unattached controls request nothing.
    if (manager_ == nullptr || !IsVisible()) {
        return;
    }
    // A light frame recolours a hundred keys of a panel already due for repaint: nothing to
    // clip or merge for them.
    if (const IWindowHost* host = manager_->GetHost();
        host != nullptr && host->IsDueForRepaint(rect_, live)) {
        return;
    }
    const Control* root = manager_->GetRoot();
    // A live part is repainted with all the live parts of the layer that holds it: the layer
    // is marked whole, and the other parts a frame changes then find it due.
    const Control* marked = this;
    // Stops at the root, so a live part with no live-part holder below the root marks only itself.
    if (live) {
        for (const Control* c = parent_; c != nullptr; c = c->parent_) {
            if (c->HoldsLiveParts()) {
                marked = c;
                break;
            }
            if (c == root) {
                break;
            }
        }
    }
    // Clipped by the ancestors shown in the same window: a combo's rows shown in their
    // pop-up have the combo as parent, whose rectangle belongs to another window.
    Rect area = marked->rect_;
    // Narrows the area by each ancestor below the root: a control at (0,0,200,50) in a parent at
    // (0,0,100,100) gives (0,0,100,50). Stops early once the area is empty.
    for (const Control* c = marked; c != root && c->parent_ != nullptr && !area.IsEmpty();
         c = c->parent_) {
        area = area.Intersect(c->parent_->rect_);
    }
    if (area.IsEmpty()) {
        return;
    }
    if (live) {
        manager_->InvalidateLive(area);
    } else {
        manager_->Invalidate(area);
    }
}

void Control::MarkLookChanged() {
    // One fresh generation is stamped on the control and every ancestor, so any ancestor's
    // generation changes whenever a descendant's look does.
    const std::uint64_t generation = NextLookGeneration();
    for (Control* c = this; c != nullptr; c = c->parent_) {
        c->look_generation_ = generation;
    }
}

void Control::NeedUpdate() {
    MarkLookChanged();
    if (manager_ != nullptr) {
        // Marks the look as well, then asks the manager for a new layout when attached.
        manager_->NeedUpdate();
    }
}

void Control::Event(UiEvent& event) {
    // The sender is set once here; when DoEvent passes the event to parents, it keeps the control
    // that received it.
    event.sender = this;
    DoEvent(event);
}

void Control::DoEvent(UiEvent& event) {
    // Focus and timer events are handled here and stop; a context menu stops only when the menu is
    // enabled. Everything else goes to the parent's DoEvent, and so up the chain.
    switch (event.type) {
        case EventType::kSetFocus:
            SetStateBits(kStateFocused, true);
            Invalidate();
            return;
        case EventType::kKillFocus:
            SetStateBits(kStateFocused, false);
            Invalidate();
            return;
        case EventType::kTimer:
            SendNotify("timer", event.wparam);
            return;
        case EventType::kContextMenu:
            if (context_menu_) {
                SendNotify("menu", static_cast<platform::WParam>(event.point.x),
                           static_cast<platform::LParam>(event.point.y));
                return;
            }
            break;
        default:
            break;
    }
    if (parent_ != nullptr) {
        parent_->DoEvent(event);
    }
}

bool Control::Activate() {
    // Visible and enabled through the whole parent chain.
    return IsVisible() && IsEnabled();
}

void Control::SendNotify(std::string_view type, platform::WParam wparam, platform::LParam lparam) {
    if (manager_ != nullptr) {
        manager_->SendNotify(this, type, wparam, lparam);
    }
}

bool Control::SetTimer(std::uint32_t id, int elapse_ms) {
    // False when no manager is attached.
    return manager_ != nullptr && manager_->SetTimer(this, id, elapse_ms);
}

void Control::KillTimer(std::uint32_t id) {
    if (manager_ != nullptr) {
        manager_->KillTimer(this, id);
    }
}

void Control::DoPaint(IRenderEngine& engine, const Rect& dirty) {
    // Skips hidden controls and those outside the dirty area. Layers are clipped to `rect_` and
    // painted background first, border last, so the border lies over the text and images.
    if (!IsVisible() || !rect_.Intersects(dirty)) {
        return;
    }
    engine.PushClip(rect_);
    PaintBkColor(engine);
    PaintBkImage(engine);
    PaintStatusImage(engine);
    PaintText(engine);
    PaintBorder(engine);
    engine.PopClip();
}

void Control::PaintBkColor(IRenderEngine& engine) {
    if (!IsDrawn(bk_color_)) {
        return;
    }
    // Rounded when either radius is positive; radii are scaled like the other 96-DPI values.
    if (border_round_.cx > 0 || border_round_.cy > 0) {
        engine.FillRoundRect(rect_, Scale(border_round_.cx), Scale(border_round_.cy), bk_color_);
    } else {
        engine.FillRect(rect_, bk_color_);
    }
}

void Control::PaintBkImage(IRenderEngine& engine) {
    DrawImage(engine, bk_image_);
}

void Control::PaintStatusImage(IRenderEngine&) {}

void Control::PaintLive(IRenderEngine&) {}

bool Control::PaintLiveOnly(IRenderEngine&, const Rect&) {
    return false;
}

void Control::PaintLiveText(IRenderEngine&, Color) {}

bool Control::HidesArea(const Rect&) const {
    return false;
}

void Control::PaintText(IRenderEngine&) {}

void Control::PaintBorder(IRenderEngine& engine) {
    if (border_size_ <= 0) {
        return;
    }
    // The focus colour is used only when focused and that colour is drawn; otherwise the border
    // colour. Nothing is drawn when the chosen colour is not drawn.
    const Color color =
        IsFocused() && IsDrawn(focus_border_color_) ? focus_border_color_ : border_color_;
    if (!IsDrawn(color)) {
        return;
    }
    if (border_round_.cx > 0 || border_round_.cy > 0) {
        engine.DrawRoundRect(rect_, Scale(border_size_), Scale(border_round_.cx),
                             Scale(border_round_.cy), color);
    } else {
        engine.DrawRect(rect_, Scale(border_size_), color);
    }
}

bool Control::DrawImage(IRenderEngine& engine, std::string_view image, std::optional<Color> tint,
                        int fade) const {
    return DrawImage(engine, image, rect_, tint, fade);
}

bool Control::DrawImage(IRenderEngine& engine, std::string_view image, const Rect& area,
                        std::optional<Color> tint, int fade) const {
    // Empty or unparsable image strings draw nothing and return false.
    if (image.empty()) {
        return false;
    }
    const std::optional<ImageString> parsed = ParseImageString(image);
    if (!parsed) {
        return false;
    }
    ImageDraw draw;
    draw.path = manager_ != nullptr ? manager_->Context().Resources().ResolveImage(parsed->file)
                                    : parsed->file;
    // A "dest" in the image string is scaled, then offset from the area's top-left corner; without
    // it the image fills the area.
    draw.dest = parsed->dest ? Scale(*parsed->dest).Offset(area.left, area.top) : area;
    draw.source = parsed->source;
    draw.corner = parsed->corner;
    draw.hole = parsed->hole;
    draw.xtiled = parsed->xtiled;
    draw.ytiled = parsed->ytiled;
    draw.mask = parsed->mask;
    // The caller's fade, clamped to 0..255, scales the string's own fade: 200 with fade 128 gives
    // 200*128/255 = 100 in integer arithmetic.
    draw.fade = parsed->fade * std::clamp(fade, 0, 255) / 255;
    draw.tint = tint;
    engine.DrawImage(draw);
    return true;
}

void Control::SetStateBits(unsigned bits, bool on) {
    // The look is marked only when a bit actually changes; no repaint is requested here.
    const unsigned state = on ? (state_ | bits) : (state_ & ~bits);
    if (state != state_) {
        state_ = state;
        MarkLookChanged();
    }
}

FontSpec Control::ResolveFont(int font_id) const {
    // Without a manager, a default FontSpec is returned.
    return manager_ != nullptr ? manager_->GetFont(font_id) : FontSpec{};
}

}  // namespace calvorn::dui

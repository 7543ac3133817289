/*
 * Runs one window's UI: it owns or borrows the root control, lays it out on demand, paints it with
 * an optional focus frame, and turns the host's mouse, keyboard and window events into UiEvents
 * for the hot, pressed or focused control. It keeps three control pointers (focus_, hot_, click_),
 * which DetachRoot and ReapControl clear. Event entry points open a UiContext::DispatchScope
 * around their work. NeedUpdate marks the window dirty and requests a repaint, and UpdateLayout,
 * called from painting, hit testing and focus moves, applies it. It also stores per-window fonts,
 * default attributes, styles and option groups, and scales sizes by the DPI.
 */
#include "dui/paint_manager.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "dui/attributes.h"
#include "dui/ui_context.h"

namespace calvorn::dui {

namespace {

// SetDpi accepts only these values and rejects every other.
bool IsValidDpi(int dpi) {
    switch (dpi) {
        case 48:
        case 72:
        case 96:
        case 120:
        case 144:
        case 168:
        case 192:
            return true;
        default:
            return false;
    }
}

}  // namespace

PaintManager::PaintManager(UiContext& context) : context_(context) {
    // The window is registered with the context for its lifetime; the destructor removes it.
    context_.AddWindow(this);
}

PaintManager::~PaintManager() {
    // A borrowed root is given back with no manager, keeping its parent; an owned root is
    // destroyed by DetachRoot instead.
    if (root_ != nullptr && !owned_root_) {
        root_->SetManager(nullptr, root_->GetParent(), false);
    }
    DetachRoot();
    context_.RemoveWindow(this);
}

platform::UiLoop& PaintManager::Loop() const {
    return context_.Loop();
}

void PaintManager::SetRoot(std::unique_ptr<Control> root) {
    // The old root is dropped before the new one is attached; first_layout_ makes the next layout
    // send "windowinit".
    DetachRoot();
    owned_root_ = std::move(root);
    root_ = owned_root_.get();
    if (root_ != nullptr) {
        root_->SetManager(this, nullptr, true);
    }
    first_layout_ = true;
    NeedUpdate();
}

void PaintManager::SetBorrowedRoot(Control* root, PaintManager* return_to) {
    // A borrowed current root is first handed to return_to, which may be null. With a null root
    // only this return happens, and an owned current root stays in place.
    if (root_ != nullptr && !owned_root_) {
        Control* old = root_;
        root_ = nullptr;
        old->SetManager(return_to, old->GetParent(), false);
    }
    if (root != nullptr) {
        DetachRoot();
        root_ = root;
        // The borrowed control keeps its own parent while this manager drives it.
        root_->SetManager(this, root_->GetParent(), true);
        first_layout_ = true;
        NeedUpdate();
    }
}

void PaintManager::DetachRoot() {
    // The pointers are cleared first because they may point into the tree about to be destroyed.
    focus_ = nullptr;
    hot_ = nullptr;
    click_ = nullptr;
    if (owned_root_) {
        std::unique_ptr<Control> old = std::move(owned_root_);
        // root_ is cleared before the tree is destroyed, so manager calls made during teardown
        // find no root.
        root_ = nullptr;
        old.reset();
    }
    root_ = nullptr;
}

void PaintManager::SetWindowSize(Size size) {
    if (window_size_ == size) {
        return;
    }
    window_size_ = size;
    NeedUpdate();
}

bool PaintManager::SetDpi(int dpi) {
    if (!IsValidDpi(dpi)) {
        return false;
    }
    if (dpi == dpi_) {
        return true;
    }
    const int old = dpi_;
    dpi_ = dpi;
    // The window size follows the DPI ratio, for example 800×600 going from 96 to 144 becomes
    // 1200×900; integer division truncates, and a zero size is left as it is.
    if (window_size_.cx > 0 || window_size_.cy > 0) {
        const Size scaled{window_size_.cx * dpi / old, window_size_.cy * dpi / old};
        window_size_ = scaled;
        if (host_ != nullptr) {
            host_->ResizeWindow(scaled);
        }
    }
    NeedUpdate();
    return true;
}

int PaintManager::Scale(int value) const {
    if (dpi_ == 96) {
        return value;
    }
    // Rounds to nearest: 3 at 120 dpi is 3.75, giving 4; 16 at 144 dpi gives 24.
    return static_cast<int>(std::lround(static_cast<double>(value) * dpi_ / 96.0));
}

Rect PaintManager::Scale(const Rect& rect) const {
    return {Scale(rect.left), Scale(rect.top), Scale(rect.right), Scale(rect.bottom)};
}

void PaintManager::NeedUpdate() {
    // Only the first call before a layout requests a repaint; later ones just find the flag set.
    if (!update_needed_) {
        update_needed_ = true;
        Invalidate();
    }
}

void PaintManager::UpdateLayout() {
    if (root_ == nullptr) {
        return;
    }
    // Layout runs when flagged or when the window size differs from the size of the last layout.
    const bool resized = laid_out_size_ != window_size_;
    if (!update_needed_ && !resized) {
        return;
    }
    UiContext::DispatchScope scope(context_);
    // The flag is cleared before SetPos, so a NeedUpdate raised during layout marks the next pass.
    update_needed_ = false;
    laid_out_size_ = window_size_;
    root_->SetPos({0, 0, window_size_.cx, window_size_.cy});
    // The first layout after a root change sends "windowinit" even if the size changed too;
    // "windowsize" is only for later resizes.
    if (first_layout_) {
        first_layout_ = false;
        SendNotify(root_, "windowinit");
    } else if (resized) {
        SendNotify(root_, "windowsize");
    }
}

void PaintManager::Invalidate(const Rect& rect) {
    // Without a host, or for an empty rect, nothing is requested.
    if (host_ != nullptr && !rect.IsEmpty()) {
        host_->Invalidate(rect);
    }
}

void PaintManager::InvalidateLive(const Rect& rect) {
    if (host_ != nullptr && !rect.IsEmpty()) {
        host_->InvalidateLive(rect);
    }
}

void PaintManager::Invalidate() {
    // A full-window repaint also advances look_generation_.
    look_generation_ = NextLookGeneration();
    Invalidate({0, 0, window_size_.cx, window_size_.cy});
}

bool PaintManager::PaintLive(IRenderEngine& engine, const Rect& dirty) {
    UpdateLayout();
    // Returns false, declining the live-only path, when there is no root, nothing is dirty, or the
    // focus frame overlaps the dirty area, since only Paint draws the frame.
    if (root_ == nullptr || dirty.IsEmpty()) {
        return false;
    }
    // The focus mark is drawn over everything.
    if (focus_mark_ && focus_ != nullptr && focus_->GetManager() == this && focus_->IsVisible() &&
        focus_->GetPos().Intersects(dirty)) {
        return false;
    }
    return root_->PaintLiveOnly(engine, dirty);
}

void PaintManager::Paint(IRenderEngine& engine, const Rect& dirty) {
    UpdateLayout();
    if (root_ == nullptr) {
        return;
    }
    root_->DoPaint(engine, dirty);
    // The frame is drawn after the tree, clipped to the dirty area, and is at least one pixel
    // wide.
    if (focus_mark_ && focus_ != nullptr && focus_->GetManager() == this && focus_->IsVisible() &&
        focus_->GetPos().Intersects(dirty)) {
        engine.PushClip(dirty);
        engine.DrawRect(focus_->GetPos(), std::max(1, Scale(2)), focus_mark_color_);
        engine.PopClip();
    }
}

Control* PaintManager::FindControl(std::string_view name) const {
    // An empty name or a missing root never matches.
    return root_ != nullptr && !name.empty() ? root_->FindByName(name) : nullptr;
}

Control* PaintManager::FindControl(Point point) {
    return HitTest(point);
}

Control* PaintManager::FindSubControlByName(Control* parent, std::string_view name) {
    return parent != nullptr && !name.empty() ? parent->FindByName(name) : nullptr;
}

std::vector<Control*> PaintManager::FindSubControlsByClass(Control* parent,
                                                           std::string_view class_name) {
    std::vector<Control*> found;
    if (parent != nullptr) {
        parent->Visit([&](Control& control) {
            // The parent itself is excluded, and class names compare without regard to case.
            if (&control != parent && EqualsNoCase(control.GetClass(), class_name)) {
                found.push_back(&control);
            }
        });
    }
    return found;
}

void PaintManager::AddNotifier(INotifyReceiver* receiver) {
    // Null and duplicate receivers are ignored.
    if (receiver != nullptr &&
        std::find(notifiers_.begin(), notifiers_.end(), receiver) == notifiers_.end()) {
        notifiers_.push_back(receiver);
    }
}

void PaintManager::RemoveNotifier(INotifyReceiver* receiver) {
    notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), receiver), notifiers_.end());
}

void PaintManager::SendNotify(Control* sender, std::string_view type, platform::WParam wparam,
                              platform::LParam lparam) {
    UiContext::DispatchScope scope(context_);
    Notify notify;
    notify.type = type;
    notify.sender = sender;
    notify.wparam = wparam;
    notify.lparam = lparam;
    // Each notification records the last mouse position this manager saw.
    notify.point = mouse_;
    if (sender != nullptr) {
        notify.virtual_wnd = sender->ResolveVirtualWnd();
    }
    // Dispatches over a copy and rechecks membership, so a receiver removed by an earlier handler
    // is skipped and one added during dispatch waits for the next notification.
    const std::vector<INotifyReceiver*> receivers = notifiers_;
    for (INotifyReceiver* receiver : receivers) {
        if (std::find(notifiers_.begin(), notifiers_.end(), receiver) != notifiers_.end()) {
            receiver->OnNotify(notify);
        }
    }
}

bool PaintManager::SetTimer(Control* control, std::uint32_t id, int elapse_ms) {
    // Timers are accepted only for controls attached to this manager; an elapse of 0 is allowed.
    if (control == nullptr || control->GetManager() != this || elapse_ms < 0) {
        return false;
    }
    // The callback holds the raw control pointer, so ReapControl kills a control's timers;
    // DispatchTo drops a tick for a control that now belongs to another manager.
    Loop().SetTimer(control, id, platform::Millis(elapse_ms), [this, control, id] {
        UiEvent event;
        event.type = EventType::kTimer;
        event.wparam = id;
        event.point = mouse_;
        DispatchTo(control, event);
    });
    return true;
}

bool PaintManager::KillTimer(Control* control, std::uint32_t id) {
    return Loop().KillTimer(control, id);
}

void PaintManager::KillTimers(Control* control) {
    Loop().KillTimers(control);
}

void PaintManager::SetFocus(Control* control) {
    if (control == focus_) {
        return;
    }
    // A control of another manager, or a hidden or disabled one, is refused and focus stays
    // unchanged; null clears focus.
    if (control != nullptr &&
        (control->GetManager() != this || !control->IsVisible() || !control->IsEnabled())) {
        return;
    }
    UiContext::DispatchScope scope(context_);
    // Invalidating before and after the change repaints the frame at both the old and the new
    // position.
    InvalidateFocusMark();
    Control* old = focus_;
    focus_ = control;
    InvalidateFocusMark();
    // The old control hears "killfocus" only while it still belongs to this manager.
    if (old != nullptr && old->GetManager() == this) {
        UiEvent event;
        event.type = EventType::kKillFocus;
        event.point = mouse_;
        old->Event(event);
        SendNotify(old, "killfocus");
    }
    // Rechecks focus_ because the killfocus handlers may already have moved focus elsewhere.
    if (control != nullptr && focus_ == control && control->GetManager() == this) {
        UiEvent event;
        event.type = EventType::kSetFocus;
        event.point = mouse_;
        control->Event(event);
        SendNotify(control, "setfocus");
    }
}

bool PaintManager::MoveFocus(bool forward) {
    if (root_ == nullptr) {
        return false;
    }
    UpdateLayout();
    std::vector<Control*> stops;
    // Tab stops are collected in Visit order; controls with an empty rect are skipped.
    root_->Visit([&](Control& control) {
        if (control.IsTabStop() && control.GetManager() == this && control.IsVisible() &&
            control.IsEnabled() && control.IsKeyboardEnabled() && !control.GetPos().IsEmpty()) {
            stops.push_back(&control);
        }
    });
    if (stops.empty()) {
        return false;
    }
    const auto current = std::find(stops.begin(), stops.end(), focus_);
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    std::ptrdiff_t index = 0;
    if (current != stops.end()) {
        // With 5 stops and focus at index 4, forward gives (4+1)%5 = 0; backward from 0 gives
        // (0+4)%5 = 4. Without a focused stop, forward picks the first and backward the last.
        index = (current - stops.begin() + (forward ? 1 : count - 1)) % count;
    } else if (!forward) {
        index = count - 1;
    }
    SetFocus(stops[static_cast<std::size_t>(index)]);
    // Keyboard navigation shows the focus frame; OnButtonDown hides it again.
    ShowFocusMark(true);
    return true;
}

void PaintManager::ShowFocusMark(bool shown) {
    if (focus_mark_ == shown) {
        return;
    }
    // Invalidating after switching on and before switching off is needed because
    // InvalidateFocusMark does nothing while the mark is off.
    if (shown) {
        focus_mark_ = true;
        InvalidateFocusMark();
    } else {
        InvalidateFocusMark();
        focus_mark_ = false;
    }
}

void PaintManager::InvalidateFocusMark() {
    if (focus_mark_ && focus_ != nullptr && focus_->GetManager() == this) {
        Invalidate(focus_->GetPos());
    }
}

void PaintManager::SetCapture() {
    // captured_ keeps the host from being asked twice for the same capture.
    if (!captured_ && host_ != nullptr) {
        host_->SetCapture();
    }
    captured_ = true;
}

void PaintManager::ReleaseCapture() {
    if (captured_ && host_ != nullptr) {
        host_->ReleaseCapture();
    }
    captured_ = false;
}

std::string PaintManager::GetToolTip() const {
    return hot_ != nullptr ? hot_->GetToolTip() : std::string();
}

std::string PaintManager::GetToolTipAt(Point point, Rect* area) {
    // Walks from the hit control up its parents and stops at the first with a tooltip or at a
    // control of another manager; area receives that control's rect.
    for (Control* c = HitTest(point); c != nullptr && c->GetManager() == this; c = c->GetParent()) {
        std::string tip = c->GetToolTip();
        if (!tip.empty()) {
            if (area != nullptr) {
                *area = c->GetPos();
            }
            return tip;
        }
    }
    return {};
}

void PaintManager::DispatchTo(Control* control, UiEvent& event) {
    // Events for null or for a control of another manager are dropped.
    if (control == nullptr || control->GetManager() != this) {
        return;
    }
    UiContext::DispatchScope scope(context_);
    control->Event(event);
}

Control* PaintManager::HitTest(Point point) {
    UpdateLayout();
    return root_ != nullptr ? root_->HitTest(point) : nullptr;
}

void PaintManager::UpdateHot(Point point, unsigned modifiers) {
    Control* hit = HitTest(point);
    // An unchanged hot control sends no events and leaves the cursor as it is.
    if (hit == hot_) {
        return;
    }
    if (hot_ != nullptr) {
        Control* old = hot_;
        // hot_ is cleared before the leave is sent, so its handlers see no hot control.
        hot_ = nullptr;
        UiEvent leave;
        leave.type = EventType::kMouseLeave;
        leave.point = point;
        leave.modifiers = modifiers;
        DispatchTo(old, leave);
    }
    // A hit from another manager leaves no hot control, and the cursor falls back to the arrow.
    if (hit != nullptr && hit->GetManager() == this) {
        hot_ = hit;
        UiEvent enter;
        enter.type = EventType::kMouseEnter;
        enter.point = point;
        enter.modifiers = modifiers;
        DispatchTo(hit, enter);
    }
    if (host_ != nullptr) {
        host_->SetCursor(hot_ != nullptr ? hot_->GetCursor() : kCursorArrow);
    }
}

void PaintManager::OnMouseMove(Point point, unsigned modifiers) {
    UiContext::DispatchScope scope(context_);
    mouse_ = point;
    UpdateHot(point, modifiers);
    // While a button is held, moves go to the pressed control even outside its rect.
    Control* target = click_ != nullptr ? click_ : hot_;
    UiEvent move;
    move.type = EventType::kMouseMove;
    move.point = point;
    move.modifiers = modifiers;
    DispatchTo(target, move);
}

void PaintManager::OnMouseLeave() {
    UiContext::DispatchScope scope(context_);
    if (hot_ != nullptr) {
        Control* old = hot_;
        hot_ = nullptr;
        UiEvent leave;
        leave.type = EventType::kMouseLeave;
        leave.point = mouse_;
        DispatchTo(old, leave);
    }
}

void PaintManager::OnButtonDown(Point point, unsigned modifiers) {
    UiContext::DispatchScope scope(context_);
    mouse_ = point;
    ShowFocusMark(false);
    Control* hit = HitTest(point);
    if (hit == nullptr) {
        return;
    }
    // Focus comes before the down event; a control of another manager gets neither focus, which
    // SetFocus refuses, nor the press.
    if (hit->IsKeyboardEnabled()) {
        SetFocus(hit);
    }
    if (hit->GetManager() != this) {
        return;
    }
    click_ = hit;
    SetCapture();
    UiEvent down;
    down.type = EventType::kButtonDown;
    down.point = point;
    down.modifiers = modifiers;
    DispatchTo(hit, down);
}

void PaintManager::OnButtonUp(Point point, unsigned modifiers) {
    UiContext::DispatchScope scope(context_);
    mouse_ = point;
    // The up event goes to the pressed control wherever the mouse is; with no press it is dropped.
    ReleaseCapture();
    Control* target = click_;
    click_ = nullptr;
    UiEvent up;
    up.type = EventType::kButtonUp;
    up.point = point;
    up.modifiers = modifiers;
    DispatchTo(target, up);
}

void PaintManager::OnDoubleClick(Point point, unsigned modifiers) {
    UiContext::DispatchScope scope(context_);
    mouse_ = point;
    Control* hit = HitTest(point);
    if (hit == nullptr) {
        return;
    }
    // A double click starts a press like a button down, so the next button up goes to the same
    // control, but it sets no focus and leaves the focus frame as it is.
    click_ = hit;
    SetCapture();
    UiEvent click;
    click.type = EventType::kDoubleClick;
    click.point = point;
    click.modifiers = modifiers;
    DispatchTo(hit, click);
}

void PaintManager::OnContextMenu(Point point) {
    UiContext::DispatchScope scope(context_);
    mouse_ = point;
    UiEvent menu;
    menu.type = EventType::kContextMenu;
    menu.point = point;
    DispatchTo(HitTest(point), menu);
}

void PaintManager::OnWheel(Point point, int delta, unsigned modifiers) {
    UiContext::DispatchScope scope(context_);
    mouse_ = point;
    UiEvent wheel;
    wheel.type = EventType::kScrollWheel;
    wheel.point = point;
    wheel.wheel_delta = delta;
    wheel.modifiers = modifiers;
    DispatchTo(HitTest(point), wheel);
    // The wheel may have scrolled other controls under the mouse.
    UpdateHot(point, modifiers);
}

void PaintManager::OnKeyDown(std::uint32_t virtual_key, unsigned modifiers) {
    // Tab and Shift+Tab without Ctrl or Alt move focus and are not dispatched; Shift reverses the
    // direction.
    if (virtual_key == kKeyTab && (modifiers & (kModCtrl | kModAlt)) == 0) {
        MoveFocus((modifiers & kModShift) == 0);
        return;
    }
    UiEvent key;
    key.type = EventType::kKeyDown;
    key.point = mouse_;
    key.key = virtual_key;
    key.modifiers = modifiers;
    DispatchTo(KeyTarget(), key);
}

void PaintManager::OnChar(char32_t code_point) {
    UiEvent key;
    key.type = EventType::kChar;
    key.point = mouse_;
    key.key = static_cast<std::uint32_t>(code_point);
    DispatchTo(KeyTarget(), key);
}

Control* PaintManager::KeyTarget() const {
    // A pop-up (a combo's open list) takes no focus: its content hears the keys, and what it
    // leaves goes on to its owner (the combo).
    if (focus_ == nullptr && root_ != nullptr && !owned_root_) {
        return root_;
    }
    return focus_;
}

void PaintManager::OnWindowDeactivated() {
    UiContext::DispatchScope scope(context_);
    ReleaseCapture();
    // Ends any press without a click: capture is released and the pressed control gets a button up
    // at a point far from every control.
    Control* target = click_;
    click_ = nullptr;
    // A button up outside every control ends a press without a click.
    UiEvent up;
    up.type = EventType::kButtonUp;
    up.point = {INT_MIN / 2, INT_MIN / 2};
    DispatchTo(target, up);
}

void PaintManager::OnPopupDismissed() {
    UiContext::DispatchScope scope(context_);
    if (dismiss_) {
        // The handler is copied before the call so it survives if it resets dismiss_.
        const std::function<void()> handler = dismiss_;
        handler();
    }
}

void PaintManager::AddFont(int id, const FontSpec& font, bool is_default, bool shared) {
    // Shared fonts go to the context; local ones replace an entry with the same id or are
    // appended.
    if (shared) {
        context_.AddSharedFont(id, font, is_default);
    } else {
        auto it =
            std::find_if(fonts_.begin(), fonts_.end(), [id](const Font& f) { return f.id == id; });
        if (it != fonts_.end()) {
            it->description = font;
        } else {
            fonts_.push_back({font, id});
        }
        if (is_default) {
            default_font_ = font;
        }
    }
    Invalidate();
}

void PaintManager::RemoveAllFonts() {
    // Besides the local fonts, the context's shared fonts are removed too.
    fonts_.clear();
    default_font_.reset();
    context_.RemoveSharedFonts();
    Invalidate();
}

FontSpec PaintManager::GetFont(int id) const {
    // Lookup order is local id, shared id, local default, shared default, else an empty family of
    // size 12. The size is scaled on each lookup, so stored sizes are 96 dpi values: 12 at 144 dpi
    // gives 18.
    FontSpec description{"", 12, false, false, false};
    auto it =
        std::find_if(fonts_.begin(), fonts_.end(), [id](const Font& f) { return f.id == id; });
    if (it != fonts_.end()) {
        description = it->description;
    } else if (const FontSpec* shared = context_.FindSharedFont(id)) {
        description = *shared;
    } else if (default_font_) {
        description = *default_font_;
    } else if (const FontSpec* shared_default = context_.SharedDefaultFont()) {
        description = *shared_default;
    }
    description.size = Scale(description.size);
    return description;
}

void PaintManager::SetDefaultAttributes(std::string_view class_name, std::string_view attributes) {
    // Class names are lowercased on both storing and lookup; a later call replaces the earlier
    // attributes.
    defaults_[ToLower(class_name)] = std::string(attributes);
}

const std::string* PaintManager::GetDefaultAttributes(std::string_view class_name) const {
    auto it = defaults_.find(ToLower(class_name));
    return it != defaults_.end() ? &it->second : nullptr;
}

void PaintManager::AddStyle(std::string_view name, std::string_view attributes) {
    // Unlike class defaults, style names are matched as given, case included.
    styles_[std::string(name)] = std::string(attributes);
}

const std::string* PaintManager::GetStyle(std::string_view name) const {
    auto it = styles_.find(name);
    return it != styles_.end() ? &it->second : nullptr;
}

void PaintManager::AddOptionToGroup(std::string_view group, Control* option) {
    if (group.empty() || option == nullptr) {
        return;
    }
    // The group is created on first use, and each member is stored once.
    std::vector<Control*>& members = option_groups_[std::string(group)];
    if (std::find(members.begin(), members.end(), option) == members.end()) {
        members.push_back(option);
    }
}

void PaintManager::RemoveOptionFromGroup(std::string_view group, Control* option) {
    auto it = option_groups_.find(group);
    if (it == option_groups_.end()) {
        return;
    }
    std::vector<Control*>& members = it->second;
    members.erase(std::remove(members.begin(), members.end(), option), members.end());
    // An empty group is erased, so GetOptionGroup then returns null for it.
    if (members.empty()) {
        option_groups_.erase(it);
    }
}

const std::vector<Control*>* PaintManager::GetOptionGroup(std::string_view group) const {
    auto it = option_groups_.find(group);
    // The pointer points into the map and is invalid once that group is erased.
    return it != option_groups_.end() ? &it->second : nullptr;
}

void PaintManager::ReapControl(Control* control) {
    if (control == nullptr) {
        return;
    }
    // Clears each pointer the manager keeps to the control, releases capture if it was the pressed
    // one, and kills its timers; an owned root is not cleared here.
    if (focus_ == control) {
        focus_ = nullptr;
    }
    if (hot_ == control) {
        hot_ = nullptr;
    }
    if (click_ == control) {
        click_ = nullptr;
        ReleaseCapture();
    }
    if (root_ == control && !owned_root_) {
        root_ = nullptr;
    }
    KillTimers(control);
}

}  // namespace calvorn::dui

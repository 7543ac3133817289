/*
 * A slider built on Progress that maps the value to a thumb position and back, and turns mouse,
 * wheel and arrow-key input into new values and notifications. GetThumbRect and ValueAt use the
 * same track, the control's length minus the scaled thumb size. Horizontal values grow to the
 * right, and vertical values grow upward from the bottom. A press captures the control, moves
 * while captured make the value follow the pointer, and the release sets the final value and sends
 * "valuechanged".
 */
#include "dui/slider.h"

#include <algorithm>

#include "dui/attributes.h"

namespace calvorn::dui {

Rect Slider::GetThumbRect() const {
    const int cx = Scale(thumb_size_.cx);
    const int cy = Scale(thumb_size_.cy);
    // A span of at least 1 avoids dividing by zero when max equals min.
    const int span = std::max(1, GetMaxValue() - GetMinValue());
    const int done = GetValue() - GetMinValue();
    if (IsHorizontal()) {
        // The thumb's left edge moves over width minus thumb width. With a width of 110, a thumb
        // of 10, a range of 0 to 100 and a value of 50, it sits 100 * 50 / 100 = 50 pixels in. The
        // thumb is centred across the axis.
        const int left = rect_.left + (rect_.Width() - cx) * done / span;
        const int top = (rect_.top + rect_.bottom - cy) / 2;
        return {left, top, left + cx, top + cy};
    }
    // Vertical sliders count from the bottom: the minimum puts the thumb on the bottom edge and
    // the maximum puts it on the top.
    const int top = rect_.bottom - cy - (rect_.Height() - cy) * done / span;
    const int left = (rect_.left + rect_.right - cx) / 2;
    return {left, top, left + cx, top + cy};
}

int Slider::ValueAt(Point point) const {
    const int span = GetMaxValue() - GetMinValue();
    if (span <= 0) {
        return GetMinValue();
    }
    int offset = 0;
    int track = 0;
    if (IsHorizontal()) {
        const int cx = Scale(GetThumbSize().cx);
        // The offset is measured from the thumb's centre, so the thumb lands centred under the
        // pointer.
        offset = point.x - rect_.left - cx / 2;
        track = rect_.Width() - cx;
    } else {
        const int cy = Scale(GetThumbSize().cy);
        offset = rect_.bottom - point.y - cy / 2;
        track = rect_.Height() - cy;
    }
    if (track <= 0) {
        return GetMinValue();
    }
    // Adding track / 2 rounds to the nearest value. With span 10 and track 100, an offset of 56
    // gives (560 + 50) / 100 = 6. The clamp pins points past either end to min or max.
    const long value = GetMinValue() + (static_cast<long>(offset) * span + track / 2) / track;
    return static_cast<int>(std::clamp<long>(value, GetMinValue(), GetMaxValue()));
}

void Slider::DoEvent(UiEvent& event) {
    switch (event.type) {
        case EventType::kButtonDown:
        case EventType::kDoubleClick:
            if (IsEnabled() && rect_.Contains(event.point)) {
                SetStateBits(kStatePushed | kStateCaptured, true);
                // A press on the thumb keeps the value, so grabbing the thumb does not make it
                // jump; a press elsewhere moves the value to that point at once. No notification
                // is sent until the release.
                if (!GetThumbRect().Contains(event.point)) {
                    SetValue(ValueAt(event.point));
                }
                Invalidate();
            }
            return;
        case EventType::kMouseMove:
            if (IsCaptured()) {
                const int value = ValueAt(event.point);
                // "movevaluechanged" is sent only when the value actually changed and sendmove is
                // on.
                if (value != GetValue()) {
                    SetValue(value);
                    if (send_move_) {
                        SendNotify("movevaluechanged");
                    }
                }
            } else {
                // When not dragging, the mouse tracks whether the thumb is hovered, and repaints
                // only when that changes.
                const bool hot = GetThumbRect().Contains(event.point);
                if (hot != thumb_hot_) {
                    thumb_hot_ = hot;
                    Invalidate();
                }
            }
            return;
        case EventType::kButtonUp:
            if (IsCaptured()) {
                SetStateBits(kStatePushed | kStateCaptured, false);
                // The release sets the value from the release point and sends "valuechanged" even
                // when the value did not change.
                SetValue(ValueAt(event.point));
                Invalidate();
                SendNotify("valuechanged");
            }
            return;
        case EventType::kScrollWheel:
            if (IsEnabled()) {
                // The sign of the wheel delta picks the direction. The notification is sent
                // whether or not the value changed.
                SetValue(GetValue() + (event.wheel_delta > 0 ? step_ : -step_));
                SendNotify("valuechanged");
            }
            return;
        case EventType::kKeyDown:
            if (IsEnabled() && (event.key == kKeyLeft || event.key == kKeyRight ||
                                event.key == kKeyUp || event.key == kKeyDown)) {
                const int old = GetValue();
                // Right and Up raise the value, while Left and Down lower it. Unlike the wheel,
                // keys notify only on a real change.
                const bool up = event.key == kKeyRight || event.key == kKeyUp;
                SetValue(old + (up ? step_ : -step_));
                if (GetValue() != old) {
                    SendNotify("valuechanged");
                }
                return;
            }
            Progress::DoEvent(event);
            return;
        case EventType::kMouseEnter:
            if (IsEnabled()) {
                SetStateBits(kStateHot, true);
                Invalidate();
            }
            return;
        case EventType::kMouseLeave:
            SetStateBits(kStateHot, false);
            // Leaving the control also clears the thumb's hover state, so the hot image does not
            // stay.
            thumb_hot_ = false;
            Invalidate();
            return;
        default:
            Progress::DoEvent(event);
    }
}

void Slider::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "step") {
        // A step below 1, or an unparsable one, becomes 1.
        SetStep(std::max(1, ParseInt(value, 1)));
    } else if (name == "thumbsize") {
        SetThumbSize(ParseSize(value));
    } else if (name == "sendmove") {
        SetSendMove(ParseBool(value));
    } else if (name == "thumbimage") {
        thumb_image_ = value;
    } else if (name == "thumbhotimage") {
        thumb_hot_image_ = value;
    } else if (name == "thumbpushedimage") {
        thumb_pushed_image_ = value;
    } else {
        Progress::SetAttribute(name, value);
    }
}

void Slider::PaintStatusImage(IRenderEngine& engine) {
    // The progress bar is painted first, so the thumb is drawn on top.
    Progress::PaintStatusImage(engine);
    const std::string* image = &thumb_image_;
    // The pushed image is used while captured and the hot image while the thumb is hovered, each
    // only if set; otherwise the normal thumb image is used.
    if (IsCaptured() && !thumb_pushed_image_.empty()) {
        image = &thumb_pushed_image_;
    } else if (thumb_hot_ && !thumb_hot_image_.empty()) {
        image = &thumb_hot_image_;
    }
    DrawImage(engine, *image, GetThumbRect());
}

}  // namespace calvorn::dui

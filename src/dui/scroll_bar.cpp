/*
 * A scroll bar control that keeps a range and a position, derives the thumb rectangle from them
 * and the bar's length, and turns clicks and drags into new positions. With an owner container
 * set, a click or drag hands the new offset to the owner's SetScrollPos and leaves pos_ as it
 * stands; without one it sets pos_ directly. A press on the thumb records where the drag began in
 * dragging_, drag_start_ and drag_start_pos_, each mouse move is measured from that start, and
 * button up clears the drag. Painting lays a background image over the base background, then the
 * thumb as a state image or a filled colour.
 */
#include "dui/scroll_bar.h"

#include <algorithm>

#include "dui/attributes.h"
#include "dui/container.h"

namespace calvorn::dui {

// The program's one theme is dark: a track that sinks into dark lists and panels and a muted
// thumb that lightens under the mouse.
ScrollBar::ScrollBar() {
    SetBkColor(0xFF15181E);
    SetKeyboardEnabled(false);
}

void ScrollBar::SetHorizontal(bool horizontal) {
    horizontal_ = horizontal;
    Invalidate();
}

void ScrollBar::SetScrollRange(int range) {
    // A negative range becomes 0, and the position is pulled back into the new range: shrinking
    // the range from 300 to 100 with the position at 250 leaves it at 100.
    range_ = std::max(0, range);
    pos_ = std::clamp(pos_, 0, range_);
    Invalidate();
}

void ScrollBar::SetScrollPos(int pos) {
    pos = std::clamp(pos, 0, range_);
    // An unchanged position causes no repaint.
    if (pos == pos_) {
        return;
    }
    pos_ = pos;
    Invalidate();
}

Rect ScrollBar::GetThumbRect() const {
    const int track = horizontal_ ? rect_.Width() : rect_.Height();
    // With nothing to scroll or a zero-length bar the thumb is an empty rectangle, which
    // PaintStatusImage skips.
    if (range_ <= 0 || track <= 0) {
        return {};
    }
    // The thumb gets the share track / (track + range) of the bar, but never less than the scaled
    // thickness nor more than the track. For example, track 200 and range 300 give 200 * 200 / 500
    // = 80 pixels. The long arithmetic keeps track * track from overflowing int.
    const int length =
        std::clamp(static_cast<int>(static_cast<long>(track) * track / (track + range_)),
                   std::min(track, Scale(thickness_)), track);
    // The thumb's free travel is split in proportion to the position: with track 200, length 80,
    // range 300 and pos 150, the offset is 120 * 150 / 300 = 60, and pos == range puts it flush
    // with the end.
    const int offset = static_cast<int>(static_cast<long>(track - length) * pos_ / range_);
    if (horizontal_) {
        return {rect_.left + offset, rect_.top, rect_.left + offset + length, rect_.bottom};
    }
    return {rect_.left, rect_.top + offset, rect_.right, rect_.top + offset + length};
}

// Only this bar's axis changes; the other axis keeps the owner's current scroll offset.
void ScrollBar::ScrollOwnerTo(int pos) {
    if (owner_ == nullptr) {
        SetScrollPos(pos);
        return;
    }
    Size scroll = owner_->GetScrollPos();
    if (horizontal_) {
        scroll.cx = pos;
    } else {
        scroll.cy = pos;
    }
    owner_->SetScrollPos(scroll);
}

void ScrollBar::DoEvent(UiEvent& event) {
    switch (event.type) {
        case EventType::kButtonDown:
        case EventType::kDoubleClick: {
            if (!IsEnabled() || range_ <= 0) {
                return;
            }
            const Rect thumb = GetThumbRect();
            if (thumb.Contains(event.point)) {
                dragging_ = true;
                drag_start_ = event.point;
                drag_start_pos_ = pos_;
                SetStateBits(kStatePushed | kStateCaptured, true);
            } else {
                // A click on the track moves one page, the bar's own length, towards the click.
                // With a height of 200 and pos 50, a click above the thumb asks for -150; only the
                // ownerless path clamps that.
                const int page = horizontal_ ? rect_.Width() : rect_.Height();
                const bool before =
                    horizontal_ ? event.point.x < thumb.left : event.point.y < thumb.top;
                ScrollOwnerTo(before ? pos_ - page : pos_ + page);
            }
            Invalidate();
            return;
        }
        case EventType::kMouseMove:
            if (dragging_) {
                const Rect thumb = GetThumbRect();
                // The drag maps thumb travel to range. With range 300 and free travel 120, a
                // 40-pixel move gives 40 * 300 / 120 = 100 past drag_start_pos_. Measuring from
                // the press each time keeps rounding from adding up over many moves.
                const int track =
                    horizontal_ ? rect_.Width() - thumb.Width() : rect_.Height() - thumb.Height();
                const int moved =
                    horizontal_ ? event.point.x - drag_start_.x : event.point.y - drag_start_.y;
                // When the thumb fills the bar there is no travel, and the check avoids dividing
                // by zero.
                if (track > 0) {
                    ScrollOwnerTo(drag_start_pos_ +
                                  static_cast<int>(static_cast<long>(moved) * range_ / track));
                }
            }
            return;
        case EventType::kButtonUp:
            // A release anywhere ends the drag.
            dragging_ = false;
            SetStateBits(kStatePushed | kStateCaptured, false);
            Invalidate();
            return;
        case EventType::kMouseEnter:
            SetStateBits(kStateHot, true);
            Invalidate();
            return;
        case EventType::kMouseLeave:
            SetStateBits(kStateHot, false);
            Invalidate();
            return;
        default:
            Control::DoEvent(event);
    }
}

void ScrollBar::SetAttribute(std::string_view name, std::string_view value) {
    // An unparsable colour leaves the current one unchanged.
    auto color = [&](Color& target) {
        if (auto c = ParseColor(value)) {
            target = *c;
        }
    };
    if (name == "hor") {
        SetHorizontal(ParseBool(value));
    } else if (name == "range") {
        SetScrollRange(ParseInt(value));
    } else if (name == "scrollpos") {
        SetScrollPos(ParseInt(value));
    } else if (name == "linesize") {
        SetLineSize(std::max(1, ParseInt(value, 8)));
    } else if ((name == "width" && !horizontal_) || (name == "height" && horizontal_)) {
        thickness_ = std::max(1, ParseInt(value, 8));
    } else if (name == "thumbcolor") {
        color(thumb_color_);
    } else if (name == "thumbhotcolor") {
        color(thumb_hot_color_);
    } else if (name == "thumbnormalimage") {
        thumb_image_ = value;
    } else if (name == "thumbhotimage") {
        thumb_hot_image_ = value;
    } else if (name == "thumbpushedimage") {
        thumb_pushed_image_ = value;
    } else if (name == "bknormalimage") {
        bk_normal_image_ = value;
    } else {
        Control::SetAttribute(name, value);
    }
}

void ScrollBar::PaintBkImage(IRenderEngine& engine) {
    // The base background comes first, so the track image is drawn over it.
    Control::PaintBkImage(engine);
    DrawImage(engine, bk_normal_image_);
}

void ScrollBar::PaintStatusImage(IRenderEngine& engine) {
    const Rect thumb = GetThumbRect();
    if (thumb.IsEmpty()) {
        return;
    }
    // The pushed image is used while dragging and the hot image while hovered, each only if set;
    // otherwise the normal thumb image is used.
    const std::string* image = &thumb_image_;
    if (dragging_ && !thumb_pushed_image_.empty()) {
        image = &thumb_pushed_image_;
    } else if (IsHot() && !thumb_hot_image_.empty()) {
        image = &thumb_hot_image_;
    }
    if (!image->empty()) {
        DrawImage(engine, *image, thumb);
        return;
    }
    // Without any thumb image the thumb is filled, in the hot colour while hovered or dragged.
    const Color color = IsHot() || dragging_ ? thumb_hot_color_ : thumb_color_;
    if (IsDrawn(color)) {
        engine.FillRect(thumb, color);
    }
}

}  // namespace calvorn::dui

/*
 * Draws a label's displayed text inside its rectangle less the scaled text padding, in the
 * disabled colour when the control or an ancestor is disabled.
 */
#include "dui/label.h"

namespace calvorn::dui {

void Label::PaintText(IRenderEngine& engine) {
    const std::string text = GetText();
    if (text.empty()) {
        return;
    }
    DrawTextIn(engine, text, IsEnabled() ? GetTextColor() : GetDisabledTextColor());
}

void Label::DrawTextIn(IRenderEngine& engine, const std::string& text, Color color,
                       bool as_image) const {
    if (text.empty() || !IsDrawn(color)) {
        return;
    }
    // Text padding is held in 96-DPI units, so it is scaled before shrinking the window-pixel
    // rectangle.
    const Rect area = rect_.Deflate(Scale(GetTextPadding()));
    if (as_image) {
        engine.DrawTextImage(area, text, ResolveFont(GetFont()), color, GetTextStyle());
    } else {
        engine.DrawText(area, text, ResolveFont(GetFont()), color, GetTextStyle());
    }
}

}  // namespace calvorn::dui

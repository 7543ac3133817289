#include "ui/controls/device_key_button.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "dui/container.h"

namespace calvorn::ui {

namespace {

// The key cap sits inside the button's rectangle with a small gap, so neighbouring keys stay
// apart, and has rounded corners.
constexpr int kKeyCapInset = 1;
constexpr int kKeyCapRadius = 4;
// Legends over lit caps, and the ring that marks a selected key.
constexpr dui::Color kDarkLegend = 0xFF15181E;
constexpr dui::Color kLightLegend = 0xFFF2F4F8;
constexpr dui::Color kSelectedRing = 0xFFFFFFFF;
// Caps at least this light (0..255, by perceived luminance) get the dark legend.
constexpr int kLightCapLuminance = 140;

std::uint32_t Scaled(std::uint32_t component, int brightness) {
    return component * static_cast<std::uint32_t>(brightness) / 255;
}

}  // namespace

void CDeviceKeyButtonUI::SetLightColor(std::uint32_t colour, int brightness, bool shown) {
    brightness = std::clamp(brightness, 0, 255);
    if (colour == light_colour_ && brightness == light_brightness_ && shown == light_shown_) {
        return;
    }
    // A plain cap changing colour is the live part; anything else changes the static look.
    const bool live_only = shown && light_shown_ && light_image_.empty();
    light_colour_ = colour;
    light_brightness_ = brightness;
    light_shown_ = shown;
    if (live_only) {
        InvalidateLive();
    } else {
        Invalidate();
    }
}

void CDeviceKeyButtonUI::SetRubberBandSelected(int selected) {
    if (rubber_band_selected_ == selected) {
        return;
    }
    rubber_band_selected_ = selected;
    Invalidate();
}

dui::Color CDeviceKeyButtonUI::LegendColorOn(dui::Color cap) {
    const int red = static_cast<int>((cap >> 16) & 0xFF);
    const int green = static_cast<int>((cap >> 8) & 0xFF);
    const int blue = static_cast<int>(cap & 0xFF);
    const int luminance = (299 * red + 587 * green + 114 * blue) / 1000;
    return luminance >= kLightCapLuminance ? kDarkLegend : kLightLegend;
}

void CDeviceKeyButtonUI::SetKeySetHidden(bool hidden) {
    if (keyset_hidden_ == hidden) {
        return;
    }
    keyset_hidden_ = hidden;
    Invalidate();
}

void CDeviceKeyButtonUI::DoEvent(dui::UiEvent& event) {
    if (event.type == dui::EventType::kDoubleClick) {
        if (GetPos().Contains(event.point) && IsEnabled()) {
            SetStateBits(dui::kStatePushed | dui::kStateCaptured, true);
            Invalidate();
            SendNotify("dbclick");
        }
        return;
    }
    dui::Button::DoEvent(event);
}

void CDeviceKeyButtonUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "lightimage") {
        light_image_ = value;
        Invalidate();
    } else if (name == "keysetimage") {
        keyset_image_ = value;
        Invalidate();
    } else if (name == "gmnametextcolor") {
        // Accepted for the layouts that carry it; it changes nothing.
    } else {
        dui::Button::SetAttribute(name, value);
    }
}

void CDeviceKeyButtonUI::PaintStatusImage(dui::IRenderEngine& engine) {
    dui::Button::PaintStatusImage(engine);
    if (light_shown_) {
        if (light_image_.empty()) {
            // In a layer the cap is a hole that PaintLive fills underneath.
            if (const std::optional<dui::Rect> cap = KeyCap()) {
                if (engine.PaintingLayer()) {
                    engine.EraseRoundRect(*cap, kKeyCapRadius, kKeyCapRadius);
                } else {
                    engine.FillRoundRect(*cap, kKeyCapRadius, kKeyCapRadius,
                                         LightArgb(light_brightness_));
                }
            }
        } else {
            DrawImage(engine, light_image_, LightArgb(255), light_brightness_);
        }
    }
    if (!keyset_hidden_) {
        DrawImage(engine, keyset_image_);
    }
}

void CDeviceKeyButtonUI::PaintText(dui::IRenderEngine& engine) {
    if (!PlainCapShown()) {
        dui::Button::PaintText(engine);
        return;
    }
    // In a layer the legend belongs to the live part, under the picture's hole.
    if (!engine.PaintingLayer()) {
        DrawTextIn(engine, GetText(), LegendColor(), true);
    }
}

dui::Color CDeviceKeyButtonUI::LegendColor() const {
    const dui::Color legend = LegendColorOn(LightArgb(light_brightness_));
    return IsEnabled() ? legend : DisabledLegend(legend);
}

dui::Color CDeviceKeyButtonUI::DisabledLegend(dui::Color legend) {
    return (legend & 0x00FFFFFFu) | 0x80000000u;
}

void CDeviceKeyButtonUI::PaintBorder(dui::IRenderEngine& engine) {
    dui::Button::PaintBorder(engine);
    if (rubber_band_selected_ != 0) {
        engine.DrawRoundRect(GetPos(), 2, kKeyCapRadius + 1, kKeyCapRadius + 1, kSelectedRing);
    }
}

void CDeviceKeyButtonUI::PaintLive(dui::IRenderEngine& engine) {
    if (!PlainCapShown() || !IsVisible()) {
        return;
    }
    // A square is enough: the layer's picture keeps the rounded corners around the hole.
    // The legend shows through the cap's hole only: it is the cap's live text, drawn from the
    // layer's legend pictures without looking the text up again each frame.
    if (const std::optional<dui::Rect> cap = KeyCap()) {
        engine.FillRect(*cap, LightArgb(light_brightness_));
        // The cap of a key disabled on its own is faded by the hole its faded picture leaves
        // only partly erased; its legend is marked in the faded colour. Live parts are only
        // painted for an enabled layer, so this key is enabled unless on its own: its legend
        // colour needs no walk up the tree, which a hundred keys would make each frame.
        dui::Color legend = LegendColorOn(LightArgb(light_brightness_));
        if (!IsOwnEnabled()) {
            legend = DisabledLegend(legend);
            const auto alpha = static_cast<dui::Color>(
                std::lround(static_cast<double>(legend >> 24) * dui::kDisabledOpacity));
            legend = (legend & 0x00FFFFFFu) | (alpha << 24);
        }
        engine.MarkLiveText(*cap, legend);
    }
}

void CDeviceKeyButtonUI::PaintLiveText(dui::IRenderEngine& engine, dui::Color color) {
    if (!PlainCapShown() || !IsVisible()) {
        return;
    }
    // The legend shows through the cap's hole only. A legend wider than its cap is cut at the
    // cap, so that none of its ink lies between two caps, where the picture of the next
    // frame need not cover it.
    const std::optional<dui::Rect> cap = KeyCap();
    if (!cap) {
        return;
    }
    engine.PushClip(*cap);
    DrawTextIn(engine, GetText(), color, true);
    engine.PopClip();
}

std::optional<dui::Rect> CDeviceKeyButtonUI::KeyCap() const {
    dui::Rect cap = GetPos();
    cap.left += kKeyCapInset;
    cap.top += kKeyCapInset;
    cap.right -= kKeyCapInset;
    cap.bottom -= kKeyCapInset;
    if (cap.right <= cap.left || cap.bottom <= cap.top) {
        return std::nullopt;
    }
    return cap;
}

dui::Color CDeviceKeyButtonUI::LightArgb(int brightness) const {
    const std::uint32_t red = light_colour_ & 0xFF;
    const std::uint32_t blue = (light_colour_ >> 8) & 0xFF;
    const std::uint32_t green = (light_colour_ >> 16) & 0xFF;
    return 0xFF000000u | (Scaled(red, brightness) << 16) | (Scaled(green, brightness) << 8) |
           Scaled(blue, brightness);
}

}  // namespace calvorn::ui

#pragma once

// What the UI layer asks of a painter. The Qt host implements it over QPainter; tests use
// RecordingRenderEngine to assert paint output. One engine object serves one paint pass of
// one window; all coordinates are physical window pixels.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dui/geometry.h"

namespace calvorn::dui {

// Text layout flags for DrawText.
enum TextFormat : unsigned {
    kTextLeft = 0x0,
    kTextCenter = 0x1,
    kTextRight = 0x2,
    kTextTop = 0x0,
    kTextVCenter = 0x4,
    kTextBottom = 0x8,
    kTextSingleLine = 0x20,     // no line breaks
    kTextWordBreak = 0x10,      // wrap at word boundaries
    kTextEndEllipsis = 0x8000,  // "..." when the text does not fit
};

// A font as the engine needs it: face, pixel size already scaled for the window's DPI.
struct FontSpec {
    std::string face;
    int size = 12;
    bool bold = false;
    bool underline = false;
    bool italic = false;
    bool operator==(const FontSpec&) const = default;
};

// One image to draw, decoded from an image string by the layer.
struct ImageDraw {
    std::string path;            // resolved file path
    Rect dest;                   // where to draw, window pixels
    std::optional<Rect> source;  // part of the image, image pixels; whole image when unset
    Rect corner;                 // nine-patch margins in image pixels (all 0: plain stretch)
    bool hole = false;           // nine-patch without its centre
    bool xtiled = false;         // tile horizontally instead of stretching
    bool ytiled = false;         // tile vertically instead of stretching
    std::optional<Color> mask;   // pixels of this RGB colour are drawn transparent
    int fade = 255;              // opacity 0..255
    std::optional<Color> tint;   // when set, each pixel's RGB is multiplied by this RGB
};

class IRenderEngine {
public:
    virtual ~IRenderEngine() = default;

    virtual void FillRect(const Rect& rect, Color color) = 0;
    // A border of `width` pixels inside `rect`.
    virtual void DrawRect(const Rect& rect, int width, Color color) = 0;
    // Rounded rectangles with corner radii rx, ry; anti-aliased.
    virtual void FillRoundRect(const Rect& rect, int rx, int ry, Color color) = 0;
    virtual void DrawRoundRect(const Rect& rect, int width, int rx, int ry, Color color) = 0;
    // The ellipse inscribed in `rect`; anti-aliased.
    virtual void FillEllipse(const Rect& rect, Color color) = 0;
    // A pie of the ellipse inscribed in `rect`. Angles in degrees, measured clockwise from
    // the positive x axis as seen on screen (y grows downwards); anti-aliased.
    virtual void FillPie(const Rect& rect, double start_degrees, double sweep_degrees,
                         Color color) = 0;
    // UTF-8 text in `rect` with the TextFormat flags in `format`.
    virtual void DrawText(const Rect& rect, std::string_view text, const FontSpec& font,
                          Color color, unsigned format) = 0;
    // The same text drawn as a kept picture of itself (anti-aliased on a transparent ground
    // and blended as an image): it looks the same over any background and wherever it is
    // drawn, into a layer's picture or the window, and drawing it again costs one blit.
    // For short labels repainted often over changing colours (key legends). Engines that keep
    // no pictures draw the text.
    virtual void DrawTextImage(const Rect& rect, std::string_view text, const FontSpec& font,
                               Color color, unsigned format) {
        DrawText(rect, text, font, color, format);
    }
    // An image that cannot be loaded draws nothing.
    virtual void DrawImage(const ImageDraw& image) = 0;
    // Everything drawn until the matching PopOpacity is blended at `opacity` (0..1) times the
    // current opacity: disabled controls are drawn faded. Engines may ignore it.
    virtual void PushOpacity(double /*opacity*/) {}
    virtual void PopOpacity() {}
    // Clip to the intersection of `rect` and the current clip until the matching PopClip.
    virtual void PushClip(const Rect& rect) = 0;
    virtual void PopClip() = 0;

    // --- layers ---
    // A container whose children change a small part of their look many times a second (the
    // light colours of a key picture) can be painted as a layer: its static look is painted
    // once into a picture that the engine keeps, with holes where those live parts show, and
    // each later paint fills the live parts and draws the kept picture over them.

    // Whether this engine keeps layers. Without them a layered container paints as any other.
    virtual bool KeepsLayers() const { return false; }
    // True while painting a layer's picture: live parts leave holes instead of painting.
    virtual bool PaintingLayer() const { return false; }
    // Draws `owner`'s layer over `rect`, painting it anew with `paint` unless the kept one was
    // painted for the same `generation` and rectangle.
    virtual void DrawLayer(const void* /*owner*/, std::uint64_t /*generation*/,
                           const Rect& /*rect*/, const std::function<void(IRenderEngine&)>& paint) {
        paint(*this);
    }
    // For a layer that hides everything beneath it (an opaque background): draws the part of
    // `owner`'s picture that no live part shows through, before the live parts are painted,
    // and says whether it did. The DrawLayer that follows then only blends the picture's edges
    // around the live parts. Painting `paint` as DrawLayer does; nothing by default.
    virtual bool DrawLayerUnder(const void* /*owner*/, std::uint64_t /*generation*/,
                                const Rect& /*rect*/,
                                const std::function<void(IRenderEngine&)>& /*paint*/) {
        return false;
    }
    // Makes the rounded rectangle transparent (anti-aliased): a hole in a layer's picture.
    virtual void EraseRoundRect(const Rect& /*rect*/, int /*rx*/, int /*ry*/) {}

    // --- live texts of a layer ---
    // Texts over a layer's live parts whose colour follows the live part beneath them (key
    // legends: dark on light caps, light on dark ones): their look changes with the layer's
    // generation, their colour with every frame. While the live parts are painted, each such
    // text marks the live part it lies on and the colour it shows in now (MarkLiveText, within
    // the current clip); then DrawLiveTexts draws all of them: for each colour marked, a kept
    // picture of every live text of the layer in that colour (`paint(engine, colour)`), painted
    // again only for a new generation or rectangle, copied into the areas marked with it. A
    // text shows only inside the area it marked.
    virtual void MarkLiveText(const Rect& /*area*/, Color /*color*/) {}
    // For a frame in which only the live parts of a layer that hides everything beneath it
    // changed (in `dirty`), with the target still holding that layer as last painted (a window
    // that keeps its pixels) and nothing painted over it: repaints only the live parts
    // (`paint_live`, as for PaintLive; all of them, which gives the same pixels outside
    // `dirty`) with the kept picture of `owner` for `generation` and `rect` over them and
    // their live texts (`paint_texts`, as for DrawLiveTexts), and says whether it did. It does
    // not when it keeps no such picture, the target or the live parts are not ones it can
    // repaint so, or `paint_live` draws anything but opaque rectangles and marked texts; then
    // it has drawn nothing. Nothing by default.
    virtual bool DrawLiveParts(const void* /*owner*/, std::uint64_t /*generation*/,
                               const Rect& /*rect*/, const Rect& /*dirty*/,
                               const std::function<void(IRenderEngine&)>& /*paint_live*/,
                               const std::function<void(IRenderEngine&, Color)>& /*paint_texts*/) {
        return false;
    }
    virtual void DrawLiveTexts(const void* /*owner*/, std::uint64_t /*generation*/,
                               const Rect& /*rect*/,
                               const std::function<void(IRenderEngine&, Color)>& /*paint*/) {}
};

}  // namespace calvorn::dui

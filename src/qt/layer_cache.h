#pragma once

// The kept pictures of layered containers (see the layers of dui::IRenderEngine), one per
// container, and their live-text pictures, one per container and colour, for one window. A
// picture is used again only for the generation, rectangle and pixel ratio it was painted
// for; beyond kMaxLayers (kMaxTextPictures) the least recently drawn are dropped. UI thread
// only.

#include <QImage>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "dui/geometry.h"

namespace calvorn::qt {

class LayerCache {
public:
    static constexpr std::size_t kMaxLayers = 8;

    // A pixel of a picture (premultiplied) at a window position, and that position's index
    // in the pixels of the window image it is drawn into.
    struct Pixel {
        int x = 0;
        int y = 0;
        std::size_t offset = 0;
        QRgb colour = 0;
    };
    // A key for a rectangle of window pixels.
    static std::uint64_t RectKey(const QRect& rect);

    // A layer's picture. When every pixel of it that is not opaque lies in one of its holes,
    // also its opaque copy (`under`, copied beneath the live parts, which then cover the
    // holes) and the bands of rows (window pixels) in which a hole shows anything of the
    // picture (its soft edges, a ring drawn over it), the only rows blended over the live
    // parts; else `under` is null.
    //
    // For live parts repainted alone (QtRenderEngine::DrawLiveParts), by live part, found on
    // first use: where the picture is not opaque over it (rows of pixels the live part's
    // colour fills) and where it is partly transparent (pixels blended over them); and the
    // live parts last repainted so, with their plans and whether any two of them overlap.
    struct Span {
        std::size_t offset = 0;  // of its first pixel, as Pixel's
        int length = 0;
    };
    // Premultiplied colours to blend over the pixels at their offsets (as Pixel's), kept
    // apart for blending four at a time.
    struct Blend {
        std::vector<std::uint32_t> offsets;
        std::vector<QRgb> colours;
        void Add(const Pixel& pixel) {
            offsets.push_back(static_cast<std::uint32_t>(pixel.offset));
            colours.push_back(pixel.colour);
        }
    };
    struct LivePlan {
        std::vector<Span> fills;
        Blend edges;
    };
    struct Picture {
        QImage image;
        QImage under;
        std::vector<QRect> edges;
        mutable std::unordered_map<std::uint64_t, LivePlan> live_plans;
        mutable std::size_t live_stride = 0;  // pixels per row of the image the plans index
        struct LiveParts {
            std::vector<QRect> areas;
            std::vector<const LivePlan*> plans;  // into live_plans, one per area
            // The rows all of them fill, with the index of the part, in the order of the
            // pixels.
            struct Fill {
                Span span;
                std::size_t part = 0;
            };
            std::vector<Fill> fills;
            // The soft pixels of all of them, in the order of the pixels.
            Blend edges;
            bool overlap = false;
        };
        mutable LiveParts live_parts;
    };

    // `owner`'s picture when it was painted for these, else null.
    const Picture* Find(const void* owner, std::uint64_t generation, const QRect& rect,
                        qreal ratio);
    // Keeps `picture` as `owner`'s picture, in place of any earlier one; returns it.
    const Picture& Store(const void* owner, std::uint64_t generation, const QRect& rect,
                         Picture picture);
    std::size_t Size() const { return entries_.size(); }

    // A picture of a layer's live texts in one colour, with the inked part (the smallest
    // rectangle holding every pixel that is not transparent) of each area drawn from it so far,
    // and for live parts repainted alone its pixels that are not transparent, by area.
    struct TextPicture {
        QImage image;
        std::unordered_map<std::uint64_t, QRect> inked;
        // The inked pixels of an area where the layer's picture is not opaque, by area.
        std::unordered_map<std::uint64_t, Blend> ink;
        std::size_t ink_stride = 0;  // pixels per row of the image `ink` indexes
    };
    static constexpr std::size_t kMaxTextPictures = 16;
    TextPicture* FindTexts(const void* owner, dui::Color color, std::uint64_t generation,
                           const QRect& rect, qreal ratio);
    TextPicture& StoreTexts(const void* owner, dui::Color color, std::uint64_t generation,
                            const QRect& rect, QImage image);

private:
    struct TextEntry {
        const void* owner = nullptr;
        dui::Color color = 0;
        std::uint64_t generation = 0;
        QRect rect;
        TextPicture picture;
    };
    std::vector<TextEntry> texts_;  // most recently drawn first

    struct Entry {
        const void* owner = nullptr;
        std::uint64_t generation = 0;
        QRect rect;
        Picture picture;
    };

    // Most recently drawn first.
    std::vector<Entry> entries_;
};

}  // namespace calvorn::qt

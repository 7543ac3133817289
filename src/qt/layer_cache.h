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

    // A layer's picture. When every pixel of it that is not opaque lies in one of its holes,
    // also its opaque copy (`under`, copied beneath the live parts, which then cover the
    // holes) and the bands of rows (window pixels) in which a hole shows anything of the
    // picture (its soft edges, a ring drawn over it), the only rows blended over the live
    // parts; else `under` is null.
    struct Picture {
        QImage image;
        QImage under;
        std::vector<QRect> edges;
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
    // by area.
    struct TextPicture {
        QImage image;
        std::unordered_map<std::uint64_t, QRect> inked;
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

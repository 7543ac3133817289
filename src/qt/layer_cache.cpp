/*
 * Caches, per window, layer pictures keyed by owner and live-text pictures keyed by owner and
 * colour, each kept in a vector ordered most recently drawn first. A lookup hits only when
 * generation, rectangle and pixel ratio all match, and then moves that entry to the front. Storing
 * replaces the owner's entry and drops the last entry once the cap is passed.
 */
#include "qt/layer_cache.h"

#include <algorithm>
#include <utility>

namespace calvorn::qt {

// Packs x, y, width and height, each cut to its low 16 bits, into one key: (10, 20, 300, 40) gives
// 0x000A0014012C0028.
std::uint64_t LayerCache::RectKey(const QRect& rect) {
    return (static_cast<std::uint64_t>(static_cast<std::uint16_t>(rect.x())) << 48) |
           (static_cast<std::uint64_t>(static_cast<std::uint16_t>(rect.y())) << 32) |
           (static_cast<std::uint64_t>(static_cast<std::uint16_t>(rect.width())) << 16) |
           static_cast<std::uint64_t>(static_cast<std::uint16_t>(rect.height()));
}

const LayerCache::Picture* LayerCache::Find(const void* owner, std::uint64_t generation,
                                            const QRect& rect, qreal ratio) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [owner](const Entry& entry) { return entry.owner == owner; });
    if (it == entries_.end() || it->generation != generation || it->rect != rect ||
        it->picture.image.devicePixelRatio() != ratio) {
        return nullptr;
    }
    // Rotating moves the hit to the front and shifts the entries before it back one, so the order
    // stays most recent first.
    std::rotate(entries_.begin(), it, it + 1);
    return &entries_.front().picture;
}

const LayerCache::Picture& LayerCache::Store(const void* owner, std::uint64_t generation,
                                             const QRect& rect, Picture picture) {
    std::erase_if(entries_, [owner](const Entry& entry) { return entry.owner == owner; });
    entries_.insert(entries_.begin(), Entry{owner, generation, rect, std::move(picture)});
    // The erase leaves at most one entry per owner, so only a ninth distinct owner pushes out the
    // least recently drawn.
    if (entries_.size() > kMaxLayers) {
        entries_.pop_back();
    }
    return entries_.front().picture;
}

LayerCache::TextPicture* LayerCache::FindTexts(const void* owner, dui::Color color,
                                               std::uint64_t generation, const QRect& rect,
                                               qreal ratio) {
    const auto it = std::find_if(texts_.begin(), texts_.end(), [owner, color](const auto& entry) {
        return entry.owner == owner && entry.color == color;
    });
    if (it == texts_.end() || it->generation != generation || it->rect != rect ||
        it->picture.image.devicePixelRatio() != ratio) {
        return nullptr;
    }
    std::rotate(texts_.begin(), it, it + 1);
    return &texts_.front().picture;
}

LayerCache::TextPicture& LayerCache::StoreTexts(const void* owner, dui::Color color,
                                                std::uint64_t generation, const QRect& rect,
                                                QImage image) {
    std::erase_if(texts_, [owner, color](const TextEntry& entry) {
        return entry.owner == owner && entry.color == color;
    });
    // A new text picture starts with empty inked and ink maps and a zero stride.
    texts_.insert(texts_.begin(),
                  TextEntry{owner, color, generation, rect, {std::move(image), {}, {}, 0}});
    if (texts_.size() > kMaxTextPictures) {
        texts_.pop_back();
    }
    return texts_.front().picture;
}

}  // namespace calvorn::qt

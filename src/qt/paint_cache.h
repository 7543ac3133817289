#pragma once

// Texts the render engine draws again and again, kept laid out: single-line texts by text and
// font. The key picture of a device page repaints every key label 20 times a second while a
// light effect runs, and laying each label out anew was a large part of that cost. Used on
// the GUI thread only.

#include <QCache>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <QString>
#include <functional>
#include <string>
#include <unordered_map>

#include "dui/render_engine.h"

namespace calvorn::qt {

class PaintCache {
public:
    // `text` laid out once in `font`, the QFont of `description`.
    const QStaticText& Text(const QString& text, const dui::FontSpec& description,
                            const QFont& font);

    // The picture kept under `key`; when there is none, a transparent premultiplied picture of
    // `size` (device independent pixels) at `ratio` that `draw` paints (given its rectangle).
    // Looking a picture up costs one string hash: legends are drawn 20 times a second.
    const QImage& TextImage(const std::string& key, QSize size, qreal ratio,
                            const std::function<void(QPainter&, const QRect&)>& draw);

private:
    static QString Key(const QString& text, const dui::FontSpec& description);

    // Drops the least recently used texts beyond this many.
    QCache<QString, QStaticText> texts_{2048};
    static constexpr std::size_t kMaxTextImages = 2048;
    std::unordered_map<std::string, QImage> images_;
};

}  // namespace calvorn::qt

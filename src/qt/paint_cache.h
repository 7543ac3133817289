#pragma once

// Texts the render engine draws again and again, kept laid out: single-line texts by text and
// font. The key picture of a device page repaints every key label 20 times a second while a
// light effect runs, and laying each label out anew was a large part of that cost. Used on
// the GUI thread only.

#include <QCache>
#include <QFont>
#include <QImage>
#include <QStaticText>
#include <QString>

#include "dui/render_engine.h"

namespace calvorn::qt {

class PaintCache {
public:
    // `text` laid out once in `font`, the QFont of `description`.
    const QStaticText& Text(const QString& text, const dui::FontSpec& description,
                            const QFont& font);

    // `text` drawn once in `color` into a transparent premultiplied picture of `size` (device
    // independent pixels) at `ratio`, placed by the Qt alignment `flags`.
    const QImage& TextImage(const QString& text, const dui::FontSpec& description,
                            const QFont& font, QRgb color, int flags, QSize size, qreal ratio);

private:
    static QString Key(const QString& text, const dui::FontSpec& description);

    // Drops the least recently used texts beyond this many.
    QCache<QString, QStaticText> texts_{2048};
    // Pictures cost their pixels (a key legend about 4 KB); the cache counts kilobytes.
    QCache<QString, QImage> images_{4096};
    QImage oversized_;
};

}  // namespace calvorn::qt

#include "qt/paint_cache.h"

#include <memory>

namespace calvorn::qt {

QString PaintCache::Key(const QString& text, const dui::FontSpec& description) {
    // Built from the description rather than QFont::key(), which formats every attribute.
    const int style = (description.size << 3) | (description.bold ? 4 : 0) |
                      (description.underline ? 2 : 0) | (description.italic ? 1 : 0);
    QString key = QString::fromStdString(description.face);
    key += QLatin1Char('\x1f');
    key += QString::number(style);
    key += QLatin1Char('\x1f');
    key += text;
    return key;
}

const QImage& PaintCache::TextImage(const std::string& key, QSize size, qreal ratio,
                                    const std::function<void(QPainter&, const QRect&)>& draw) {
    if (const auto found = images_.find(key); found != images_.end()) {
        return found->second;
    }
    if (images_.size() >= kMaxTextImages) {
        // Legends of a few pages fit many times over; a cache this full holds mostly stale
        // pictures (old colours or sizes), so it starts again.
        images_.clear();
    }
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        draw(painter, QRect(QPoint(0, 0), size));
    }
    return images_.emplace(key, std::move(image)).first->second;
}

const QStaticText& PaintCache::Text(const QString& text, const dui::FontSpec& description,
                                    const QFont& font) {
    const QString key = Key(text, description);
    if (QStaticText* cached = texts_.object(key)) {
        return *cached;
    }
    auto laid_out = std::make_unique<QStaticText>(text);
    laid_out->setTextFormat(Qt::PlainText);
    laid_out->setPerformanceHint(QStaticText::AggressiveCaching);
    laid_out->prepare(QTransform(), font);
    QStaticText* stored = laid_out.get();
    texts_.insert(key, laid_out.release());
    return *stored;
}

}  // namespace calvorn::qt

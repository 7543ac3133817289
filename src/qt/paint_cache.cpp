#include "qt/paint_cache.h"

#include <QPainter>
#include <algorithm>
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

const QImage& PaintCache::TextImage(const QString& text, const dui::FontSpec& description,
                                    const QFont& font, QRgb color, int flags, QSize size,
                                    qreal ratio) {
    QString key = Key(text, description);
    key += QLatin1Char('\x1f');
    key += QString::number(color, 16);
    key += QLatin1Char('\x1f');
    key += QString::number(flags);
    key += QLatin1Char('\x1f');
    key += QString::number(size.width());
    key += QLatin1Char('x');
    key += QString::number(size.height());
    key += QLatin1Char('@');
    key += QString::number(ratio);
    if (QImage* cached = images_.object(key)) {
        return *cached;
    }
    auto image = std::make_unique<QImage>(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image->setDevicePixelRatio(ratio);
    image->fill(Qt::transparent);
    {
        QPainter painter(image.get());
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(color));
        painter.drawText(QRect(QPoint(0, 0), size), flags, text);
    }
    const auto cost = static_cast<qsizetype>(std::max<qint64>(1, image->sizeInBytes() / 1024));
    if (cost > images_.maxCost()) {
        // Larger than the whole cache: kept only until the next such picture is made.
        oversized_ = std::move(*image);
        return oversized_;
    }
    QImage* stored = image.get();
    images_.insert(key, image.release(), cost);
    return *stored;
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

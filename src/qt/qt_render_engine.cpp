#include "qt/qt_render_engine.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QStaticText>
#include <algorithm>
#include <climits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>

#include "qt/paint_cache.h"

namespace calvorn::qt {

QColor ToQColor(dui::Color color) {
    return QColor::fromRgba(static_cast<QRgb>(color));
}

QRect ToQRect(const dui::Rect& rect) {
    return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

namespace {

QRectF ToQRectF(const dui::Rect& rect) {
    return QRectF(rect.left, rect.top, rect.Width(), rect.Height());
}

// One cache for every window. It is never destroyed: its fonts and laid-out texts must not
// outlive the application object, which goes before static objects do.
PaintCache& Cache() {
    static PaintCache* const cache = new PaintCache;
    return *cache;
}

// Anti-aliasing for one shape. It stays off otherwise: rectangles on whole pixels need none,
// and with it on the raster engine sends every rectangle through its scan converter instead of
// filling it directly.
class Antialiased {
public:
    explicit Antialiased(QPainter& painter) : painter_(painter) {
        painter_.setRenderHint(QPainter::Antialiasing, true);
    }
    ~Antialiased() { painter_.setRenderHint(QPainter::Antialiasing, false); }
    Antialiased(const Antialiased&) = delete;
    Antialiased& operator=(const Antialiased&) = delete;

private:
    QPainter& painter_;
};

}  // namespace

QtRenderEngine::QtRenderEngine(QPainter& painter, ImageCache& images, LayerCache* layers,
                               bool painting_layer)
    : painter_(painter), images_(images), layers_(layers), painting_layer_(painting_layer) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void QtRenderEngine::FillRect(const dui::Rect& rect, dui::Color color) {
    if (dui::IsDrawn(color) && !rect.IsEmpty()) {
        painter_.fillRect(ToQRect(rect), ToQColor(color));
    }
}

void QtRenderEngine::DrawRect(const dui::Rect& rect, int width, dui::Color color) {
    if (!dui::IsDrawn(color) || width <= 0 || rect.IsEmpty()) {
        return;
    }
    const QColor c = ToQColor(color);
    const int w = std::min({width, rect.Width(), rect.Height()});
    painter_.fillRect(QRect(rect.left, rect.top, rect.Width(), w), c);
    painter_.fillRect(QRect(rect.left, rect.bottom - w, rect.Width(), w), c);
    painter_.fillRect(QRect(rect.left, rect.top + w, w, rect.Height() - 2 * w), c);
    painter_.fillRect(QRect(rect.right - w, rect.top + w, w, rect.Height() - 2 * w), c);
}

void QtRenderEngine::FillRoundRect(const dui::Rect& rect, int rx, int ry, dui::Color color) {
    if (!dui::IsDrawn(color) || rect.IsEmpty()) {
        return;
    }
    QPainterPath path;
    path.addRoundedRect(ToQRectF(rect), rx, ry);
    const Antialiased antialiased(painter_);
    painter_.fillPath(path, ToQColor(color));
}

void QtRenderEngine::EraseRoundRect(const dui::Rect& rect, int rx, int ry) {
    if (rect.IsEmpty()) {
        return;
    }
    QPainterPath path;
    path.addRoundedRect(ToQRectF(rect), rx, ry);
    const QPainter::CompositionMode mode = painter_.compositionMode();
    painter_.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    const Antialiased antialiased(painter_);
    painter_.fillPath(path, Qt::black);
    painter_.setCompositionMode(mode);
    QRect hole = ToQRect(rect);
    if (!clips_.empty()) {
        hole = hole.intersected(clips_.back());
    }
    if (painting_layer_ && !hole.isEmpty()) {
        holes_.push_back(hole);
    }
}

void QtRenderEngine::DrawRoundRect(const dui::Rect& rect, int width, int rx, int ry,
                                   dui::Color color) {
    if (!dui::IsDrawn(color) || width <= 0 || rect.IsEmpty()) {
        return;
    }
    // The pen is centred on the path: inset by half the width so the border stays inside.
    const double half = width / 2.0;
    const QRectF r = ToQRectF(rect).adjusted(half, half, -half, -half);
    painter_.save();
    painter_.setPen(QPen(ToQColor(color), width));
    painter_.setBrush(Qt::NoBrush);
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.drawRoundedRect(r, rx, ry);
    painter_.restore();
}

void QtRenderEngine::FillEllipse(const dui::Rect& rect, dui::Color color) {
    if (!dui::IsDrawn(color) || rect.IsEmpty()) {
        return;
    }
    painter_.save();
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(ToQColor(color));
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.drawEllipse(ToQRectF(rect));
    painter_.restore();
}

void QtRenderEngine::FillPie(const dui::Rect& rect, double start_degrees, double sweep_degrees,
                             dui::Color color) {
    if (!dui::IsDrawn(color) || rect.IsEmpty() || sweep_degrees == 0.0) {
        return;
    }
    // Qt measures angles counter-clockwise in 1/16 degree; ours run clockwise on screen.
    painter_.save();
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(ToQColor(color));
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.drawPie(ToQRectF(rect), static_cast<int>(-start_degrees * 16.0),
                     static_cast<int>(-sweep_degrees * 16.0));
    painter_.restore();
}

QFont QtRenderEngine::ToQFont(const dui::FontSpec& font) {
    QFont f(QString::fromStdString(font.face));
    f.setPixelSize(std::max(1, font.size));
    f.setBold(font.bold);
    f.setUnderline(font.underline);
    f.setItalic(font.italic);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

namespace {

int AlignmentFlags(unsigned format) {
    int flags = 0;
    flags |= (format & dui::kTextCenter)  ? Qt::AlignHCenter
             : (format & dui::kTextRight) ? Qt::AlignRight
                                          : Qt::AlignLeft;
    flags |= (format & dui::kTextVCenter)  ? Qt::AlignVCenter
             : (format & dui::kTextBottom) ? Qt::AlignBottom
                                           : Qt::AlignTop;
    if ((format & dui::kTextWordBreak) && !(format & dui::kTextSingleLine)) {
        flags |= Qt::TextWordWrap;
    }
    return flags;
}

}  // namespace

void QtRenderEngine::DrawTextImage(const dui::Rect& rect, std::string_view text,
                                   const dui::FontSpec& font, dui::Color color, unsigned format) {
    if (!dui::IsDrawn(color) || text.empty() || rect.IsEmpty()) {
        return;
    }
    const QRect box = ToQRect(rect);
    const qreal ratio = painter_.device()->devicePixelRatio();
    // The key names everything the picture depends on; the text and font work happens only
    // when the picture is made.
    std::string key(text);
    key += '\x1f';
    key += font.face;
    for (const long long number :
         {static_cast<long long>(font.size), static_cast<long long>(font.bold),
          static_cast<long long>(font.underline), static_cast<long long>(font.italic),
          static_cast<long long>(color), static_cast<long long>(format),
          static_cast<long long>(box.width()), static_cast<long long>(box.height()),
          static_cast<long long>(ratio * 100)}) {
        key += '\x1f';
        key += std::to_string(number);
    }
    const QImage& image =
        Cache().TextImage(key, box.size(), ratio, [&](QPainter& painter, const QRect& area) {
            const QFont qfont = ToQFont(font);
            QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            if (format & dui::kTextSingleLine) {
                string.replace(QLatin1Char('\n'), QLatin1Char(' '));
            }
            if (format & dui::kTextEndEllipsis) {
                string = QFontMetrics(qfont).elidedText(string, Qt::ElideRight, area.width());
            }
            painter.setFont(qfont);
            painter.setPen(ToQColor(color));
            painter.drawText(area, AlignmentFlags(format), string);
        });
    // Pixel for pixel, as a layer's picture: no smooth scaling, one blend.
    const bool smooth = painter_.testRenderHint(QPainter::SmoothPixmapTransform);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_.drawImage(box.topLeft(), image);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void QtRenderEngine::DrawText(const dui::Rect& rect, std::string_view text,
                              const dui::FontSpec& font, dui::Color color, unsigned format) {
    if (!dui::IsDrawn(color) || text.empty() || rect.IsEmpty()) {
        return;
    }
    const int flags = AlignmentFlags(format);
    const bool single_line = (format & dui::kTextSingleLine) != 0;
    const QFont qfont = ToQFont(font);
    QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (single_line) {
        string.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    if (format & dui::kTextEndEllipsis) {
        const QFontMetrics metrics(qfont);
        string = metrics.elidedText(string, Qt::ElideRight, rect.Width());
    }
    painter_.save();
    painter_.setFont(qfont);
    painter_.setPen(ToQColor(color));
    if (single_line && !string.contains(QLatin1Char('\t'))) {
        // A single line is laid out once and then only drawn: labels repaint often.
        const QStaticText& laid_out = Cache().Text(string, font, qfont);
        const QSizeF size = laid_out.size();
        const QRect box = ToQRect(rect);
        const double x = (flags & Qt::AlignHCenter) ? box.left() + (box.width() - size.width()) / 2
                         : (flags & Qt::AlignRight) ? box.right() + 1 - size.width()
                                                    : box.left();
        const double y = (flags & Qt::AlignVCenter) ? box.top() + (box.height() - size.height()) / 2
                         : (flags & Qt::AlignBottom) ? box.bottom() + 1 - size.height()
                                                     : box.top();
        painter_.setClipRect(box, Qt::IntersectClip);
        painter_.drawStaticText(QPointF(x, y), laid_out);
        painter_.restore();
        return;
    }
    painter_.drawText(ToQRect(rect), flags, string);
    painter_.restore();
}

void QtRenderEngine::DrawPart(const QImage& image, const QRect& dest, const QRect& source,
                              bool xtiled, bool ytiled) {
    if (dest.isEmpty() || source.isEmpty()) {
        return;
    }
    if (!xtiled && !ytiled) {
        painter_.drawImage(dest, image, source);
        return;
    }
    const int step_x = xtiled ? source.width() : dest.width();
    const int step_y = ytiled ? source.height() : dest.height();
    painter_.save();
    painter_.setClipRect(dest, Qt::IntersectClip);
    for (int y = dest.top(); y < dest.top() + dest.height(); y += step_y) {
        for (int x = dest.left(); x < dest.left() + dest.width(); x += step_x) {
            painter_.drawImage(QRect(x, y, step_x, step_y), image, source);
        }
    }
    painter_.restore();
}

void QtRenderEngine::DrawImage(const dui::ImageDraw& draw) {
    if (draw.dest.IsEmpty() || draw.fade <= 0) {
        return;
    }
    const QImage& image = images_.Get(draw.path, draw.mask, draw.tint);
    if (image.isNull()) {
        return;
    }
    QRect source = draw.source ? ToQRect(*draw.source) : image.rect();
    source = source.intersected(image.rect());
    if (source.isEmpty()) {
        return;
    }
    const QRect dest = ToQRect(draw.dest);
    painter_.save();
    painter_.setOpacity(painter_.opacity() * std::clamp(draw.fade, 0, 255) / 255.0);

    const dui::Rect& c = draw.corner;
    if (c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0) {
        DrawPart(image, dest, source, draw.xtiled, draw.ytiled);
    } else {
        // Nine-patch: the corners keep their size, the edges stretch (or tile) one way, the
        // centre both ways (or is left out for a hole).
        const int sx[4] = {source.left(), source.left() + c.left, source.right() + 1 - c.right,
                           source.right() + 1};
        const int sy[4] = {source.top(), source.top() + c.top, source.bottom() + 1 - c.bottom,
                           source.bottom() + 1};
        const int dx[4] = {dest.left(), dest.left() + c.left, dest.right() + 1 - c.right,
                           dest.right() + 1};
        const int dy[4] = {dest.top(), dest.top() + c.top, dest.bottom() + 1 - c.bottom,
                           dest.bottom() + 1};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                if (draw.hole && row == 1 && col == 1) {
                    continue;
                }
                const QRect s(QPoint(sx[col], sy[row]), QPoint(sx[col + 1] - 1, sy[row + 1] - 1));
                const QRect d(QPoint(dx[col], dy[row]), QPoint(dx[col + 1] - 1, dy[row + 1] - 1));
                DrawPart(image, d, s, draw.xtiled && col == 1, draw.ytiled && row == 1);
            }
        }
    }
    painter_.restore();
}

const LayerCache::Picture& QtRenderEngine::KeptPicture(
    const void* owner, std::uint64_t generation, const QRect& area,
    const std::function<void(dui::IRenderEngine&)>& paint) {
    const qreal ratio = painter_.device()->devicePixelRatio();
    if (const LayerCache::Picture* kept = layers_->Find(owner, generation, area, ratio)) {
        return *kept;
    }
    LayerCache::Picture picture;
    picture.image = QImage(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.image.setDevicePixelRatio(ratio);
    picture.image.fill(Qt::transparent);
    QPainter layer_painter(&picture.image);
    layer_painter.translate(-area.topLeft());
    QtRenderEngine layer(layer_painter, images_, nullptr, true);
    paint(layer);
    layer_painter.end();
    FindUnder(picture, area, layer.holes_);
    return layers_->Store(owner, generation, area, std::move(picture));
}

void QtRenderEngine::FindUnder(LayerCache::Picture& picture, const QRect& area,
                               const std::vector<QRect>& holes) {
    const QImage& image = picture.image;
    if (image.devicePixelRatio() != 1.0 || image.format() != QImage::Format_ARGB32_Premultiplied ||
        image.size() != area.size()) {
        return;
    }
    std::vector<bool> in_hole(static_cast<std::size_t>(area.width()) *
                              static_cast<std::size_t>(area.height()));
    for (const QRect& hole : holes) {
        const QRect inside = hole.intersected(area).translated(-area.topLeft());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                in_hole[static_cast<std::size_t>(y) * static_cast<std::size_t>(area.width()) +
                        static_cast<std::size_t>(x)] = true;
            }
        }
    }
    std::vector<QRect> edges;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // A row is blended over the live parts where a hole shows anything of the picture: a
        // soft edge, or whatever was drawn over the hole.
        bool over = false;
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            const bool inside =
                in_hole[static_cast<std::size_t>(y) * static_cast<std::size_t>(area.width()) +
                        static_cast<std::size_t>(x)];
            if (!inside && alpha != 255) {
                return;  // something beneath the layer would show: no opaque copy
            }
            over = over || (inside && alpha != 0);
        }
        if (!over) {
            continue;
        }
        const QRect row(area.left(), area.top() + y, area.width(), 1);
        if (!edges.empty() && edges.back().bottom() + 1 == row.top()) {
            edges.back().setBottom(row.bottom());
        } else {
            edges.push_back(row);
        }
    }
    picture.under = image.convertToFormat(QImage::Format_RGB32);
    picture.edges = std::move(edges);
}

bool QtRenderEngine::DrawLayerUnder(const void* owner, std::uint64_t generation,
                                    const dui::Rect& rect,
                                    const std::function<void(dui::IRenderEngine&)>& paint) {
    const QRect area = ToQRect(rect);
    if (layers_ == nullptr || area.isEmpty() || painter_.opacity() != 1.0 ||
        painter_.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return false;
    }
    const LayerCache::Picture& picture = KeptPicture(owner, generation, area, paint);
    if (picture.under.isNull()) {
        return false;
    }
    // An opaque copy is copied, not blended.
    const bool smooth = painter_.testRenderHint(QPainter::SmoothPixmapTransform);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_.drawImage(area.topLeft(), picture.under);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    under_owner_ = owner;
    under_generation_ = generation;
    return true;
}

void QtRenderEngine::DrawLayer(const void* owner, std::uint64_t generation, const dui::Rect& rect,
                               const std::function<void(dui::IRenderEngine&)>& paint) {
    const QRect area = ToQRect(rect);
    if (layers_ == nullptr || area.isEmpty()) {
        paint(*this);
        return;
    }
    const bool under = under_owner_ == owner && under_generation_ == generation;
    under_owner_ = nullptr;
    const LayerCache::Picture& picture = KeptPicture(owner, generation, area, paint);
    // The picture matches the device pixel for pixel. Without smooth scaling asked for, the
    // raster engine blends it in one pass instead of span by span on its thread pool.
    const bool smooth = painter_.testRenderHint(QPainter::SmoothPixmapTransform);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (under && !picture.under.isNull()) {
        // The rest of the picture was copied beneath the live parts.
        for (const QRect& edge : picture.edges) {
            painter_.drawImage(edge.topLeft(), picture.image, edge.translated(-area.topLeft()));
        }
    } else {
        painter_.drawImage(area.topLeft(), picture.image);
    }
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void QtRenderEngine::MarkLiveText(const dui::Rect& area, dui::Color color) {
    if (!dui::IsDrawn(color)) {
        return;
    }
    QRect box = ToQRect(area);
    QRect clip(QPoint(INT_MIN / 2, INT_MIN / 2), QPoint(INT_MAX / 2, INT_MAX / 2));
    if (!clips_.empty()) {
        clip = clips_.back();
        box = box.intersected(clip);
    }
    if (!box.isEmpty()) {
        live_marks_.push_back({box, clip, color});
    }
}

void QtRenderEngine::DrawLiveTexts(
    const void* owner, std::uint64_t generation, const dui::Rect& rect,
    const std::function<void(dui::IRenderEngine&, dui::Color)>& paint) {
    const std::vector<LiveMark> marks = std::move(live_marks_);
    live_marks_.clear();
    const QRect origin = ToQRect(rect);
    if (marks.empty() || origin.isEmpty()) {
        return;
    }
    const qreal ratio = painter_.device()->devicePixelRatio();
    std::vector<dui::Color> colours;
    for (const LiveMark& mark : marks) {
        if (std::find(colours.begin(), colours.end(), mark.color) == colours.end()) {
            colours.push_back(mark.color);
        }
    }
    // Pixel for pixel, as a layer's picture: no smooth scaling, one blend per area.
    const bool smooth = painter_.testRenderHint(QPainter::SmoothPixmapTransform);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const dui::Color colour : colours) {
        LayerCache::TextPicture unkept;
        LayerCache::TextPicture* picture = nullptr;
        if (layers_ != nullptr) {
            picture = &KeptTexts(owner, colour, generation, origin, paint);
        } else {
            unkept.image = PaintTexts(origin, ratio, colour, paint);
            picture = &unkept;
        }
        // Areas marked one after the other in a row (neighbouring keys with the same legend
        // colour) are copied in one go: between them lies nothing of another colour, and no
        // ink, since each live text is cut at the area it marks.
        QRect run;
        QRect run_area;
        const LiveMark* previous = nullptr;
        for (const LiveMark& mark : marks) {
            if (mark.color != colour) {
                previous = nullptr;
                continue;
            }
            const QRect inked = InkedPart(*picture, origin, mark.area);
            const bool joins = previous != nullptr && previous->clip == mark.clip &&
                               mark.area.top() == run_area.top() &&
                               mark.area.bottom() == run_area.bottom() &&
                               mark.area.left() > run_area.right();
            if (joins) {
                run |= inked;
                run_area |= mark.area;
            } else {
                DrawPicturePart(picture->image, origin, run);
                run = inked;
                run_area = mark.area;
            }
            previous = &mark;
        }
        DrawPicturePart(picture->image, origin, run);
    }
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

QImage QtRenderEngine::PaintTexts(
    const QRect& origin, qreal ratio, dui::Color colour,
    const std::function<void(dui::IRenderEngine&, dui::Color)>& paint) {
    QImage image(origin.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter texts_painter(&image);
    texts_painter.translate(-origin.topLeft());
    QtRenderEngine texts(texts_painter, images_);
    paint(texts, colour);
    texts_painter.end();
    return image;
}

LayerCache::TextPicture& QtRenderEngine::KeptTexts(
    const void* owner, dui::Color colour, std::uint64_t generation, const QRect& origin,
    const std::function<void(dui::IRenderEngine&, dui::Color)>& paint) {
    const qreal ratio = painter_.device()->devicePixelRatio();
    if (LayerCache::TextPicture* kept =
            layers_->FindTexts(owner, colour, generation, origin, ratio)) {
        return *kept;
    }
    return layers_->StoreTexts(owner, colour, generation, origin,
                               PaintTexts(origin, ratio, colour, paint));
}

namespace {

// What a layer's PaintLive draws, when that is only opaque rectangles, each with at most one
// marked live text over exactly its area drawn right after it: its live parts and their
// texts, clipped as they would be painted. Anything else leaves it incomplete.
class LivePartRecorder final : public dui::IRenderEngine {
public:
    struct Part {
        QRect area;
        dui::Color colour;
        dui::Color under = 0;  // of a text: the colour of the live part it lies on
    };

    bool Complete() const { return complete_; }
    const std::vector<Part>& Fills() const { return fills_; }
    const std::vector<Part>& Marks() const { return marks_; }
    void Reserve(std::size_t parts) {
        fills_.reserve(parts);
        marks_.reserve(parts);
    }

    void FillRect(const dui::Rect& rect, dui::Color color) override {
        if (!dui::IsDrawn(color) || rect.IsEmpty()) {
            return;
        }
        if ((color >> 24) != 0xFF) {
            complete_ = false;
            return;
        }
        if (const QRect area = Clipped(ToQRect(rect)); !area.isEmpty()) {
            fills_.push_back({area, color});
            marked_ = false;
        }
    }
    void MarkLiveText(const dui::Rect& area, dui::Color color) override {
        if (!dui::IsDrawn(color)) {
            return;
        }
        if (const QRect box = Clipped(ToQRect(area)); !box.isEmpty()) {
            if (marked_ || fills_.empty() || fills_.back().area != box) {
                complete_ = false;
                return;
            }
            marks_.push_back({box, color, fills_.back().colour});
            marked_ = true;
        }
    }
    void PushClip(const dui::Rect& rect) override { clips_.push_back(Clipped(ToQRect(rect))); }
    void PopClip() override {
        if (!clips_.empty()) {
            clips_.pop_back();
        }
    }
    void PushOpacity(double opacity) override { complete_ = complete_ && opacity >= 1.0; }
    void PopOpacity() override {}
    void DrawRect(const dui::Rect&, int, dui::Color) override { complete_ = false; }
    void FillRoundRect(const dui::Rect&, int, int, dui::Color) override { complete_ = false; }
    void DrawRoundRect(const dui::Rect&, int, int, int, dui::Color) override { complete_ = false; }
    void FillEllipse(const dui::Rect&, dui::Color) override { complete_ = false; }
    void FillPie(const dui::Rect&, double, double, dui::Color) override { complete_ = false; }
    void DrawText(const dui::Rect&, std::string_view, const dui::FontSpec&, dui::Color,
                  unsigned) override {
        complete_ = false;
    }
    void DrawImage(const dui::ImageDraw&) override { complete_ = false; }

private:
    // `rect` cut by the clip, empty where they do not meet. Asked twice for each key of a
    // light frame: worked out in place.
    QRect Clipped(const QRect& rect) const {
        if (clips_.empty()) {
            return rect;
        }
        const QRect& clip = clips_.back();
        return QRect(
            QPoint(std::max(rect.left(), clip.left()), std::max(rect.top(), clip.top())),
            QPoint(std::min(rect.right(), clip.right()), std::min(rect.bottom(), clip.bottom())));
    }

    bool complete_ = true;
    bool marked_ = false;  // whether the last live part has its text
    std::vector<QRect> clips_;
    std::vector<Part> fills_;
    std::vector<Part> marks_;
};

// Premultiplied `x` times `a` / 255 per channel, rounded as the raster engine rounds.
QRgb ByteMul(QRgb x, std::uint32_t a) {
    std::uint32_t t = (x & 0xFF00FFu) * a;
    t = (t + ((t >> 8) & 0xFF00FFu) + 0x800080u) >> 8;
    t &= 0xFF00FFu;
    x = ((x >> 8) & 0xFF00FFu) * a;
    x = x + ((x >> 8) & 0xFF00FFu) + 0x800080u;
    x &= 0xFF00FF00u;
    return x | t;
}

std::size_t PixelOffset(int x, int y, std::size_t stride) {
    return static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x);
}

// The pixels of `image`, a picture of the window rectangle `origin`, in `area` (window
// pixels) that are not transparent, indexed for a window image of `stride` pixels a row.
std::vector<LayerCache::Pixel> ShownPixels(const QImage& image, const QRect& origin,
                                           const QRect& area, std::size_t stride) {
    std::vector<LayerCache::Pixel> pixels;
    const QRect part = area.intersected(origin);
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y - origin.top()));
        for (int x = part.left(); x <= part.right(); ++x) {
            if (const QRgb colour = line[x - origin.left()]; qAlpha(colour) != 0) {
                pixels.push_back({x, y, PixelOffset(x, y, stride), colour});
            }
        }
    }
    return pixels;
}

// Where the layer's picture `image` of the window rectangle `origin` is not opaque over the
// live part `area`, which lies inside `origin` (rows of pixels the part's colour fills), and
// where it is partly transparent there (pixels blended over what then lies beneath), indexed
// as ShownPixels.
LayerCache::LivePlan PlanLivePart(const QImage& image, const QRect& origin, const QRect& area,
                                  std::size_t stride) {
    LayerCache::LivePlan plan;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y - origin.top()));
        bool in_span = false;
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb colour = line[x - origin.left()];
            const int alpha = qAlpha(colour);
            if (alpha != 255 && in_span) {
                ++plan.fills.back().length;
            } else if (alpha != 255) {
                plan.fills.push_back({PixelOffset(x, y, stride), 1});
            }
            if (alpha != 0 && alpha != 255) {
                plan.edges.Add({x, y, PixelOffset(x, y, stride), colour});
            }
            in_span = alpha != 255;
        }
    }
    return plan;
}

// Sets `count` pixels from `pixel` on to `colour`, four at a time where the machine can.
void FillPixels(QRgb* pixel, int count, QRgb colour) {
#if defined(__SSE2__)
    // Sixteen (or four) at a time, the last sixteen (four) ending at the last pixel.
    const __m128i four = _mm_set1_epi32(static_cast<int>(colour));
    const auto store = [&four](QRgb* at) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), four);
    };
    QRgb* const end = pixel + count;
    if (count >= 16) {
        for (; end - pixel > 16; pixel += 16) {
            store(pixel);
            store(pixel + 4);
            store(pixel + 8);
            store(pixel + 12);
        }
        store(end - 16);
        store(end - 12);
        store(end - 8);
        store(end - 4);
        return;
    }
    if (count >= 4) {
        for (; end - pixel > 4; pixel += 4) {
            store(pixel);
        }
        store(end - 4);
        return;
    }
#endif
    for (; count > 0; --count, ++pixel) {
        *pixel = colour;
    }
}

#if defined(__SSE2__)
// Four premultiplied colours over four pixels: each colour plus the pixel times one minus its
// alpha, rounded as the raster engine rounds. A channel times 255 fits in the 16 bits of a
// lane, and so does that product with its rounding terms added.
[[gnu::always_inline]] inline __m128i Over(__m128i colours, __m128i under) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const auto times = [&half](__m128i lanes, __m128i by) {
        __m128i t = _mm_mullo_epi16(lanes, by);
        t = _mm_add_epi16(t, _mm_srli_epi16(t, 8));
        return _mm_srli_epi16(_mm_add_epi16(t, half), 8);
    };
    __m128i rest = _mm_sub_epi32(_mm_set1_epi32(255), _mm_srli_epi32(colours, 24));
    rest = _mm_or_si128(rest, _mm_slli_epi32(rest, 16));
    const __m128i low = times(_mm_unpacklo_epi8(under, zero), _mm_unpacklo_epi32(rest, rest));
    const __m128i high = times(_mm_unpackhi_epi8(under, zero), _mm_unpackhi_epi32(rest, rest));
    return _mm_add_epi8(_mm_packus_epi16(low, high), colours);
}
#endif

// A premultiplied colour over a pixel, rounded as the raster engine rounds.
QRgb Over(QRgb colour, QRgb under) {
    return colour + ByteMul(under, 255 - qAlpha(colour));
}

// Blends each of `over` over the pixel at its offset, or over `beneath` as if that lay
// there when `kOverBeneath`. No two of `over` share a pixel. Four at a time where the machine
// can.
template <bool kOverBeneath>
void BlendPixels(QRgb* pixels, const LayerCache::Blend& over, QRgb beneath = 0) {
    const std::size_t count = over.colours.size();
    const std::uint32_t* offsets = over.offsets.data();
    const QRgb* colours = over.colours.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i same_under = _mm_set1_epi32(static_cast<int>(beneath));
    for (; i + 4 <= count; i += 4) {
        const std::uint32_t* at = offsets + i;
        __m128i under = same_under;
        if constexpr (!kOverBeneath) {
            under = _mm_set_epi32(static_cast<int>(pixels[at[3]]), static_cast<int>(pixels[at[2]]),
                                  static_cast<int>(pixels[at[1]]), static_cast<int>(pixels[at[0]]));
        }
        const __m128i blended =
            Over(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + i)), under);
        pixels[at[0]] = static_cast<QRgb>(_mm_cvtsi128_si32(blended));
        pixels[at[1]] = static_cast<QRgb>(_mm_cvtsi128_si32(_mm_shuffle_epi32(blended, 1)));
        pixels[at[2]] = static_cast<QRgb>(_mm_cvtsi128_si32(_mm_shuffle_epi32(blended, 2)));
        pixels[at[3]] = static_cast<QRgb>(_mm_cvtsi128_si32(_mm_shuffle_epi32(blended, 3)));
    }
#endif
    for (; i < count; ++i) {
        QRgb& pixel = pixels[offsets[i]];
        pixel = Over(colours[i], kOverBeneath ? beneath : pixel);
    }
}

// The inked pixels of `texts` in the live part `area` where the layer's picture is not
// opaque: ink where it is hides beneath the picture.
LayerCache::Blend PlanInk(const QImage& picture, const LayerCache::TextPicture& texts,
                          const QRect& origin, const QRect& area, std::size_t stride) {
    LayerCache::Blend ink;
    for (const LayerCache::Pixel& pixel : ShownPixels(texts.image, origin, area, stride)) {
        if (qAlpha(picture.pixel(pixel.x - origin.left(), pixel.y - origin.top())) != 255) {
            ink.Add(pixel);
        }
    }
    return ink;
}

bool AnyOverlap(const std::vector<QRect>& parts) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        for (std::size_t j = i + 1; j < parts.size(); ++j) {
            if (parts[i].intersects(parts[j])) {
                return true;
            }
        }
    }
    return false;
}

// The plans of the live parts `fills` of `picture`, a picture of the window rectangle
// `origin`, found in its plans by part or added to them.
LayerCache::Picture::LiveParts PlanLiveParts(const LayerCache::Picture& picture,
                                             const QRect& origin,
                                             const std::vector<LivePartRecorder::Part>& fills,
                                             std::size_t stride) {
    LayerCache::Picture::LiveParts parts;
    for (const LivePartRecorder::Part& fill : fills) {
        const std::uint64_t key = LayerCache::RectKey(fill.area);
        auto found = picture.live_plans.find(key);
        if (found == picture.live_plans.end()) {
            found = picture.live_plans
                        .emplace(key, PlanLivePart(picture.image, origin, fill.area, stride))
                        .first;
        }
        parts.areas.push_back(fill.area);
        parts.plans.push_back(&found->second);
        for (const LayerCache::Span& span : found->second.fills) {
            parts.fills.push_back({span, parts.plans.size() - 1});
        }
    }
    std::sort(parts.fills.begin(), parts.fills.end(),
              [](const auto& a, const auto& b) { return a.span.offset < b.span.offset; });
    std::vector<std::pair<std::uint32_t, QRgb>> edges;
    for (const LayerCache::LivePlan* plan : parts.plans) {
        for (std::size_t i = 0; i < plan->edges.offsets.size(); ++i) {
            edges.emplace_back(plan->edges.offsets[i], plan->edges.colours[i]);
        }
    }
    std::sort(edges.begin(), edges.end());
    for (const auto& [offset, colour] : edges) {
        parts.edges.offsets.push_back(offset);
        parts.edges.colours.push_back(colour);
    }
    parts.overlap = AnyOverlap(parts.areas);
    return parts;
}

// Writes the colours of the live parts `fills` where `parts`, their plans, say, row by row
// over the whole layer in the order of the memory. After a frame's wait most of the image is
// out of the processor's caches, and a row of a part is too short for the processor to see
// where the writing goes: the rows a dozen fills ahead are asked for in advance.
void FillParts(QRgb* pixels, const LayerCache::Picture::LiveParts& parts,
               const std::vector<LivePartRecorder::Part>& fills) {
    constexpr std::size_t kFillsAhead = 12;
    for (std::size_t i = 0; i < parts.fills.size(); ++i) {
        if (i + kFillsAhead < parts.fills.size()) {
            // Its first, second and last cache lines: a row of a cap spans two or three.
            const LayerCache::Span& next = parts.fills[i + kFillsAhead].span;
            const int last = std::max(next.length, 1) - 1;
            for (const int at : {0, std::min(16, last), last}) {
                __builtin_prefetch(pixels + next.offset + static_cast<std::size_t>(at), 1);
            }
        }
        const LayerCache::Picture::LiveParts::Fill& fill = parts.fills[i];
        FillPixels(pixels + fill.span.offset, fill.span.length,
                   static_cast<QRgb>(fills[fill.part].colour));
    }
}

// Blends each of `inks` over the colour given with it. Each plan lies in a memory of its
// own: the plans two ahead are asked for while one is blended.
void BlendInks(QRgb* pixels, const std::vector<std::pair<const LayerCache::Blend*, QRgb>>& inks) {
    constexpr std::size_t kInksAhead = 2;
    for (std::size_t i = 0; i < inks.size(); ++i) {
        if (i + kInksAhead < inks.size()) {
            const LayerCache::Blend& next = *inks[i + kInksAhead].first;
            for (std::size_t at = 0; at < next.colours.size(); at += 16) {
                __builtin_prefetch(next.offsets.data() + at);
                __builtin_prefetch(next.colours.data() + at);
            }
        }
        BlendPixels<true>(pixels, *inks[i].first, inks[i].second);
    }
}

}  // namespace

bool QtRenderEngine::DrawLiveParts(
    const void* owner, std::uint64_t generation, const dui::Rect& rect, const dui::Rect& dirty,
    const std::function<void(dui::IRenderEngine&)>& paint_live,
    const std::function<void(dui::IRenderEngine&, dui::Color)>& paint_texts) {
    // The pixels are written straight into the image the paint engine draws on (for a
    // window's painter, its backing store), which must be unscaled and untransformed, with
    // nothing that changes how a pixel is drawn, and hold the whole layer.
    QPaintDevice* device =
        painter_.paintEngine() != nullptr ? painter_.paintEngine()->paintDevice() : nullptr;
    if (layers_ == nullptr || device == nullptr || device->devType() != QInternal::Image) {
        return false;
    }
    auto* target = static_cast<QImage*>(device);
    const QRect origin = ToQRect(rect);
    if (!target->isDetached() ||
        (target->format() != QImage::Format_RGB32 &&
         target->format() != QImage::Format_ARGB32_Premultiplied) ||
        target->devicePixelRatio() != 1.0 || !painter_.deviceTransform().isIdentity() ||
        painter_.hasClipping() || !clips_.empty() || painter_.opacity() != 1.0 ||
        painter_.compositionMode() != QPainter::CompositionMode_SourceOver ||
        !target->rect().contains(origin) || !origin.intersects(ToQRect(dirty))) {
        return false;
    }
    const LayerCache::Picture* picture = layers_->Find(owner, generation, origin, 1.0);
    if (picture == nullptr || picture->under.isNull()) {
        return false;
    }
    LivePartRecorder live;
    live.Reserve(picture->live_parts.areas.size());
    paint_live(live);
    if (!live.Complete()) {
        return false;
    }
    auto* pixels = reinterpret_cast<QRgb*>(target->bits());
    const auto stride = static_cast<std::size_t>(target->bytesPerLine()) / sizeof(QRgb);
    if (picture->live_stride != stride) {
        picture->live_plans.clear();
        picture->live_parts = {};
        picture->live_stride = stride;
    }
    // Frame after frame the same parts come back: they are planned again only when they
    // change.
    const std::vector<LivePartRecorder::Part>& fills = live.Fills();
    const LayerCache::Picture::LiveParts& parts = picture->live_parts;
    if (!std::equal(fills.begin(), fills.end(), parts.areas.begin(), parts.areas.end(),
                    [](const auto& fill, const QRect& area) { return fill.area == area; })) {
        picture->live_parts = PlanLiveParts(*picture, origin, fills, stride);
    }
    // Overlapping live parts would blend the picture's edges over each other twice.
    if (parts.overlap) {
        return false;
    }

    // The pixels DrawLayerUnder, the live parts, DrawLiveTexts and DrawLayer give: each live
    // part's colour where the picture is not opaque, the live texts over that, the picture
    // blended over them where it is partly transparent, and the picture where it is opaque
    // (left as the last full paint left it).
    FillParts(pixels, parts, fills);
    // The texts of one colour at a time: a picture found again may move in the cache.
    std::vector<dui::Color> colours;
    for (const LivePartRecorder::Part& mark : live.Marks()) {
        if (std::find(colours.begin(), colours.end(), mark.colour) == colours.end()) {
            colours.push_back(mark.colour);
        }
    }
    std::vector<std::pair<const LayerCache::Blend*, QRgb>> inks;  // and the colour beneath
    for (const dui::Color colour : colours) {
        LayerCache::TextPicture& texts = KeptTexts(owner, colour, generation, origin, paint_texts);
        if (texts.ink_stride != stride) {
            texts.ink.clear();
            texts.ink_stride = stride;
        }
        inks.clear();
        for (const LivePartRecorder::Part& mark : live.Marks()) {
            if (mark.colour != colour) {
                continue;
            }
            const std::uint64_t key = LayerCache::RectKey(mark.area);
            auto found = texts.ink.find(key);
            if (found == texts.ink.end()) {
                found = texts.ink
                            .emplace(key, PlanInk(picture->image, texts, origin, mark.area, stride))
                            .first;
            }
            inks.emplace_back(&found->second, static_cast<QRgb>(mark.under));
        }
        BlendInks(pixels, inks);
    }
    BlendPixels<false>(pixels, parts.edges);
    return true;
}

QRect QtRenderEngine::InkedPart(LayerCache::TextPicture& picture, const QRect& origin,
                                const QRect& area) {
    const QRect part = area.intersected(origin);
    if (part.isEmpty() || picture.image.devicePixelRatio() != 1.0) {
        // A part of a scaled picture need not fall on whole window pixels: whole areas.
        return part;
    }
    // Most of a cap has no ink: only the part that has is blended, found once per picture.
    const std::uint64_t key = LayerCache::RectKey(part);
    auto found = picture.inked.find(key);
    if (found == picture.inked.end()) {
        const QRect source = part.translated(-origin.topLeft());
        int left = source.right() + 1;
        int right = source.left() - 1;
        int top = source.bottom() + 1;
        int bottom = source.top() - 1;
        for (int y = source.top(); y <= source.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(picture.image.constScanLine(y));
            for (int x = source.left(); x <= source.right(); ++x) {
                if (qAlpha(line[x]) != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        const QRect inked =
            right < left
                ? QRect()
                : QRect(QPoint(left, top), QPoint(right, bottom)).translated(origin.topLeft());
        found = picture.inked.emplace(key, inked).first;
    }
    return found->second;
}

void QtRenderEngine::DrawPicturePart(const QImage& picture, const QRect& origin,
                                     const QRect& part) {
    if (part.isEmpty()) {
        return;
    }
    const QRect source = part.translated(-origin.topLeft());
    const qreal ratio = picture.devicePixelRatio();
    if (ratio == 1.0) {
        painter_.drawImage(part.topLeft(), picture, source);
        return;
    }
    painter_.drawImage(QRectF(part), picture,
                       QRectF(source.x() * ratio, source.y() * ratio, source.width() * ratio,
                              source.height() * ratio));
}

void QtRenderEngine::PushOpacity(double opacity) {
    opacities_.push_back(painter_.opacity());
    painter_.setOpacity(painter_.opacity() * std::clamp(opacity, 0.0, 1.0));
}

void QtRenderEngine::PopOpacity() {
    if (opacities_.empty()) {
        return;
    }
    painter_.setOpacity(opacities_.back());
    opacities_.pop_back();
}

// Only the clip changes between a push and its pop (every other state change is undone where
// it is made), so the clip is set directly instead of saving the painter's whole state.
void QtRenderEngine::PushClip(const dui::Rect& rect) {
    QRect clip = ToQRect(rect);
    if (!clips_.empty()) {
        clip = clip.intersected(clips_.back());
    }
    clips_.push_back(clip);
    painter_.setClipRect(clip);
}

void QtRenderEngine::PopClip() {
    if (clips_.empty()) {
        return;
    }
    clips_.pop_back();
    if (clips_.empty()) {
        painter_.setClipping(false);
    } else {
        painter_.setClipRect(clips_.back());
    }
}

}  // namespace calvorn::qt

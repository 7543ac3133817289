#pragma once

// The UI layer's render engine over QPainter: anti-aliased shapes, text in the window's fonts,
// images with source rectangles, nine-patch corners, tiling, mask colours, fade and tint, and
// layers kept as images.

#include <QPainter>
#include <vector>

#include "dui/render_engine.h"
#include "qt/image_cache.h"
#include "qt/layer_cache.h"

namespace calvorn::qt {

class QtRenderEngine final : public dui::IRenderEngine {
public:
    // Layered containers are kept in `layers`; without it they are painted as any other.
    // `painting_layer` is set for the engine that paints a layer's picture.
    QtRenderEngine(QPainter& painter, ImageCache& images, LayerCache* layers = nullptr,
                   bool painting_layer = false);

    void FillRect(const dui::Rect& rect, dui::Color color) override;
    void DrawRect(const dui::Rect& rect, int width, dui::Color color) override;
    void FillRoundRect(const dui::Rect& rect, int rx, int ry, dui::Color color) override;
    void DrawRoundRect(const dui::Rect& rect, int width, int rx, int ry, dui::Color color) override;
    void FillEllipse(const dui::Rect& rect, dui::Color color) override;
    void FillPie(const dui::Rect& rect, double start_degrees, double sweep_degrees,
                 dui::Color color) override;
    void DrawText(const dui::Rect& rect, std::string_view text, const dui::FontSpec& font,
                  dui::Color color, unsigned format) override;
    void DrawTextImage(const dui::Rect& rect, std::string_view text, const dui::FontSpec& font,
                       dui::Color color, unsigned format) override;
    void DrawImage(const dui::ImageDraw& image) override;
    void PushOpacity(double opacity) override;
    void PopOpacity() override;
    void PushClip(const dui::Rect& rect) override;
    void PopClip() override;
    bool KeepsLayers() const override { return layers_ != nullptr; }
    bool PaintingLayer() const override { return painting_layer_; }
    bool DrawLayerUnder(const void* owner, std::uint64_t generation, const dui::Rect& rect,
                        const std::function<void(dui::IRenderEngine&)>& paint) override;
    void DrawLayer(const void* owner, std::uint64_t generation, const dui::Rect& rect,
                   const std::function<void(dui::IRenderEngine&)>& paint) override;
    void EraseRoundRect(const dui::Rect& rect, int rx, int ry) override;
    void MarkLiveText(const dui::Rect& area, dui::Color color) override;
    void DrawLiveTexts(const void* owner, std::uint64_t generation, const dui::Rect& rect,
                       const std::function<void(dui::IRenderEngine&, dui::Color)>& paint) override;
    bool DrawLiveParts(
        const void* owner, std::uint64_t generation, const dui::Rect& rect, const dui::Rect& dirty,
        const std::function<void(dui::IRenderEngine&)>& paint_live,
        const std::function<void(dui::IRenderEngine&, dui::Color)>& paint_texts) override;

    // The QFont for a font description (also used by the native text editor).
    static QFont ToQFont(const dui::FontSpec& font);

private:
    void DrawPart(const QImage& image, const QRect& dest, const QRect& source, bool xtiled,
                  bool ytiled);
    // The part of `area` (window pixels) that `picture`, a live-text picture of the window
    // rectangle `origin`, has ink in; empty when none.
    static QRect InkedPart(LayerCache::TextPicture& picture, const QRect& origin,
                           const QRect& area);
    // `owner`'s kept picture of the window rectangle `area`, painted with `paint` when none is
    // kept for `generation`.
    const LayerCache::Picture& KeptPicture(const void* owner, std::uint64_t generation,
                                           const QRect& area,
                                           const std::function<void(dui::IRenderEngine&)>& paint);
    // Fills in the picture's opaque copy and soft edges when everything in it that is not
    // opaque lies in one of `holes` (window pixels).
    static void FindUnder(LayerCache::Picture& picture, const QRect& area,
                          const std::vector<QRect>& holes);
    // A picture of the live texts of the window rectangle `origin` in `colour`, at `ratio`.
    QImage PaintTexts(const QRect& origin, qreal ratio, dui::Color colour,
                      const std::function<void(dui::IRenderEngine&, dui::Color)>& paint);
    // `owner`'s kept picture of its live texts in `colour`, painted with `paint` when none is
    // kept for `generation`.
    LayerCache::TextPicture& KeptTexts(
        const void* owner, dui::Color colour, std::uint64_t generation, const QRect& origin,
        const std::function<void(dui::IRenderEngine&, dui::Color)>& paint);
    // Copies `part` (window pixels) from `picture`.
    void DrawPicturePart(const QImage& picture, const QRect& origin, const QRect& part);

    struct LiveMark {
        QRect area;
        QRect clip;  // the clip it was marked under (the whole window when none)
        dui::Color color;
    };

    QPainter& painter_;
    ImageCache& images_;
    LayerCache* layers_;
    bool painting_layer_;
    std::vector<QRect> clips_;
    std::vector<qreal> opacities_;      // the opacity before each push
    std::vector<LiveMark> live_marks_;  // marked since the last DrawLiveTexts
    std::vector<QRect> holes_;          // the holes erased in a layer's picture
    // The layer whose opaque copy DrawLayerUnder drew, for the DrawLayer that follows.
    const void* under_owner_ = nullptr;
    std::uint64_t under_generation_ = 0;
};

QColor ToQColor(dui::Color color);
QRect ToQRect(const dui::Rect& rect);

}  // namespace calvorn::qt

/*
 * Records each drawing call as one line of text in calls_, in call order, with each image also
 * kept whole in images_. Rectangles and colours are formatted by the two static Format helpers.
 * Clips only count depth. When SetKeepsLayers is on, layers_ and live_texts_ hold the generation
 * each owner's picture was last painted for, so a repeated DrawLayer, DrawLiveTexts or
 * DrawLiveParts with that generation records a "kept" line instead of calling back into the paint
 * function. MarkLiveText collects colours that the next DrawLiveTexts consumes.
 */
#include "dui/recording_render_engine.h"

#include <algorithm>
#include <cstdio>

namespace calvorn::dui {

std::string RecordingRenderEngine::Format(const Rect& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
           std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

std::string RecordingRenderEngine::Format(Color color) {
    // Sixteen bytes hold "#", eight hex digits and the terminator; for example, 0xFF112233 becomes
    // "#FF112233".
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%08X", color);
    return buffer;
}

namespace {

std::string Number(double value) {
    // %g drops trailing zeros, so 90.0 prints as "90" and 22.5 as "22.5", which keeps the pie
    // lines short and stable in tests.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

}  // namespace

void RecordingRenderEngine::FillRect(const Rect& rect, Color color) {
    calls_.push_back("fill " + Format(rect) + " " + Format(color));
}

void RecordingRenderEngine::DrawRect(const Rect& rect, int width, Color color) {
    calls_.push_back("border " + Format(rect) + " w=" + std::to_string(width) + " " +
                     Format(color));
}

void RecordingRenderEngine::FillRoundRect(const Rect& rect, int rx, int ry, Color color) {
    calls_.push_back("fillround " + Format(rect) + " r=" + std::to_string(rx) + "," +
                     std::to_string(ry) + " " + Format(color));
}

void RecordingRenderEngine::DrawRoundRect(const Rect& rect, int width, int rx, int ry,
                                          Color color) {
    calls_.push_back("borderround " + Format(rect) + " w=" + std::to_string(width) +
                     " r=" + std::to_string(rx) + "," + std::to_string(ry) + " " + Format(color));
}

void RecordingRenderEngine::FillEllipse(const Rect& rect, Color color) {
    calls_.push_back("ellipse " + Format(rect) + " " + Format(color));
}

void RecordingRenderEngine::FillPie(const Rect& rect, double start_degrees, double sweep_degrees,
                                    Color color) {
    calls_.push_back("pie " + Format(rect) + " start=" + Number(start_degrees) +
                     " sweep=" + Number(sweep_degrees) + " " + Format(color));
}

void RecordingRenderEngine::DrawText(const Rect& rect, std::string_view text, const FontSpec& font,
                                     Color color, unsigned format) {
    char flags[16];
    // The format flags print in hex, so kTextCenter|kTextVCenter|kTextSingleLine prints as
    // "fmt=0x25".
    std::snprintf(flags, sizeof flags, "0x%X", format);
    calls_.push_back("text " + Format(rect) + " \"" + std::string(text) + "\" font=" + font.face +
                     "/" + std::to_string(font.size) + " " + Format(color) + " fmt=" + flags);
}

void RecordingRenderEngine::DrawImage(const ImageDraw& image) {
    std::string line = "image " + image.path + " dest=" + Format(image.dest);
    // The source and tint appear only when set, so a whole, untinted image prints as just its
    // path, dest and fade.
    if (image.source) {
        line += " source=" + Format(*image.source);
    }
    line += " fade=" + std::to_string(image.fade);
    if (image.tint) {
        line += " tint=" + Format(*image.tint);
    }
    calls_.push_back(line);
    // Fields that the line omits, such as corner, mask and tiling, can be checked through
    // Images().
    images_.push_back(image);
}

void RecordingRenderEngine::PushOpacity(double opacity) {
    // Opacity is rounded to the nearest whole percent: 0.5 becomes "opacity 50%", and 0.333 gives
    // 33.8, which truncates to "opacity 33%".
    calls_.push_back("opacity " + std::to_string(static_cast<int>(opacity * 100 + 0.5)) + "%");
}

void RecordingRenderEngine::PopOpacity() {
    calls_.emplace_back("opacity end");
}

void RecordingRenderEngine::PushClip(const Rect&) {
    // A clip records no line; tests check balance through ClipDepth() instead.
    ++clip_depth_;
}

void RecordingRenderEngine::PopClip() {
    --clip_depth_;
}

std::vector<std::string> RecordingRenderEngine::CallsStartingWith(std::string_view prefix) const {
    std::vector<std::string> result;
    for (const std::string& call : calls_) {
        if (call.starts_with(prefix)) {
            result.push_back(call);
        }
    }
    return result;
}

bool RecordingRenderEngine::Contains(std::string_view line) const {
    for (const std::string& call : calls_) {
        if (call == line) {
            return true;
        }
    }
    return false;
}

void RecordingRenderEngine::Clear() {
    // Only the recorded lines and images go. The clip depth, kept layer generations, kept
    // live-text pictures and pending live-text colours all stay.
    calls_.clear();
    images_.clear();
}

void RecordingRenderEngine::DrawLayer(const void* owner, std::uint64_t generation, const Rect& rect,
                                      const std::function<void(IRenderEngine&)>& paint) {
    // Without layer keeping, or inside a layer being painted, the content is painted inline, so a
    // nested layer adds no begin/end lines of its own.
    if (!keeps_layers_ || painting_layer_) {
        paint(*this);
        return;
    }
    const auto kept = layers_.find(owner);
    // A picture kept for this owner at the same generation is reused, and paint is not called.
    if (kept != layers_.end() && kept->second == generation) {
        calls_.push_back("layer kept " + Format(rect));
        return;
    }
    calls_.push_back("layer begin " + Format(rect));
    // While this flag is set, PaintingLayer() is true, so live parts leave holes and nested
    // DrawLayer calls paint inline.
    painting_layer_ = true;
    paint(*this);
    painting_layer_ = false;
    calls_.push_back("layer end");
    // The generation is stored only after the paint, so the next DrawLayer with it records "layer
    // kept".
    layers_[owner] = generation;
}

void RecordingRenderEngine::EraseRoundRect(const Rect& rect, int rx, int ry) {
    calls_.push_back("erase " + Format(rect) + " r=" + std::to_string(rx) + "," +
                     std::to_string(ry));
}

void RecordingRenderEngine::MarkLiveText(const Rect& area, Color color) {
    calls_.push_back("livetext " + Format(area) + " " + Format(color));
    // The colour is stored once, in first-marked order, though every mark still records its own
    // "livetext" line.
    if (std::find(live_colours_.begin(), live_colours_.end(), color) == live_colours_.end()) {
        live_colours_.push_back(color);
    }
}

void RecordingRenderEngine::DrawLiveTexts(const void* owner, std::uint64_t generation, const Rect&,
                                          const std::function<void(IRenderEngine&, Color)>& paint) {
    // The colours are taken and the list cleared before any painting, so marks are forgotten after
    // this draw. A moved-from vector's contents are unspecified, which is why it is cleared
    // explicitly.
    const std::vector<Color> colours = std::move(live_colours_);
    live_colours_.clear();
    for (const Color colour : colours) {
        const auto kept = live_texts_.find({owner, colour});
        // Each colour keeps its own picture per owner, so one colour can be kept while another is
        // painted anew.
        if (kept != live_texts_.end() && kept->second == generation) {
            calls_.push_back("livetexts kept " + Format(colour));
            continue;
        }
        calls_.push_back("livetexts begin " + Format(colour));
        paint(*this, colour);
        calls_.push_back("livetexts end");
        live_texts_[{owner, colour}] = generation;
    }
}

bool RecordingRenderEngine::DrawLiveParts(
    const void* owner, std::uint64_t generation, const Rect& rect, const Rect&,
    const std::function<void(IRenderEngine&)>& paint_live,
    const std::function<void(IRenderEngine&, Color)>& paint_texts) {
    const auto kept = layers_.find(owner);
    // The method records nothing and returns false unless layers are kept and this owner's picture
    // matches the generation; the caller then has to do a full paint.
    if (!keeps_layers_ || kept == layers_.end() || kept->second != generation) {
        return false;
    }
    calls_.push_back("liveparts " + Format(rect));
    paint_live(*this);
    // The live texts are drawn with the same owner and generation, so their pictures are kept or
    // repainted by the same rule as DrawLiveTexts.
    DrawLiveTexts(owner, generation, rect, paint_texts);
    calls_.push_back("liveparts end");
    return true;
}

}  // namespace calvorn::dui

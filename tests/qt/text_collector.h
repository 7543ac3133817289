#pragma once

// A recording render engine that also keeps every text drawn with its place, font and format,
// for the tests that check that no text is clipped.

#include <string>
#include <string_view>
#include <vector>

#include "dui/recording_render_engine.h"

namespace calvorn::qt::testing {

class TextCollector : public dui::RecordingRenderEngine {
public:
    struct Drawn {
        dui::Rect rect;
        std::string text;
        dui::FontSpec font;
        unsigned format;
    };
    void DrawText(const dui::Rect& rect, std::string_view text, const dui::FontSpec& font,
                  dui::Color color, unsigned format) override {
        texts.push_back({rect, std::string(text), font, format});
        dui::RecordingRenderEngine::DrawText(rect, text, font, color, format);
    }
    std::vector<Drawn> texts;
};

}  // namespace calvorn::qt::testing

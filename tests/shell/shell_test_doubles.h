#pragma once

// Stand-ins for the main window's surroundings in tests that run it whole: a frame that is
// always shown on a 1366 × 768 screen and ignores every request, and a prompt that confirms
// every message and keeps its text.

#include <string>
#include <vector>

#include "shell/message_prompt.h"
#include "shell/window_frame.h"

namespace calvorn::shell::testing {

class StillFrame final : public IWindowFrame {
public:
    void Show() override {}
    void Hide() override {}
    bool IsVisible() const override { return true; }
    bool IsMinimized() const override { return false; }
    void Minimize() override {}
    void Maximize() override {}
    void Restore() override {}
    void SetTopmost(bool) override {}
    void CenterOnScreen() override {}
    dui::Rect MonitorGeometry() const override { return {0, 0, 1366, 768}; }
    dui::Rect AvailableGeometry() const override { return {0, 0, 1366, 740}; }
    void Close() override {}
};

class AnsweringPrompt final : public IMessagePrompt {
public:
    int ShowMessage(const MessageRequest& request) override {
        texts.push_back(request.text);
        return 1;
    }
    std::vector<std::string> texts;
};

}  // namespace calvorn::shell::testing

#pragma once

// Stand-ins for the main window's surroundings in tests that run it whole: a frame that is
// always shown (by default on a 1366 × 768 screen) and ignores every request, a prompt that
// gives every message one answer and keeps its text, and one that answers from a queue.

#include <deque>
#include <string>
#include <vector>

#include "shell/message_prompt.h"
#include "shell/window_frame.h"

namespace calvorn::shell::testing {

// A window that is always on screen, on a screen of `monitor` with `available` free of panels.
class StillFrame final : public IWindowFrame {
public:
    explicit StillFrame(dui::Rect monitor = {0, 0, 1366, 768},
                        dui::Rect available = {0, 0, 1366, 740})
        : monitor_(monitor), available_(available) {}
    void Show() override {}
    void Hide() override {}
    bool IsVisible() const override { return true; }
    bool IsMinimized() const override { return false; }
    void Minimize() override {}
    void Maximize() override {}
    void Restore() override {}
    void SetTopmost(bool) override {}
    void CenterOnScreen() override {}
    dui::Rect MonitorGeometry() const override { return monitor_; }
    dui::Rect AvailableGeometry() const override { return available_; }
    void Close() override {}

private:
    dui::Rect monitor_;
    dui::Rect available_;
};

// Answers every message with `answer` and keeps its text.
class AnsweringPrompt final : public IMessagePrompt {
public:
    explicit AnsweringPrompt(int answer = 1) : answer_(answer) {}
    int ShowMessage(const MessageRequest& request) override {
        texts.push_back(request.text);
        return answer_;
    }
    std::vector<std::string> texts;

private:
    int answer_;
};

// Answers messages from `answers` in turn, 0 once they have run out, and keeps every request.
class QueuedPrompt final : public IMessagePrompt {
public:
    int ShowMessage(const MessageRequest& request) override {
        requests.push_back(request);
        if (answers.empty()) {
            return 0;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const MessageRequest& request : requests) {
            texts.push_back(request.text);
        }
        return texts;
    }
    std::deque<int> answers;
    std::vector<MessageRequest> requests;
};

}  // namespace calvorn::shell::testing

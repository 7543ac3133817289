#pragma once

// Answers the panels' file dialogs from a script: each ChooseFile takes the next answer
// (nothing: the user cancelled) and remembers what was asked.

#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

#include "shell/file_chooser.h"

namespace calvorn::shell {

class ScriptedFileChooser final : public IFileChooser {
public:
    void Answer(std::optional<std::filesystem::path> path) { answers_.push_back(std::move(path)); }

    std::optional<std::filesystem::path> ChooseFile(const FileChoice& choice) override {
        asked.push_back(choice);
        if (answers_.empty()) {
            return std::nullopt;
        }
        std::optional<std::filesystem::path> answer = std::move(answers_.front());
        answers_.pop_front();
        return answer;
    }

    std::vector<FileChoice> asked;

private:
    std::deque<std::optional<std::filesystem::path>> answers_;
};

}  // namespace calvorn::shell

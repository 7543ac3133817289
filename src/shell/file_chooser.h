#pragma once

// The desktop's file dialog, as the panels see it: import and export ask the user for one
// file and get its path back, or nothing when the user cancelled. The Qt host shows Qt's
// dialog (which goes through the desktop portal where one runs); tests answer with a
// scripted chooser.

#include <filesystem>
#include <optional>
#include <string>

namespace calvorn::shell {

struct FileChoice {
    enum class Mode { kOpen, kSave };

    Mode mode = Mode::kOpen;
    std::string title;            // the dialog's caption, already resolved
    std::string filter;           // e.g. "Macro Files(*.mac)"
    std::filesystem::path start;  // folder to open in; may be empty
    std::string suggested_name;   // file name offered by a save dialog; may be empty

    bool operator==(const FileChoice&) const = default;
};

class IFileChooser {
public:
    virtual ~IFileChooser() = default;
    // Shows the dialog and waits for the answer; nothing when the user cancelled. A save
    // dialog's answer may name a file that does not exist yet.
    virtual std::optional<std::filesystem::path> ChooseFile(const FileChoice& choice) = 0;
};

}  // namespace calvorn::shell

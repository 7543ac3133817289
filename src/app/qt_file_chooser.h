#pragma once

// Import and export ask through Qt's file dialog: the desktop portal's where one runs,
// otherwise Qt's own. The dialog is modal, and its nested event loop keeps the platform loop
// and the device timers moving while the user chooses.

#include <QFileDialog>
#include <QString>

#include "shell/file_chooser.h"

namespace calvorn::app {

class QtFileChooser final : public shell::IFileChooser {
public:
    std::optional<std::filesystem::path> ChooseFile(const shell::FileChoice& choice) override {
        const QString title = QString::fromStdString(choice.title);
        const QString filter = QString::fromStdString(choice.filter);
        QString start = QString::fromStdString(choice.start.string());
        if (!choice.suggested_name.empty()) {
            start = QString::fromStdString((choice.start / choice.suggested_name).string());
        }
        const QString chosen = choice.mode == shell::FileChoice::Mode::kOpen
                                   ? QFileDialog::getOpenFileName(nullptr, title, start, filter)
                                   : QFileDialog::getSaveFileName(nullptr, title, start, filter);
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        return std::filesystem::path(chosen.toStdString());
    }
};

}  // namespace calvorn::app

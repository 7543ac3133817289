#pragma once

// Runs the program's modal windows (the message, settings and about windows) as native Qt
// windows with a nested event loop, which keeps the platform loop, the device timers and the
// scanner's sends moving while the user answers. Escape closes a window as its title bar's
// close button does.

#include <QEventLoop>
#include <QKeySequence>
#include <QShortcut>
#include <QString>
#include <functional>
#include <map>
#include <string_view>

#include "qt/host_window.h"
#include "shell/message_prompt.h"

namespace calvorn::app {

class QtModalRunner final : public shell::IModalRunner {
public:
    void RunModal(dui::PaintManager& window, std::string_view title) override {
        qt::HostWindow host(window, qt::HostWindow::Kind::kTopLevel);
        host.setWindowTitle(QString::fromUtf8(title.data(), static_cast<int>(title.size())));
        host.setWindowModality(Qt::ApplicationModal);
        host.SetCaptionHeight(window.Scale(40));
        QEventLoop loop;
        loops_[&window] = &loop;
        std::function<bool()> may_close = std::move(close_queries_[&window]);
        close_queries_.erase(&window);
        host.SetCloseHandler([&loop, &may_close] {
            if (!may_close || may_close()) {
                loop.quit();
            }
        });
        const QShortcut escape(QKeySequence(Qt::Key_Escape), &host, [&host] { host.close(); });
        const auto placed = placements_.find(&window);
        if (placed != placements_.end()) {
            host.move(placed->second.x, placed->second.y);
            placements_.erase(placed);
        } else {
            host.CenterOnScreen();
        }
        host.show();
        loop.exec();
        loops_.erase(&window);
    }

    void EndModal(dui::PaintManager& window) override {
        const auto it = loops_.find(&window);
        if (it != loops_.end()) {
            it->second->quit();
        }
    }

    void SetCloseQuery(dui::PaintManager& window, std::function<bool()> may_close) override {
        close_queries_[&window] = std::move(may_close);
    }

    void SetPlacement(dui::PaintManager& window, dui::Point screen_point) override {
        placements_[&window] = screen_point;
    }

private:
    std::map<dui::PaintManager*, QEventLoop*> loops_;
    std::map<dui::PaintManager*, dui::Point> placements_;
    std::map<dui::PaintManager*, std::function<bool()>> close_queries_;
};

}  // namespace calvorn::app

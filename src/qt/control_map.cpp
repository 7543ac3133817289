/*
 * Writes the screen position of each shown window, and of its named or texted controls, to a
 * tab-separated file named by an environment variable, so test drivers can find them. Host windows
 * join on construction and leave on destruction. Paints and tooltips call Changed, which starts a
 * 100 ms single-shot timer, so a burst of changes costs one write. Write fills a temporary file
 * and renames it over the target.
 */
#include "qt/control_map.h"

#include <QToolTip>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dui/control.h"
#include "qt/host_window.h"

namespace calvorn::qt {
namespace {

// Texts go on one line between tabs.
std::string OneField(std::string text) {
    // Tabs and newlines become spaces so a value cannot break its field or line.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
    return text;
}

}  // namespace

ControlMap& ControlMap::Instance() {
    static ControlMap map;
    return map;
}

ControlMap::ControlMap() {
    // Read once, when Instance first runs; an unset variable leaves path_ empty and recording off.
    if (const char* path = std::getenv("CALVORN_CONTROL_MAP"); path != nullptr) {
        path_ = path;
    }
    timer_.setSingleShot(true);
    timer_.setInterval(100);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Write(); });
}

void ControlMap::Add(HostWindow* window) {
    if (Enabled()) {
        windows_.push_back(window);
    }
}

void ControlMap::Remove(HostWindow* window) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
    Changed();
}

void ControlMap::Changed() {
    // A running timer is not restarted, so steady repaints still get a write every 100 ms.
    if (Enabled() && !timer_.isActive()) {
        timer_.start();
    }
}

void ControlMap::Write() {
    const std::string temporary = path_ + ".tmp";
    std::ofstream out(temporary, std::ios::trunc);
    // Counts only windows written, so each control line refers to the window line just above it.
    int index = 0;
    for (HostWindow* window : windows_) {
        if (!window->isVisible() || window->Manager().GetRoot() == nullptr) {
            continue;
        }
        const bool popup = window->windowType() == Qt::Popup;
        const QPoint origin = window->mapToGlobal(QPoint(0, 0));
        out << "window\t" << index << '\t' << (popup ? "popup" : "main") << '\t' << origin.x()
            << '\t' << origin.y() << '\t' << window->width() << '\t' << window->height() << '\n';
        window->Manager().GetRoot()->Visit([&](dui::Control& control) {
            if (!control.IsVisible() || control.GetManager() != &window->Manager() ||
                control.GetPos().IsEmpty()) {
                return;
            }
            const std::string text = control.GetText();
            if (control.GetName().empty() && text.empty()) {
                return;
            }
            const dui::Rect& r = control.GetPos();
            out << "control\t" << index << '\t' << OneField(control.GetName()) << '\t'
                << control.GetClass() << '\t' << OneField(text) << '\t' << origin.x() + r.left
                << '\t' << origin.y() + r.top << '\t' << r.Width() << '\t' << r.Height() << '\t'
                << control.GetState() << '\n';
        });
        ++index;
    }
    out << "tooltip\t" << (QToolTip::isVisible() ? 1 : 0) << '\t'
        << OneField(QToolTip::text().toStdString()) << '\n';
    out.close();
    std::error_code error;
    // The error_code overload keeps a failed rename from throwing out of the timer slot.
    std::filesystem::rename(temporary, path_, error);
}

}  // namespace calvorn::qt

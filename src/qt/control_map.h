#pragma once

// Where the controls are, for tests that drive the real program through an X server: when
// the environment variable CALVORN_CONTROL_MAP names a file, the shown windows' controls are
// written there (a moment after each repaint, at most ten times a second) as tab-separated
// lines, so a test finds a control by name or text instead of by fixed coordinates:
//
//   window <index> <kind: main|popup> <x> <y> <width> <height>
//   control <window index> <name> <class> <text> <x> <y> <width> <height> <state bits>
//   tooltip <shown 0|1> <text>
//
// Coordinates are screen pixels. Without the variable nothing is recorded.

#include <QObject>
#include <QTimer>
#include <string>
#include <vector>

namespace calvorn::qt {

class HostWindow;

class ControlMap {
public:
    static ControlMap& Instance();

    bool Enabled() const { return !path_.empty(); }
    void Add(HostWindow* window);
    void Remove(HostWindow* window);
    // Something on screen changed: the file is written again soon.
    void Changed();

private:
    ControlMap();
    void Write();

    std::string path_;
    std::vector<HostWindow*> windows_;
    QTimer timer_;
};

}  // namespace calvorn::qt

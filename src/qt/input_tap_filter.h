#pragma once

// Feeds the platform's input tap (platform/input_tap.h) from the Qt event loop: while a sink
// is set, every key and mouse-button event that the desktop delivers to one of the program's
// windows is offered to the sink before any widget sees it, with the Linux key code (XKB
// keycode − 8 on X11 and Wayland) and the click's screen position. Installed once on the
// application by the first top-level HostWindow.

namespace calvorn::qt {

void InstallInputTapFilter();

}  // namespace calvorn::qt

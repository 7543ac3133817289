#pragma once

// The permission notice: a supported keyboard is plugged in, but this user may not open its
// hidraw node, because the udev rule that grants access is not installed. The notice takes
// the place of the no-device texts inside the main window's "No_device_Link":
//   "no_device_title", "no_device_hint"  the no-device texts, hidden while it shows;
//   "access_notice"                      the notice: what is wrong, what to do, and the
//                                        command that installs the rule.
// Its texts are language keys: access_denied_title, access_denied_hint, access_denied_fix,
// and access_denied_tray for the one line the tray icon's tooltip shows.

#include <string>
#include <string_view>

#include "dui/paint_manager.h"

namespace calvorn::discovery {

inline constexpr std::string_view kAccessNoticeName = "access_notice";
inline constexpr std::string_view kAccessTrayKey = "access_denied_tray";

// Shows the notice in place of the no-device texts, or puts those back.
void ShowAccessNotice(dui::PaintManager& manager, bool denied);

// The tray line for the notice in the current language.
std::string AccessTrayText(dui::PaintManager& manager);

}  // namespace calvorn::discovery

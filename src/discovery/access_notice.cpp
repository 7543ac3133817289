/*
 * Swaps the main window's no-device texts for the permission notice and back, and looks up the
 * notice's tray line in the current language.
 */
#include "discovery/access_notice.h"

#include "dui/control.h"
#include "dui/ui_context.h"

namespace calvorn::discovery {

void ShowAccessNotice(dui::PaintManager& manager, bool denied) {
    // Any of the named controls that is missing is skipped.
    for (const std::string_view name : {"no_device_title", "no_device_hint"}) {
        if (dui::Control* label = manager.FindControl(name)) {
            label->SetVisible(!denied);
        }
    }
    if (dui::Control* notice = manager.FindControl(kAccessNoticeName)) {
        notice->SetVisible(denied);
    }
}

std::string AccessTrayText(dui::PaintManager& manager) {
    return manager.Context().Language().Resolve(kAccessTrayKey);
}

}  // namespace calvorn::discovery

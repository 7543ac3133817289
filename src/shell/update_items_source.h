#pragma once

// The update items the settings window asks about, as the main window sees its devices:
// firmware row k takes the version of the device behind the k-th entry of the device
// selector ("device_select_layout") while its channel is open, the application row this
// program's version. Rebuilt each time the settings window opens.

#include <vector>

#include "update/update_items.h"

namespace calvorn::dui {
class PaintManager;
}

namespace calvorn::shell {

std::vector<update::UpdateItem> CollectUpdateItems(const dui::PaintManager& main_window);

}  // namespace calvorn::shell

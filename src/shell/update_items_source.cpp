/*
 * Turns the main window's device selector into update items. Each selector entry gives one
 * version, in order. The entry gives 0 when it is no device entry, has no device, or its primary
 * channel is closed. These versions and the installed application version go to BuildUpdateItems.
 */
#include "shell/update_items_source.h"

#include "device/device_base.h"
#include "device/usb_device.h"
#include "discovery/device_attach.h"
#include "dui/container.h"
#include "dui/paint_manager.h"

namespace calvorn::shell {

std::vector<update::UpdateItem> CollectUpdateItems(const dui::PaintManager& main_window) {
    std::vector<std::uint32_t> versions;
    // Without the selector, versions stays empty and only the application version is passed on.
    if (const auto* selector = dynamic_cast<const dui::Container*>(
            main_window.FindControl(discovery::kSelectorLayoutName))) {
        for (int i = 0; i < selector->GetCount(); ++i) {
            const auto* entry =
                dynamic_cast<const device::IDeviceSelectorEntry*>(selector->GetItemAt(i));
            device::CTalvexUSBDevice* device = entry != nullptr ? entry->Device() : nullptr;
            // A zero keeps entry k and version k aligned. For example, three entries with the
            // second device closed give {v0, 0, v2}.
            std::uint32_t version = 0;
            if (device != nullptr && device->PrimaryChannel().IsOpen()) {
                version = device->PrimaryChannel().Device().Attributes().version_number;
            }
            versions.push_back(version);
        }
    }
    return update::BuildUpdateItems(versions, update::InstalledApplicationVersion());
}

}  // namespace calvorn::shell

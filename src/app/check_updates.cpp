/*
 * Runs the command-line update check. It uses the virtual backend, with the requested simulated
 * keyboards plugged in, when --simulate is given or CALVORN_HID is "virtual", and the hidraw
 * backend otherwise. It builds update items from the keyboards' versions and the installed
 * program's version, then prints the result, with item names resolved through the language table.
 */
#include "app/check_updates.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "dui/language_table.h"
#include "hid/hidraw_backend.h"
#include "hid/virtual_hid_backend.h"
#include "platform/folders.h"
#include "sim/simulated_keyboards.h"
#include "update/check_command.h"
#include "update/device_versions.h"
#include "update/update_config.h"
#include "update/update_items.h"

namespace calvorn::app {

int RunCheckUpdates(const shell::CommandLineOptions& options) {
    hid::HidrawBackend hidraw;
    hid::VirtualHidBackend virtual_backend;
    // Built even when unused. Its destructor runs before virtual_backend's and unplugs the
    // simulated keyboards while the backend still exists.
    sim::SimulatedKeyboards simulated(virtual_backend);
    const char* hid_choice = std::getenv("CALVORN_HID");
    const bool use_virtual =
        options.simulate || (hid_choice != nullptr && std::string_view(hid_choice) == "virtual");
    if (use_virtual) {
        simulated.PlugAll(options.simulated);
    }
    hid::HidBackend& backend = use_virtual ? static_cast<hid::HidBackend&>(virtual_backend)
                                           : static_cast<hid::HidBackend&>(hidraw);

    // The item names are language keys: show them in the program's own language file.
    dui::LanguageTable language;
    const std::filesystem::path skin = platform::ProgramFolder() / "skin";
    language.Load(skin / "language" / "en.xml");
    update::ConfigureUpdateHttp();
    const std::vector<update::UpdateItem> items = update::BuildUpdateItems(
        update::PresentKeyboardVersions(backend), update::InstalledApplicationVersion());
    return update::RunCheckUpdatesCommand(
        items, update::UpdateServerBase(), stdout, stderr,
        [&language](std::string_view key) { return language.Resolve(key); });
}

}  // namespace calvorn::app

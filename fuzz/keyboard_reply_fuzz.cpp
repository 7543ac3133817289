// The keyboard page's reading of what a keyboard answers: a simulated keyboard whose memory
// (device information block, settings pages, key table, LED table) is overlaid with the input
// is attached to a keyboard page, which reads it as at attach (information block, key and LED
// tables mapped onto the logical keys, settings page read back into the profile), applies the
// profile to it on 3328 (settings page, macros, key table), and then handles consumer reports
// from the input: each is decoded as the device's secondary channel decodes it, key reports
// run key reactions and read requests a settings read-back.
//
// Input: [product index, version low, version high][report count N][N 3-byte consumer
// reports][34 information bytes][128 settings bytes][512 key table bytes][512 LED table bytes];
// the memory regions overlay the keyboard's factory memory from their start, so a short input
// changes only the first bytes. Nothing may crash, every mapped key must lie inside the key table
// the keyboard announced, and the keyboard is never left inside a session. The profile files live
// on the in-memory disk.

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "device/keyboard_device.h"
#include "fuzz/fuzz_support.h"
#include "hid/hid_device.h"
#include "hid/virtual_hid_backend.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/ui_loop.h"
#include "sim/sim_keyboard.h"
#include "storage/json_file.h"

namespace {

namespace fs = std::filesystem;
using namespace calvorn;

constexpr std::size_t kConfigBytes = 3;
constexpr std::size_t kConsumerReportBytes = sim::kConsumerReportSize;
const fs::path kProgramFolder = fuzz::MemoryRoot() / "program";

// Applies the profile on 3328 as the main window does.
class MainWindow final : public platform::MessageHandler {
public:
    platform::LResult HandleMessage(platform::WindowHandle, platform::MessageId message,
                                    platform::WParam, platform::LParam) override {
        if (message == device::kMsgDeviceParametersRead && device != nullptr) {
            device->LoadCurrentProfile();
            device->WriteParameters(0, 0, 1, 1920, 1080);
            device->WriteMacros();
            device->WriteKeyList(0);
        }
        return 1;
    }
    device::CTalvexKeyboardDevice* device = nullptr;
};

// The shipped files the keyboard page reads, kept to be put back on the memory disk before
// every input. The default profile's custom colour groups are left out: they are not read
// here and would make every profile save ten times larger.
struct Environment {
    Environment() {
        // The user folder is created under the memory root (once); every file goes to memory.
        ::setenv("CALVORN_DATA_HOME", (fuzz::MemoryRoot() / "data").c_str(), 1);
        ::setenv("CALVORN_PROGRAM_DIR", kProgramFolder.c_str(), 1);

        default_profile = fuzz::DefaultKeyboardProfile();
        default_light = fuzz::SourceFile("DefaultData/default_light.json");
        fuzz::MemoryDisk();
    }
    void Reset() const {
        fuzz::MemoryDisk().Clear();
        platform::WriteFileAtomically(kProgramFolder / "DefaultData" / "keyboard.Json",
                                      default_profile);
        platform::WriteFileAtomically(kProgramFolder / "DefaultData" / "default_light.json",
                                      default_light);
    }

    std::string default_profile;
    std::string default_light;
};

const Environment& TheEnvironment() {
    static const Environment environment;
    return environment;
}

// Copies the next bytes of the input over the start of `region`.
void Overlay(std::span<const std::uint8_t>& input, std::span<std::uint8_t> region) {
    const std::size_t count = std::min(input.size(), region.size());
    std::copy_n(input.begin(), count, region.begin());
    input = input.subspan(count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Environment& environment = TheEnvironment();
    environment.Reset();
    std::span<const std::uint8_t> input(data, size);

    std::array<std::uint8_t, kConfigBytes> config_bytes{0, 0x04, 0x01};  // 4E93, version 260
    Overlay(input, config_bytes);
    const std::vector<std::uint16_t>& products = sim::SupportedProducts();
    sim::SimKeyboardConfig config =
        sim::DefaultSimKeyboardConfig(products[config_bytes[0] % products.size()]);
    config.version = static_cast<std::uint16_t>(config_bytes[1] | config_bytes[2] << 8);

    auto keyboard = std::make_shared<sim::SimKeyboard>(config);
    std::array<std::uint8_t, 1> report_count{};
    Overlay(input, report_count);
    std::span<const std::uint8_t> reports =
        input.first(std::min(input.size(), report_count[0] * kConsumerReportBytes));
    input = input.subspan(reports.size());
    keyboard->EditMemory([&](sim::SimMemory& memory) {
        Overlay(input, memory.device_info);
        Overlay(input, memory.params);
        Overlay(input, memory.key_table);
        Overlay(input, memory.led_table);
    });
    const std::uint8_t announced_keys = keyboard->Memory().device_info[device::kInfoKeyCountByte];

    platform::FakeClock clock;
    platform::UiLoop loop(clock);
    hid::VirtualHidBackend backend;
    const std::uint32_t plug = backend.Plug(keyboard);
    MainWindow window;
    {
        device::CTalvexKeyboardDevice page(backend);
        window.device = &page;
        page.SetMainWindow(&loop, loop.CreateWindow(&window));
        page.SetKeyCount(126);
        page.SetLedCount(126);
        page.SetLabel("keyboard");
        page.SetLightName("orvum_light");
        discovery::SupportedDeviceRecord identity;
        identity.vendor_id = config.vendor_id;
        identity.product_id = config.product_id;
        identity.kind = discovery::DEVICE_KEYBOARD;
        page.AttachIdentity(identity);

        hid::CHidDevice consumer(backend);
        for (const std::string& path : backend.PathsOf(plug)) {
            if (hid::ParseCollectionNumber(path) == sim::kVendorCollection) {
                page.PrimaryChannel().Open(path);
            } else {
                consumer.OpenHidDevice(path, true, false, true, false);
            }
        }
        page.SyncFromDevice();

        // Consumer reports as the secondary channel reads them.
        while (!reports.empty()) {
            const std::span<const std::uint8_t> report =
                reports.first(std::min(reports.size(), kConsumerReportBytes));
            reports = reports.subspan(report.size());
            const std::uint16_t usage =
                device::CTalvexUSBDevice::ConsumerUsageOfReport(consumer, report);
            if (usage != 0) {
                page.OnConsumerNotice(usage);
            }
            // Runs the parameter read a read request scheduled.
            loop.AdvanceBy(platform::Millis(150));
        }

        const int limit = std::min<int>(announced_keys, device::kKeyTableImageBytes / 3);
        for (int key = 0; key < 126; ++key) {
            const int position = page.PositionOf(key);
            if (position != device::kUnmapped && (position < 0 || position >= limit)) {
                std::abort();  // a key mapped outside the table the keyboard announced
            }
        }
        window.device = nullptr;
    }
    if (keyboard->Memory().in_session) {
        std::abort();  // every exchange ends the session it began
    }
    backend.Unplug(plug);
    return 0;
}

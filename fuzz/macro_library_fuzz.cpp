// The macro library as the keyboard reads it to build the macro image: the input up to the
// first NUL byte is "macro.config", each further NUL-separated part is the macro file
// "<n>.mac" (n counted from 0), so a library whose "Guid"s are "0", "1", ... finds them. The
// names, the library and the image for every macro capacity are read; an image that is sent
// must be well formed (marker, its own size, one list per macro) and fit the capacity. The
// files live on the in-memory disk.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "device/event_image.h"
#include "fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using namespace calvorn;

const fs::path kFolder = fuzz::MemoryRoot() / "Calvorn" / "keyboard";

std::size_t Get16(const std::vector<std::uint8_t>& image, std::size_t at) {
    return image[at] | image[at + 1] << 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::MemoryFiles& disk = fuzz::MemoryDisk();
    disk.Clear();
    std::string_view rest = fuzz::AsText(data, size);
    for (int part = -1; !rest.empty(); ++part) {
        const std::size_t end = rest.find('\0');
        const fs::path file =
            part < 0 ? kFolder / "macro.config" : kFolder / (std::to_string(part) + ".mac");
        disk.Write(file, rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }

    const std::vector<std::string> names = device::MacroNames(kFolder);
    const device::MacroLibrary library = device::ReadMacroLibrary(kFolder);
    if (library.names != names || library.events.size() != names.size()) {
        std::abort();  // the key codes and the image must count the same macros
    }
    for (const int capacity : {0, 1, 32, 255}) {
        const device::MacroImage macros =
            device::BuildMacroImage(kFolder, static_cast<std::uint8_t>(capacity));
        if (macros.result < 0 || (macros.result > 0 && !macros.image.empty())) {
            std::abort();
        }
        const std::vector<std::uint8_t>& image = macros.image;
        if (image.empty()) {
            continue;
        }
        if (image.size() < device::kEventImageHeaderBytes ||
            image.size() > static_cast<std::size_t>(capacity) * device::kMacroCapacityUnit ||
            Get16(image, 0) != device::kEventImageMarker || Get16(image, 2) != image.size() ||
            Get16(image, 4) != library.events.size()) {
            std::abort();
        }
    }
    return 0;
}

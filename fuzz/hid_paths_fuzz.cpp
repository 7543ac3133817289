// The sysfs and path parsers: the input is one hidraw node's sysfs files and a path, split at
// NUL bytes: the node's uevent, its USB device's bcdDevice, a path to parse, and (the rest)
// its report descriptor. The hidraw backend lists the node's paths from a fixture tree that
// holds these files; every listed path must name the node's vendor and product as the path
// parsers read them back, be present, and, when the descriptor has collections, open. The
// fuzzed path goes through the path parsers, the backend's open and presence test, and the
// device list's matching as the scanner does it.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/supported_devices.h"
#include "fuzz/fuzz_support.h"
#include "hid/hid_device.h"
#include "hid/hidraw_backend.h"
#include "hid/report_descriptor.h"

namespace {

namespace fs = std::filesystem;
using namespace calvorn;

// A sysfs and /dev tree with one node, hidraw0, laid out as the kernel lays out a USB HID
// interface (see the hidraw backend's tests); its three files are rewritten for every input.
struct Tree {
    Tree() {
        root = fuzz::MemoryRoot() / "hidraw";
        const fs::path usb = root / "sys/devices/usb1/1-1";
        hid = usb / "1-1:1.1/0003:3299:4E93.0001";
        fs::create_directories(hid / "hidraw/hidraw0");
        fs::create_directories(root / "sys/class/hidraw");
        fs::create_directories(root / "dev");
        fs::create_symlink("../..", hid / "hidraw/hidraw0/device");
        fs::create_symlink("../../devices/usb1/1-1/1-1:1.1/0003:3299:4E93.0001/hidraw/hidraw0",
                           root / "sys/class/hidraw/hidraw0");
        Write(root / "dev/hidraw0", "");
        bcd_device = usb / "bcdDevice";
    }
    static void Write(const fs::path& path, std::string_view bytes) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            std::abort();
        }
        const bool whole =
            ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        if (!whole) {
            std::abort();
        }
    }

    fs::path root;
    fs::path hid;
    fs::path bcd_device;
};

std::string_view NextPart(std::string_view& rest) {
    const std::size_t end = rest.find('\0');
    const std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return part;
}

void ParsePath(std::string_view path) {
    discovery::SupportedDeviceRecord candidate;
    candidate.vendor_id = hid::ParseVendorId(path);
    candidate.product_id = hid::ParseProductId(path);
    candidate.collection_number = hid::ParseCollectionNumber(path);
    candidate.interface_number = hid::ParseInterfaceNumber(path);
    candidate.path = path;
    static discovery::DeviceList devices;
    devices.FindFree(candidate, false);
    discovery::FindPrimaryRow(devices.Rows(), candidate.vendor_id, candidate.product_id,
                              discovery::DEVICE_KEYBOARD);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Tree tree;
    std::string_view rest = fuzz::AsText(data, size);
    const std::string_view uevent = NextPart(rest);
    const std::string_view bcd_device = NextPart(rest);
    const std::string_view path = NextPart(rest);
    Tree::Write(tree.hid / "uevent", uevent);
    Tree::Write(tree.bcd_device, bcd_device);
    Tree::Write(tree.hid / "report_descriptor", rest);

    // No node is ever opened for transfers: the identity and descriptor are what is parsed.
    hid::HidrawBackend backend((tree.root / "sys").string(), (tree.root / "dev").string(),
                               [](const std::string&, int) { return -1; });
    const std::vector<std::uint8_t> descriptor(rest.begin(), rest.end());
    const auto parsed = hid::HidReportDescriptor::Parse(descriptor);
    const bool openable = parsed && !parsed->collections.empty();
    for (const std::string& listed :
         backend.EnumeratePaths().value_or(std::vector<std::string>{})) {
        ParsePath(listed);
        if (!backend.PathExists(listed)) {
            std::abort();  // a listed path of a present node reads as gone
        }
        const std::optional<hid::HidOpenedPath> opened = backend.Open(listed, {});
        if (openable != opened.has_value()) {
            std::abort();  // a listed path of a usable node must open, and only then
        }
        if (opened && (opened->attributes.vendor_id != hid::ParseVendorId(listed) ||
                       opened->attributes.product_id != hid::ParseProductId(listed) ||
                       opened->collection_index >= parsed->collections.size())) {
            std::abort();  // the path does not say what it opens
        }
    }
    ParsePath(path);
    backend.PathExists(path);
    backend.Open(path, {});
    return 0;
}

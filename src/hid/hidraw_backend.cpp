#include "hid/hidraw_backend.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "hid/hid_device.h"
#include "hid/report_descriptor.h"

namespace calvorn::hid {
namespace {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }

private:
    void Reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    int fd_ = -1;
};

// Reads a whole small file; nothing when it cannot be opened or read or exceeds `limit`.
std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path, std::size_t limit) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (n == 0) {
            return bytes;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > limit) {
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

std::optional<std::string> ReadText(const std::string& path) {
    std::optional<std::vector<std::uint8_t>> bytes = ReadFile(path, 65536);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

// The value of `key` in a uevent file ("KEY=value" lines).
std::optional<std::string_view> UeventValue(std::string_view uevent, std::string_view key) {
    std::size_t pos = 0;
    while (pos < uevent.size()) {
        std::size_t end = uevent.find('\n', pos);
        if (end == std::string_view::npos) {
            end = uevent.size();
        }
        const std::string_view line = uevent.substr(pos, end - pos);
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == '=') {
            return line.substr(key.size() + 1);
        }
        pos = end + 1;
    }
    return std::nullopt;
}

// Parses an unsigned number in `base` that fills the whole of `text`.
std::optional<unsigned long> ParseNumber(std::string_view text, int base) {
    if (text.empty() || text.size() > 16) {
        return std::nullopt;
    }
    const std::string copy(text);
    char* end = nullptr;
    const unsigned long value = std::strtoul(copy.c_str(), &end, base);
    if (end != copy.c_str() + copy.size() || copy[0] == '-' || copy[0] == '+') {
        return std::nullopt;
    }
    return value;
}

// "hidraw<digits>" gives the number; anything else nothing.
std::optional<unsigned long> NodeNumber(std::string_view name) {
    constexpr std::string_view kPrefix = "hidraw";
    if (name.substr(0, kPrefix.size()) != kPrefix) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(kPrefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return ParseNumber(digits, 10);
}

// What tells this node's device apart from a later one under the same name: the target of
// its class link, which names the kernel's HID device with its sequence number (empty when
// the entry cannot be read).
std::string ReadIdentity(const std::string& entry) {
    char target[4096];
    const ssize_t n = ::readlink(entry.c_str(), target, sizeof target);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof target) {
        return std::string(target, static_cast<std::size_t>(n));
    }
    // Not a link (sysfs without class links): the device folder's real path.
    char resolved[PATH_MAX];
    if (::realpath((entry + "/device").c_str(), resolved) != nullptr) {
        return resolved;
    }
    return {};
}

// An open for identity only: no transfer goes through.
class IdentityHandle final : public HidBackendHandle {
public:
    HidTransferStatus ReadReport(std::vector<std::uint8_t>&, int) override {
        return HidTransferStatus::kFailed;
    }
    HidTransferStatus WriteReport(std::span<const std::uint8_t>, int) override {
        return HidTransferStatus::kFailed;
    }
    bool SetOutputReport(std::span<const std::uint8_t>) override { return false; }
    void Abort() override {}
};

}  // namespace

HidrawBackend::HidrawBackend(std::string sysfs_root, std::string dev_root, NodeOpener opener)
    : sysfs_root_(std::move(sysfs_root)),
      dev_root_(std::move(dev_root)),
      opener_(std::move(opener)) {
    if (!opener_) {
        opener_ = [](const std::string& node, int flags) { return ::open(node.c_str(), flags); };
    }
}

std::string HidrawBackend::EntryPath(const std::string& name) const {
    return sysfs_root_ + "/class/hidraw/" + name;
}

std::optional<HidrawBackend::NodeInfo> HidrawBackend::ReadNode(const std::string& name,
                                                               bool with_descriptor) const {
    const std::string device = EntryPath(name) + "/device";
    const std::optional<std::string> uevent = ReadText(device + "/uevent");
    if (!uevent) {
        return std::nullopt;
    }
    // HID_ID=<bus>:<vendor>:<product>, each in hex.
    const std::optional<std::string_view> id = UeventValue(*uevent, "HID_ID");
    if (!id) {
        return std::nullopt;
    }
    const std::size_t first = id->find(':');
    const std::size_t second = id->find(':', first == std::string_view::npos ? 0 : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto vendor = ParseNumber(id->substr(first + 1, second - first - 1), 16);
    const auto product = ParseNumber(id->substr(second + 1), 16);
    if (!vendor || !product) {
        return std::nullopt;
    }

    NodeInfo info;
    info.attributes.vendor_id = static_cast<std::uint16_t>(*vendor);
    info.attributes.product_id = static_cast<std::uint16_t>(*product);
    // USB: HID_PHYS=usb-0000:00:14.0-1/input1 names the interface.
    if (const auto phys = UeventValue(*uevent, "HID_PHYS")) {
        const std::size_t input = phys->rfind("/input");
        if (input != std::string_view::npos) {
            if (const auto number = ParseNumber(phys->substr(input + 6), 10)) {
                info.interface_number = static_cast<std::uint8_t>(*number);
            }
        }
    }
    // The USB device folder is two levels above the HID device (above the interface).
    if (const auto bcd = ReadText(device + "/../../bcdDevice")) {
        std::string_view text = *bcd;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
            text.remove_suffix(1);
        }
        if (const auto version = ParseNumber(text, 16)) {
            info.attributes.version_number = static_cast<std::uint16_t>(*version);
        }
    }
    if (with_descriptor) {
        auto descriptor =
            ReadFile(device + "/report_descriptor", HidReportDescriptor::kMaxDescriptorSize);
        if (!descriptor) {
            return std::nullopt;
        }
        info.report_descriptor = std::move(*descriptor);
    }
    return info;
}

std::optional<std::vector<std::string>> HidrawBackend::EnumeratePaths() {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(
        ::opendir((sysfs_root_ + "/class/hidraw").c_str()), &::closedir);
    if (!dir) {
        if (errno == ENOENT) {
            return std::vector<std::string>{};
        }
        return std::nullopt;
    }
    std::vector<std::pair<unsigned long, std::string>> nodes;
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (const auto number = NodeNumber(entry->d_name)) {
            nodes.emplace_back(*number, entry->d_name);
        }
    }
    if (errno != 0) {
        return std::nullopt;
    }
    std::sort(nodes.begin(), nodes.end());

    std::vector<std::string> paths;
    for (const auto& [number, name] : nodes) {
        const std::optional<NodeInfo> info = ReadNode(name, true);
        if (!info) {
            continue;
        }
        char text[64];
        std::snprintf(text, sizeof text, "#vid_%04x&pid_%04x", info->attributes.vendor_id,
                      info->attributes.product_id);
        std::string base = dev_root_ + "/" + name + text;
        if (info->interface_number) {
            std::snprintf(text, sizeof text, "&mi_%02x", *info->interface_number);
            base += text;
        }
        const auto descriptor = HidReportDescriptor::Parse(info->report_descriptor);
        const std::size_t collections = descriptor ? descriptor->collections.size() : 0;
        if (collections <= 1) {
            paths.push_back(base);
            continue;
        }
        for (std::size_t i = 1; i <= collections; ++i) {
            std::snprintf(text, sizeof text, "&col%02zx", i);
            paths.push_back(base + text);
        }
    }
    return paths;
}

std::optional<std::string> HidrawBackend::NodeName(std::string_view path) const {
    const std::string_view node = path.substr(0, path.find('#'));
    if (node.size() <= dev_root_.size() + 1 || node.substr(0, dev_root_.size()) != dev_root_ ||
        node[dev_root_.size()] != '/') {
        return std::nullopt;
    }
    const std::string_view name = node.substr(dev_root_.size() + 1);
    if (!NodeNumber(name)) {
        return std::nullopt;
    }
    return std::string(name);
}

std::optional<HidOpenedPath> HidrawBackend::Open(std::string_view path,
                                                 const HidOpenOptions& options) {
    const std::optional<std::string> name = NodeName(path);
    if (!name) {
        return std::nullopt;
    }
    std::optional<NodeInfo> info = ReadNode(*name, true);
    // A node number reused by another device since the path was listed no longer matches.
    if (!info || info->attributes.vendor_id != ParseVendorId(path) ||
        info->attributes.product_id != ParseProductId(path)) {
        return std::nullopt;
    }
    const auto descriptor = HidReportDescriptor::Parse(info->report_descriptor);
    if (!descriptor || descriptor->collections.empty()) {
        return std::nullopt;
    }
    const std::size_t count = descriptor->collections.size();
    const std::size_t number = ParseCollectionNumber(path);
    if (count == 1 ? number != 0 : (number == 0 || number > count)) {
        return std::nullopt;
    }
    const std::size_t index = count == 1 ? 0 : number - 1;

    std::bitset<256> report_ids;
    for (std::uint8_t id :
         descriptor->collections[index].Reports(HidReportType::kInput).report_ids) {
        report_ids.set(id);
    }

    HidOpenedPath opened;
    if (options.read || options.write) {
        const std::shared_ptr<hidraw::Node> node = SharedNode(*name);
        if (node->Acquire(options.read, options.write) != 0) {
            return std::nullopt;
        }
        opened.handle = hidraw::Node::MakeHandle(node, options.read, options.write,
                                                 descriptor->uses_report_ids, report_ids);
    } else {
        opened.handle = std::make_unique<IdentityHandle>();
    }
    opened.attributes = info->attributes;
    opened.report_descriptor = std::move(info->report_descriptor);
    opened.collection_index = index;
    return opened;
}

std::shared_ptr<hidraw::Node> HidrawBackend::SharedNode(const std::string& name) {
    const std::string identity = ReadIdentity(EntryPath(name));
    std::lock_guard lock(nodes_mutex_);
    std::erase_if(nodes_, [](const auto& entry) { return entry.second.expired(); });
    std::shared_ptr<hidraw::Node> node = nodes_[name].lock();
    // A device that came back under the same node name is another node: the old one stays
    // with the handles still open on it, which fail as its descriptor reports the unplug.
    if (!node || node->Identity() != identity) {
        node = std::make_shared<hidraw::Node>(dev_root_ + "/" + name, identity, opener_);
        nodes_[name] = node;
    }
    return node;
}

bool HidrawBackend::PathExists(std::string_view path) {
    const std::optional<std::string> name = NodeName(path);
    if (!name) {
        return false;
    }
    struct stat status {};
    if (::stat((dev_root_ + "/" + *name).c_str(), &status) != 0 ||
        ::stat(EntryPath(*name).c_str(), &status) != 0) {
        return false;
    }
    const std::optional<NodeInfo> info = ReadNode(*name, false);
    return info && info->attributes.vendor_id == ParseVendorId(path) &&
           info->attributes.product_id == ParseProductId(path);
}

}  // namespace calvorn::hid

#include "hid/hidraw_backend.h"

#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "hid/hid_device.h"
#include "hid/report_descriptor.h"
#include "platform/trace.h"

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
// What tells this node's device apart from a later one under the same name: the target of
// its class link, which runs through the kernel's HID device with its sequence number
// (".../0003:3299:4E93.000A/hidraw/hidraw3"). Empty when the entry cannot be read.
std::string ReadIdentity(const std::string& entry) {
    char target[4096];
    const ssize_t n = ::readlink(entry.c_str(), target, sizeof target);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof target) {
        return std::string(target, static_cast<std::size_t>(n));
    }
    // Not a link (sysfs without class links): the HID device folder's real path.
    char resolved[PATH_MAX];
    if (::realpath((entry + "/device").c_str(), resolved) != nullptr) {
        return resolved;
    }
    return {};
}

// The sequence number of the HID device in `identity`, lower case ("000a"); empty when the
// identity does not name one.
std::string InstanceOf(std::string_view identity, std::string_view name) {
    const std::string tail = "/hidraw/" + std::string(name);
    if (identity.size() > tail.size() && identity.substr(identity.size() - tail.size()) == tail) {
        identity.remove_suffix(tail.size());
    }
    const std::string_view device = identity.substr(identity.rfind('/') + 1);
    const std::size_t dot = device.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == device.size()) {
        return {};
    }
    std::string instance(device.substr(dot + 1));
    for (char& c : instance) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return {};
        }
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return instance;
}

// The instance a path names after its second '#', if any.
std::optional<std::string_view> PathInstance(std::string_view path) {
    const std::size_t first = path.find('#');
    const std::size_t second = first == std::string_view::npos ? first : path.find('#', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    return path.substr(second + 1);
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

// udev's announcements of hidraw nodes coming, going and changing, read without blocking.
class HidrawBackend::UdevWatch {
public:
    // Nothing when udev does not run here (containers, test machines) or cannot be watched.
    static std::unique_ptr<UdevWatch> Create() {
        if (::access("/run/udev/control", F_OK) != 0) {
            return nullptr;
        }
        udev* context = ::udev_new();
        if (context == nullptr) {
            return nullptr;
        }
        udev_monitor* monitor = ::udev_monitor_new_from_netlink(context, "udev");
        if (monitor == nullptr ||
            ::udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
            ::udev_monitor_enable_receiving(monitor) < 0) {
            if (monitor != nullptr) {
                ::udev_monitor_unref(monitor);
            }
            ::udev_unref(context);
            return nullptr;
        }
        // Room for a burst of events (a hub with many devices) between two scans.
        ::udev_monitor_set_receive_buffer_size(monitor, 1 << 20);
        return std::unique_ptr<UdevWatch>(new UdevWatch(context, monitor));
    }
    ~UdevWatch() {
        ::udev_monitor_unref(monitor_);
        ::udev_unref(context_);
    }
    UdevWatch(const UdevWatch&) = delete;
    UdevWatch& operator=(const UdevWatch&) = delete;

    int Fd() const { return ::udev_monitor_get_fd(monitor_); }

    // Whether anything arrived since the last call; takes in all of it. A lost event (the
    // socket overflowed) shows as an error on the socket and counts as a change too.
    bool Changed() {
        const int fd = ::udev_monitor_get_fd(monitor_);
        bool changed = false;
        for (int i = 0; i < kMaxEventsPerCall; ++i) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 0) <= 0) {
                return changed;
            }
            changed = true;
            if (udev_device* device = ::udev_monitor_receive_device(monitor_)) {
                ::udev_device_unref(device);
            }
        }
        return true;
    }

private:
    static constexpr int kMaxEventsPerCall = 1024;

    UdevWatch(udev* context, udev_monitor* monitor) : context_(context), monitor_(monitor) {}

    udev* context_;
    udev_monitor* monitor_;
};

// Sleeps until a hidraw node in the /dev root is created, removed or changes its access
// (inotify; the kernel's devtmpfs and udev both show there), or udev reports a hidraw device
// (over the real roots, where udev runs). Without udev a device that leaves sysfs while its
// node stays (a fixed /dev) is only seen by listing, so the watch does not see every change.
class HidrawBackend::ChangeWatch final : public HidChangeWatch {
public:
    static std::unique_ptr<ChangeWatch> Create(const std::string& dev_root, bool real_roots) {
        const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (wake < 0 || notify < 0 ||
            ::inotify_add_watch(notify, dev_root.c_str(),
                                IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO) <
                0) {
            for (const int fd : {wake, notify}) {
                if (fd >= 0) {
                    ::close(fd);
                }
            }
            return nullptr;
        }
        return std::unique_ptr<ChangeWatch>(
            new ChangeWatch(wake, notify, real_roots ? UdevWatch::Create() : nullptr));
    }
    ~ChangeWatch() override {
        ::close(wake_);
        ::close(notify_);
    }
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    bool Wait(int timeout_ms) override {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
        for (;;) {
            int left = -1;
            if (timeout_ms >= 0) {
                left = static_cast<int>(std::max<long long>(
                    std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now())
                        .count(),
                    0));
            }
            pollfd fds[3] = {{wake_, POLLIN, 0}, {notify_, POLLIN, 0}, {-1, POLLIN, 0}};
            if (udev_) {
                fds[2].fd = udev_->Fd();
            }
            const int ready = ::poll(fds, udev_ ? 3 : 2, left);
            if (ready < 0 && errno != EINTR) {
                return false;
            }
            bool changed = false;
            if (fds[0].revents != 0) {
                std::uint64_t count = 0;
                while (::read(wake_, &count, sizeof count) > 0) {
                }
                changed = true;
            }
            if (fds[1].revents != 0) {
                changed = HidrawEvents() || changed;
            }
            if (udev_ && fds[2].revents != 0) {
                changed = udev_->Changed() || changed;
            }
            if (changed) {
                return true;
            }
            if (ready == 0 || left == 0) {
                return false;
            }
        }
    }

    void Wake() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    }

    bool SeesEveryChange() const override { return udev_ != nullptr; }

private:
    ChangeWatch(int wake, int notify, std::unique_ptr<UdevWatch> udev)
        : wake_(wake), notify_(notify), udev_(std::move(udev)) {}

    // Takes in the queued inotify events; true when one concerns a hidraw node or events were
    // lost (the queue overflowed).
    bool HidrawEvents() {
        bool changed = false;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(notify_, buffer, sizeof buffer);
            if (length <= 0) {
                return changed;
            }
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                changed = changed || (event->mask & IN_Q_OVERFLOW) != 0 ||
                          (event->len > 0 && NodeNumber(event->name).has_value());
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int wake_;
    int notify_;
    std::unique_ptr<UdevWatch> udev_;
};

std::unique_ptr<HidChangeWatch> HidrawBackend::WatchChanges() {
    return ChangeWatch::Create(dev_root_, sysfs_root_ == "/sys" && dev_root_ == "/dev");
}

HidrawBackend::HidrawBackend(std::string sysfs_root, std::string dev_root, NodeOpener opener)
    : sysfs_root_(std::move(sysfs_root)),
      dev_root_(std::move(dev_root)),
      opener_(std::move(opener)) {
    if (!opener_) {
        opener_ = [](const std::string& node, int flags) { return ::open(node.c_str(), flags); };
    }
    if (sysfs_root_ == "/sys" && dev_root_ == "/dev") {
        watch_ = UdevWatch::Create();
    }
}

HidrawBackend::~HidrawBackend() = default;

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

std::vector<std::string> HidrawBackend::MakePaths(const std::string& name,
                                                  const std::string& instance,
                                                  const NodeInfo& info) const {
    char text[64];
    std::snprintf(text, sizeof text, "#vid_%04x&pid_%04x", info.attributes.vendor_id,
                  info.attributes.product_id);
    std::string base = dev_root_ + "/" + name + text;
    if (info.interface_number) {
        std::snprintf(text, sizeof text, "&mi_%02x", *info.interface_number);
        base += text;
    }
    const std::string suffix = instance.empty() ? std::string() : "#" + instance;
    const auto descriptor = HidReportDescriptor::Parse(info.report_descriptor);
    const std::size_t collections = descriptor ? descriptor->collections.size() : 0;
    if (collections <= 1) {
        return {base + suffix};
    }
    std::vector<std::string> paths;
    for (std::size_t i = 1; i <= collections; ++i) {
        std::snprintf(text, sizeof text, "&col%02zx", i);
        paths.push_back(base + text + suffix);
    }
    return paths;
}

std::optional<std::vector<std::string>> HidrawBackend::EnumeratePaths() {
    std::lock_guard lock(mutex_);
    // With udev watching, a quiet cycle touches nothing in sysfs.
    if (watch_ && listed_once_ && !watch_->Changed() && !rescan_) {
        return paths_;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(
        ::opendir((sysfs_root_ + "/class/hidraw").c_str()), &::closedir);
    if (!dir) {
        if (errno == ENOENT) {
            listed_.clear();
            paths_.clear();
            listed_once_ = true;
            return paths_;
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

    // A node is read again only when it is new or its identity changed; one that cannot be
    // read now (unplugged during the walk, or not set up yet) is left out and looked at again
    // on the next call.
    std::map<std::string, ListedNode> listed;
    std::vector<std::string> paths;
    rescan_ = false;
    for (const auto& [number, name] : nodes) {
        std::string identity = ReadIdentity(EntryPath(name));
        const auto known = listed_.find(name);
        if (known != listed_.end() && !identity.empty() && known->second.identity == identity) {
            paths.insert(paths.end(), known->second.paths.begin(), known->second.paths.end());
            listed.emplace(name, std::move(known->second));
            continue;
        }
        std::optional<NodeInfo> info = ReadNode(name, true);
        if (!info || identity.empty()) {
            rescan_ = true;
            continue;
        }
        ListedNode node;
        node.paths = MakePaths(name, InstanceOf(identity, name), *info);
        node.identity = std::move(identity);
        node.info = std::move(*info);
        paths.insert(paths.end(), node.paths.begin(), node.paths.end());
        listed.emplace(name, std::move(node));
    }
    listed_ = std::move(listed);
    paths_ = paths;
    listed_once_ = true;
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
    if (options.read || options.write) {
        std::lock_guard lock(mutex_);
        open_errors_[*name] = 0;  // until the node itself refuses
    }
    const std::string identity = ReadIdentity(EntryPath(*name));
    // A path listed for an earlier device on this node does not open the new one.
    if (const auto instance = PathInstance(path);
        instance && *instance != InstanceOf(identity, *name)) {
        return std::nullopt;
    }
    std::optional<NodeInfo> info;
    {
        std::lock_guard lock(mutex_);
        const auto known = listed_.find(*name);
        if (known != listed_.end() && !identity.empty() && known->second.identity == identity) {
            info = known->second.info;
        }
    }
    if (!info) {
        info = ReadNode(*name, true);
    }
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
        const std::shared_ptr<hidraw::Node> node = SharedNode(*name, identity);
        const int error = node->Acquire(options.read, options.write);
        NoteOpen(*name, *info, error);
        if (error != 0) {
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

void HidrawBackend::NoteOpen(const std::string& name, const NodeInfo& info, int error) {
    std::lock_guard lock(mutex_);
    open_errors_[name] = error;
    // One line per change, not one per scan while the same error stands.
    int& traced = traced_errors_[name];
    if (error != 0 && error != traced) {
        platform::TraceFormat("hidraw: cannot open %s/%s (%04x:%04x): %s (errno %d)",
                              dev_root_.c_str(), name.c_str(), info.attributes.vendor_id,
                              info.attributes.product_id, std::strerror(error), error);
    }
    traced = error;
}

int HidrawBackend::LastOpenError(std::string_view path) {
    const std::optional<std::string> name = NodeName(path);
    if (!name) {
        return 0;
    }
    std::lock_guard lock(mutex_);
    const auto found = open_errors_.find(*name);
    return found == open_errors_.end() ? 0 : found->second;
}

std::shared_ptr<hidraw::Node> HidrawBackend::SharedNode(const std::string& name,
                                                        const std::string& identity) {
    std::lock_guard lock(nodes_mutex_);
    std::erase_if(nodes_, [](const auto& entry) { return entry.second.expired(); });
    std::shared_ptr<hidraw::Node> node = nodes_[name].lock();
    // A device that came back under the same node name is another node, and so is a node
    // whose descriptor failed: the old one stays with the handles still open on it, which
    // fail as it did.
    if (!node || node->Identity() != identity || node->Failed()) {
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
    if (::stat((dev_root_ + "/" + *name).c_str(), &status) != 0) {
        return false;
    }
    // A path with its device's sequence number is present exactly while that device is.
    if (const auto instance = PathInstance(path)) {
        return *instance == InstanceOf(ReadIdentity(EntryPath(*name)), *name);
    }
    if (::stat(EntryPath(*name).c_str(), &status) != 0) {
        return false;
    }
    const std::optional<NodeInfo> info = ReadNode(*name, false);
    return info && info->attributes.vendor_id == ParseVendorId(path) &&
           info->attributes.product_id == ParseProductId(path);
}

}  // namespace calvorn::hid

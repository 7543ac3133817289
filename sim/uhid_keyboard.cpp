#include "sim/uhid_keyboard.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/hid.h>
#include <linux/input.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace calvorn::sim {
namespace {

std::string ErrorText(const std::string& what) {
    return what + ": " + std::error_code(errno, std::generic_category()).message();
}

std::string ReadSmallFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Distinguishes the devices of several keyboards alive at once (HID_UNIQ).
std::atomic<unsigned> g_next_serial{1};

}  // namespace

UhidKeyboard::UhidKeyboard(std::shared_ptr<SimKeyboard> keyboard,
                           std::vector<std::uint8_t> descriptor, std::string uhid_node)
    : keyboard_(std::move(keyboard)),
      descriptor_(descriptor.empty() ? InterfaceDescriptor() : std::move(descriptor)),
      node_(std::move(uhid_node)) {
    // A removal fault pulls the device out of the kernel, on the thread that took the frame.
    keyboard_->SetRemovalHandler([this] { Unplug(); });
}

UhidKeyboard::~UhidKeyboard() {
    keyboard_->SetRemovalHandler(nullptr);
    Unplug();
    if (reader_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stop_fd_, &one, sizeof one);
        reader_.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (stop_fd_ >= 0) {
        ::close(stop_fd_);
    }
}

bool UhidKeyboard::Open(std::string* error) {
    if (fd_ >= 0) {
        return true;
    }
    fd_ = ::open(node_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        if (error != nullptr) {
            *error = ErrorText("cannot open " + node_);
        }
        return false;
    }
    stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
    if (stop_fd_ < 0) {
        if (error != nullptr) {
            *error = ErrorText("eventfd");
        }
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    reader_ = std::thread([this] { ReaderLoop(); });
    return true;
}

bool UhidKeyboard::Plug(std::string* error) {
    if (!Open(error)) {
        return false;
    }
    std::lock_guard lock(plug_mutex_);
    if (plugged_.load()) {
        return true;
    }
    const std::vector<std::uint8_t>& descriptor = descriptor_;
    if (descriptor.size() > HID_MAX_DESCRIPTOR_SIZE) {
        if (error != nullptr) {
            *error = "report descriptor too long for uhid";
        }
        return false;
    }
    auto event = std::make_unique<uhid_event>();
    std::memset(event.get(), 0, sizeof *event);
    event->type = UHID_CREATE2;
    uhid_create2_req& create = event->u.create2;
    std::snprintf(reinterpret_cast<char*>(create.name), sizeof create.name, "%s", kDeviceName);
    std::snprintf(reinterpret_cast<char*>(create.phys), sizeof create.phys, "%s", kPhys);
    std::snprintf(reinterpret_cast<char*>(create.uniq), sizeof create.uniq, "calvorn-sim-%d-%u",
                  static_cast<int>(::getpid()), g_next_serial++);
    create.rd_size = static_cast<std::uint16_t>(descriptor.size());
    create.bus = BUS_USB;
    create.vendor = keyboard_->VendorId();
    create.product = keyboard_->ProductId();
    create.version = keyboard_->VersionNumber();
    std::copy(descriptor.begin(), descriptor.end(), create.rd_data);
    // Connected first: a reply to a frame written the moment the node appears has a port.
    keyboard_->Connect(this);
    plugged_.store(true);
    if (!SendEvent(event.get(), sizeof *event)) {
        if (error != nullptr) {
            *error = ErrorText("the kernel refused the uhid device");
        }
        plugged_.store(false);
        keyboard_->Connect(nullptr);
        return false;
    }
    return true;
}

void UhidKeyboard::Unplug() {
    // Serialised with Plug: a replug that follows the host's noticing the unplug must not be
    // undone by the end of this one.
    std::lock_guard lock(plug_mutex_);
    if (!plugged_.exchange(false)) {
        return;
    }
    keyboard_->Connect(nullptr);
    uhid_event event{};
    event.type = UHID_DESTROY;
    SendEvent(&event, sizeof event);
}

bool UhidKeyboard::IsPlugged() const {
    return plugged_.load();
}

std::optional<std::string> UhidKeyboard::WaitForNode(int timeout_ms, const std::string& sysfs_root,
                                                     const std::string& dev_root) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    const std::string wanted = std::string("HID_NAME=") + kDeviceName + "\n";
    for (;;) {
        if (DIR* dir = ::opendir((sysfs_root + "/class/hidraw").c_str())) {
            std::optional<std::string> found;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (!name.starts_with("hidraw")) {
                    continue;
                }
                const std::string uevent =
                    ReadSmallFile(sysfs_root + "/class/hidraw/" + name + "/device/uevent");
                if (uevent.find(wanted) != std::string::npos &&
                    ::access((dev_root + "/" + name).c_str(), F_OK) == 0) {
                    found = name;
                }
            }
            ::closedir(dir);
            if (found) {
                return found;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void UhidKeyboard::PushInput(std::uint8_t, std::span<const std::uint8_t> report) {
    if (!plugged_.load() || report.empty() || report.size() > UHID_DATA_MAX) {
        return;
    }
    uhid_event event{};
    event.type = UHID_INPUT2;
    event.u.input2.size = static_cast<std::uint16_t>(report.size());
    std::copy(report.begin(), report.end(), event.u.input2.data);
    // The event's header and the report are enough; the kernel fills the rest with zeros.
    SendEvent(&event, offsetof(uhid_event, u.input2.data) + report.size());
}

bool UhidKeyboard::SendEvent(const void* event, std::size_t size) {
    std::lock_guard lock(write_mutex_);
    for (;;) {
        const ssize_t n = ::write(fd_, event, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n == static_cast<ssize_t>(size);
    }
}

void UhidKeyboard::ReaderLoop() {
    auto event = std::make_unique<uhid_event>();
    for (;;) {
        pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {fd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        if (fds[1].revents == 0) {
            continue;
        }
        const ssize_t n = ::read(fd_, event.get(), sizeof *event);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        switch (event->type) {
            case UHID_OUTPUT: {
                const uhid_output_req& output = event->u.output;
                const std::size_t size = std::min<std::size_t>(output.size, UHID_DATA_MAX);
                if (size > 0) {
                    ++output_reports_;
                    keyboard_->OnOutputReport(CollectionOfReport(output.data[0]),
                                              {output.data, size});
                }
                break;
            }
            case UHID_SET_REPORT: {
                // The control channel's output report: the same frame as on the interrupt
                // channel, answered with a status.
                const uhid_set_report_req request = event->u.set_report;
                const std::size_t size = std::min<std::size_t>(request.size, UHID_DATA_MAX);
                bool taken = false;
                if (request.rtype == UHID_OUTPUT_REPORT && size > 0) {
                    ++output_reports_;
                    taken = keyboard_->OnOutputReport(CollectionOfReport(request.data[0]),
                                                      {request.data, size});
                }
                uhid_event reply{};
                reply.type = UHID_SET_REPORT_REPLY;
                reply.u.set_report_reply.id = request.id;
                reply.u.set_report_reply.err = taken ? 0 : EIO;
                SendEvent(&reply, sizeof reply);
                break;
            }
            case UHID_GET_REPORT: {
                // The keyboard has no feature or readable input reports on the control channel.
                uhid_event reply{};
                reply.type = UHID_GET_REPORT_REPLY;
                reply.u.get_report_reply.id = event->u.get_report.id;
                reply.u.get_report_reply.err = EIO;
                SendEvent(&reply, offsetof(uhid_event, u.get_report_reply.data));
                break;
            }
            default:
                break;  // start, stop, open and close need no answer
        }
    }
}

std::vector<std::uint8_t> UhidKeyboard::InterfaceDescriptor() {
    std::vector<std::uint8_t> descriptor = {
        // Collection 1: system control (power, sleep, wake), report ID 1.
        0x05, 0x01,  // Usage Page (Generic Desktop)
        0x09, 0x80,  // Usage (System Control)
        0xA1, 0x01,  // Collection (Application)
        0x85, 0x01,  //   Report ID (1)
        0x19, 0x81,  //   Usage Minimum (System Power Down)
        0x29, 0x83,  //   Usage Maximum (System Wake Up)
        0x15, 0x00,  //   Logical Minimum (0)
        0x25, 0x01,  //   Logical Maximum (1)
        0x75, 0x01,  //   Report Size (1)
        0x95, 0x03,  //   Report Count (3)
        0x81, 0x02,  //   Input (Data, Variable, Absolute)
        0x95, 0x05,  //   Report Count (5)
        0x81, 0x01,  //   Input (Constant)
        0xC0,        // End Collection
        // Collection 2: keyboard, modifiers and six keys, report ID 2.
        0x05, 0x01,        // Usage Page (Generic Desktop)
        0x09, 0x06,        // Usage (Keyboard)
        0xA1, 0x01,        // Collection (Application)
        0x85, 0x02,        //   Report ID (2)
        0x05, 0x07,        //   Usage Page (Keyboard)
        0x19, 0xE0,        //   Usage Minimum (Left Control)
        0x29, 0xE7,        //   Usage Maximum (Right GUI)
        0x15, 0x00,        //   Logical Minimum (0)
        0x25, 0x01,        //   Logical Maximum (1)
        0x75, 0x01,        //   Report Size (1)
        0x95, 0x08,        //   Report Count (8)
        0x81, 0x02,        //   Input (Data, Variable, Absolute)
        0x19, 0x00,        //   Usage Minimum (0)
        0x2A, 0xFF, 0x00,  //   Usage Maximum (255)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255)
        0x75, 0x08,        //   Report Size (8)
        0x95, 0x06,        //   Report Count (6)
        0x81, 0x00,        //   Input (Data, Array, Absolute)
        0xC0,              // End Collection
    };
    // Collections 3 and 4: the simulated keyboard's own consumer and vendor collections.
    for (const auto& part : {ConsumerCollectionDescriptor(), VendorCollectionDescriptor()}) {
        descriptor.insert(descriptor.end(), part.begin(), part.end());
    }
    return descriptor;
}

std::uint8_t UhidKeyboard::CollectionOfReport(std::uint8_t report_id) {
    // Report IDs 1 to 4 belong to collections 1 to 4.
    return report_id;
}

}  // namespace calvorn::sim

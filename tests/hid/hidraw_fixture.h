#pragma once

// A fixture sysfs and /dev tree for the hidraw backend, and sockets standing in for its
// device nodes.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "hid/hidraw_backend.h"

namespace calvorn::hid::test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A sysfs and /dev tree laid out as the kernel lays out hidraw nodes of USB devices:
//   sys/devices/usb1/1-N/bcdDevice
//   sys/devices/usb1/1-N/1-N:1.I/0003:VVVV:PPPP.000N/{uevent,report_descriptor}
//   sys/devices/usb1/1-N/1-N:1.I/0003:VVVV:PPPP.000N/hidraw/hidrawN/device -> ../..
//   sys/class/hidraw/hidrawN -> ../../devices/.../hidraw/hidrawN
//   dev/hidrawN (a plain file: the opener below hands out sockets instead)
class SysfsTree {
public:
    SysfsTree() {
        std::string pattern = (fs::temp_directory_path() / "calvorn-hidraw-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        fs::create_directories(root_ / "sys/class/hidraw");
        fs::create_directories(root_ / "dev");
    }
    ~SysfsTree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    std::string Sys() const { return (root_ / "sys").string(); }
    std::string Dev() const { return (root_ / "dev").string(); }
    std::string Node(int number) const { return Dev() + "/hidraw" + std::to_string(number); }
    // A listed path: the node, `tail` ("#vid_...") and the device's sequence number.
    std::string Path(int number, const std::string& tail, int sequence = -1) const {
        char instance[16];
        std::snprintf(instance, sizeof instance, "#%04x", sequence < 0 ? number : sequence);
        return Node(number) + tail + instance;
    }

    struct NodeFiles {
        int number = 0;
        std::string uevent;
        Bytes descriptor;
        std::string bcd_device;  // empty: not a USB device
        int sequence = -1;       // the HID device's sequence number; -1: the node number
    };

    void Add(const NodeFiles& node) {
        const std::string name = "hidraw" + std::to_string(node.number);
        const fs::path usb = root_ / "sys/devices/usb1" / ("1-" + std::to_string(node.number));
        char device[32];
        std::snprintf(device, sizeof device, "0003:0000:0000.%04X",
                      node.sequence < 0 ? node.number : node.sequence);
        const fs::path hid = usb / "1-x:1.0" / device;
        fs::create_directories(hid / "hidraw" / name);
        fs::create_symlink("../..", hid / "hidraw" / name / "device");
        Write(hid / "uevent", node.uevent);
        Write(hid / "report_descriptor",
              std::string(node.descriptor.begin(), node.descriptor.end()));
        if (!node.bcd_device.empty()) {
            Write(usb / "bcdDevice", node.bcd_device + "\n");
        }
        fs::create_symlink(fs::relative(hid / "hidraw" / name, root_ / "sys/class/hidraw"),
                           root_ / "sys/class/hidraw" / name);
        Write(root_ / "dev" / name, "");
    }

    // Replaces one file of a node's HID device folder.
    void Rewrite(int number, const std::string& file, const std::string& text) {
        const std::string name = "hidraw" + std::to_string(number);
        Write(fs::canonical(root_ / "sys/class/hidraw" / name / "device") / file, text);
    }

    void Remove(int number) {
        const std::string name = "hidraw" + std::to_string(number);
        fs::remove(root_ / "sys/class/hidraw" / name);
        fs::remove(root_ / "dev" / name);
        fs::remove_all(root_ / "sys/devices/usb1" / ("1-" + std::to_string(number)));
    }

private:
    static void Write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    fs::path root_;
};

inline std::string Uevent(const char* hid_id, const char* phys) {
    return std::string("DRIVER=hid-generic\nHID_ID=") + hid_id + "\nHID_NAME=Test Device\n" +
           "HID_PHYS=" + phys + "\nHID_UNIQ=\nMODALIAS=hid:b0003g0001v00003299p00004E93\n";
}

// Stands in for the device nodes: every open gets one end of a packet socket pair, so each
// read returns one whole report as hidraw does; the test plays the device on the other ends,
// sending every input report to every opener as hidraw does.
class FakeNodes {
public:
    ~FakeNodes() {
        for (auto* fds : {&peers_, &ends_}) {
            for (auto& [node, list] : *fds) {
                for (int fd : list) {
                    ::close(fd);
                }
            }
        }
    }

    HidrawBackend::NodeOpener Opener() {
        return [this](const std::string& node, int flags) {
            std::lock_guard lock(mutex_);
            flags_.push_back(flags);
            if (!fs::exists(node) || refuse_) {
                errno = refuse_ ? EACCES : ENOENT;
                return -1;
            }
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
                return -1;
            }
            peers_[node].push_back(pair[1]);
            ends_[node].push_back(::dup(pair[0]));
            return pair[0];
        };
    }

    void Send(const std::string& node, const Bytes& report) {
        std::lock_guard lock(mutex_);
        for (int fd : peers_[node]) {
            if (hung_up_.count(fd) != 0) {
                continue;
            }
            ASSERT_EQ(::send(fd, report.data(), report.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(report.size()));
        }
    }

    // The next report written through the `index`-th open of `node`.
    Bytes Received(const std::string& node, std::size_t index) {
        int fd = -1;
        {
            std::lock_guard lock(mutex_);
            fd = peers_[node].at(index);
        }
        Bytes report(4096);
        const ssize_t n = ::recv(fd, report.data(), report.size(), MSG_DONTWAIT);
        report.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        return report;
    }

    // The device goes away: every open of `node` sees its end close.
    void Hangup(const std::string& node) {
        std::lock_guard lock(mutex_);
        for (int fd : peers_[node]) {
            ::shutdown(fd, SHUT_RDWR);
            hung_up_.insert(fd);
        }
    }

    // Makes the `index`-th open of `node` block on its next write, as a device that does not
    // take reports does: its outgoing queue is filled up. Returns how many reports filled it.
    int StallWrites(const std::string& node, std::size_t index) {
        std::lock_guard lock(mutex_);
        const int fd = ends_[node].at(index);
        const Bytes filler(64, 0xEE);
        int sent = 0;
        while (::send(fd, filler.data(), filler.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
            ++sent;
        }
        return sent;
    }

    // Takes every report waiting on the device side of the `index`-th open of `node`.
    std::vector<Bytes> TakeAll(const std::string& node, std::size_t index) {
        std::vector<Bytes> taken;
        for (Bytes report = Received(node, index); !report.empty();
             report = Received(node, index)) {
            taken.push_back(report);
        }
        return taken;
    }

    // Opens fail with EACCES (as without the udev rule) while `on`.
    void Refuse(bool on = true) {
        std::lock_guard lock(mutex_);
        refuse_ = on;
    }
    std::vector<int> Flags() {
        std::lock_guard lock(mutex_);
        return flags_;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<int>> peers_;
    std::map<std::string, std::vector<int>> ends_;
    std::set<int> hung_up_;  // duplicates of the backend's ends
    std::vector<int> flags_;
    bool refuse_ = false;
};

}  // namespace calvorn::hid::test

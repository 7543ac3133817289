#pragma once

// The simulated keyboard's firmware behind the kernel's uhid driver (Linux): the same
// SimKeyboard that answers the virtual backend, plugged into the real HID stack, so that the
// kernel makes a /dev/hidrawN node for it and the hidraw backend meets it as it meets a USB
// keyboard's interface 1 (HID_PHYS ends in "/input1").
//
// The interface describes four top-level collections, as the keyboards do: system control
// (report ID 1), keyboard (ID 2), consumer control (ID 3, collection 3) and the vendor
// collection (ID 4, collection 4). Output reports the host writes (write(2) on the node or the
// control-channel output ioctl) reach SimKeyboard::OnOutputReport on this object's reader
// thread; what the keyboard pushes goes to the kernel as input reports.
//
// A uhid device has no USB parent in sysfs, so the hidraw backend reads its version as 0.
//
// Needs read and write access to /dev/uhid (root, or a machine whose rules grant it).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "hid/virtual_hid.h"
#include "sim/sim_keyboard.h"

namespace calvorn::sim {

class UhidKeyboard final : public hid::VirtualHidPort {
public:
    // `descriptor` replaces InterfaceDescriptor() when not empty (tests of odd descriptors).
    explicit UhidKeyboard(std::shared_ptr<SimKeyboard> keyboard,
                          std::vector<std::uint8_t> descriptor = {},
                          std::string uhid_node = "/dev/uhid");
    // Unplugs the keyboard and ends the reader thread.
    ~UhidKeyboard() override;
    UhidKeyboard(const UhidKeyboard&) = delete;
    UhidKeyboard& operator=(const UhidKeyboard&) = delete;

    // Opens the uhid node and starts the reader thread; false (with `error` set) when the node
    // cannot be opened. Plug calls it when needed.
    bool Open(std::string* error = nullptr);
    // Creates the HID device: the kernel probes it and makes its hidraw node. False when the
    // node is not open or the kernel refuses the device.
    bool Plug(std::string* error = nullptr);
    // Destroys the HID device, as pulling the cable does: its hidraw node goes away and reads
    // and writes on it fail. Safe from the keyboard's removal handler (the reader thread).
    void Unplug();
    bool IsPlugged() const;

    // The hidraw node name ("hidraw0") the kernel gave the plugged device, looked up in
    // `sysfs_root`; waits up to `timeout_ms` for the node to appear in the /dev root too.
    std::optional<std::string> WaitForNode(int timeout_ms, const std::string& sysfs_root = "/sys",
                                           const std::string& dev_root = "/dev") const;

    SimKeyboard& Keyboard() { return *keyboard_; }
    // Output reports taken from the kernel so far (any collection).
    std::uint64_t OutputReports() const { return output_reports_.load(); }

    // hid::VirtualHidPort: one input report, report ID first, to the kernel.
    void PushInput(std::uint8_t collection_number, std::span<const std::uint8_t> report) override;

    // The whole interface's report descriptor.
    static std::vector<std::uint8_t> InterfaceDescriptor();
    // The collection that owns input or output report `report_id`.
    static std::uint8_t CollectionOfReport(std::uint8_t report_id);

    static constexpr const char* kDeviceName = "Calvorn simulated keyboard";
    static constexpr const char* kPhys = "usb-calvorn-sim-1/input1";

private:
    bool SendEvent(const void* event, std::size_t size);
    void ReaderLoop();

    const std::shared_ptr<SimKeyboard> keyboard_;
    const std::vector<std::uint8_t> descriptor_;
    const std::string node_;
    int fd_ = -1;
    int stop_fd_ = -1;
    std::thread reader_;
    std::mutex write_mutex_;  // one event per write(2), never interleaved
    std::mutex plug_mutex_;   // Plug and Unplug one at a time
    std::atomic<bool> plugged_{false};
    std::atomic<std::uint64_t> output_reports_{0};
};

}  // namespace calvorn::sim

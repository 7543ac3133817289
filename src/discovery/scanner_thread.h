#pragma once

// `ScannerThread`: finds the supported devices. Each cycle lists the present HID interfaces
// (only while some device-list entry is free), recognises those in the supported-device
// table, marks their device-list entries attached and tells the main window with a blocking
// WM_DEVICE_ARRIVED; it tests the attached entries' paths for presence and frees the entries
// of vanished interfaces with a blocking WM_DEVICE_REMOVED. After its first pass it posts
// UWM_INSTANCE_ACTIVATE once, which brings the main window to the front. When a supported
// interface is listed but refused for lack of permission, it tells the main window with
// WM_DEVICE_ACCESS_DENIED, once per change.
//
// Pace: a cycle every kScanInterval (ten a second). Where the backend can watch the present
// devices, the scanner stops cycling once kSettleCycles cycles in a row found nothing to try
// again (no failed listing, no failed probe of a supported interface) and sleeps until the
// watch sees a change; then it cycles at once and every kScanInterval again until things
// settle. A watch that may miss a removal (see HidChangeWatch) is left every
// kUnwatchedScanInterval for one cycle all the same.
//
// Because both notifications are blocking sends, the main window's attach and detach work
// runs on the UI thread while the scanner waits, and two notifications never overlap.

#include <memory>

#include "discovery/supported_devices.h"
#include "hid/hid_backend.h"
#include "hid/hid_device.h"
#include "platform/clock.h"
#include "platform/manual_reset_event.h"
#include "platform/ui_loop.h"

namespace calvorn::discovery {

// Sent to the main window; wParam is the device-list index, lParam 0.
inline constexpr platform::MessageId WM_DEVICE_ARRIVED = 3090;
inline constexpr platform::MessageId WM_DEVICE_REMOVED = 3091;
// Sent to the main window when a supported keyboard is present but this user may not open
// it (wParam 1), and when that is no longer so (wParam 0); lParam 0.
inline constexpr platform::MessageId WM_DEVICE_ACCESS_DENIED = 3092;

inline constexpr platform::Millis kScanInterval{100};
inline constexpr int kSettleCycles = 30;
inline constexpr platform::Millis kUnwatchedScanInterval{1000};

class ScannerThread {
public:
    // The backend, the list and the loop must outlive every thread running Run().
    // `instance_activate` is the registered UWM_INSTANCE_ACTIVATE message.
    ScannerThread(hid::HidBackend& backend, std::shared_ptr<DeviceList> devices,
                  platform::UiLoop& loop, platform::WindowHandle main_window,
                  platform::MessageId instance_activate);
    ScannerThread(const ScannerThread&) = delete;
    ScannerThread& operator=(const ScannerThread&) = delete;

    // The thread body: cycles at the pace above until `stop` is set, then writes
    // "抓取设备线程设定退出" and returns. Setting `stop` also ends a sleep on the watch, so a
    // stop ends the thread within a cycle.
    void Run(platform::ManualResetEvent& stop);

    // One cycle: the matching pass (when an entry is free) and the removal check. Public so
    // that a test can run the scanner on the UI thread, where the sends dispatch directly.
    void Cycle();

    // How many times the interface paths were listed (a failed listing included).
    int EnumerationCount() const { return enumerations_; }
    // Whether the last cycle left something to try again: a failed listing, or a supported
    // interface with a free entry whose probe failed.
    bool RetryPending() const { return retry_pending_; }

private:
    void MatchingPass();
    void ConsiderPath(const std::string& path);
    void RemovalCheck();

    hid::HidBackend& backend_;
    const std::shared_ptr<DeviceList> devices_;
    platform::UiLoop& loop_;
    const platform::WindowHandle main_window_;
    const platform::MessageId instance_activate_;

    // Used for listing and probing only; never shared with another thread.
    hid::CHidDevice probe_;
    bool first_pass_ = true;
    bool denied_in_pass_ = false;  // a probe of this pass was refused for lack of permission
    bool access_denied_ = false;   // what the main window was last told
    bool retry_pending_ = false;
    int enumerations_ = 0;
};

}  // namespace calvorn::discovery

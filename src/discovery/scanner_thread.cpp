/*
 * Runs HID device discovery on a worker thread. Run repeats Cycle until the stop event is set, and
 * each cycle does a matching pass (only while the device list has a free entry) and then a removal
 * check. The matching pass lists interface paths through probe_ and keeps those whose path-derived
 * address is in the supported table. It opens each one to read its attributes and capabilities,
 * then attaches it to a free entry. Arrivals, removals and changes in access denial reach the main
 * window by blocking sends. retry_pending_ keeps Run polling instead of sleeping on the change
 * watch.
 */
#include "discovery/scanner_thread.h"

#include <cerrno>
#include <utility>

#include "platform/trace.h"

namespace calvorn::discovery {
namespace {

// Compares only the four values that can be parsed from a path. Usage page and usage are compared
// separately, once the device has been opened.
bool SameAddress(const SupportedDeviceRecord& row, const SupportedDeviceRecord& candidate) {
    return row.vendor_id == candidate.vendor_id && row.product_id == candidate.product_id &&
           row.collection_number == candidate.collection_number &&
           row.interface_number == candidate.interface_number;
}

}  // namespace

ScannerThread::ScannerThread(hid::HidBackend& backend, std::shared_ptr<DeviceList> devices,
                             platform::UiLoop& loop, platform::WindowHandle main_window,
                             platform::MessageId instance_activate)
    : backend_(backend),
      devices_(std::move(devices)),
      loop_(loop),
      main_window_(main_window),
      instance_activate_(instance_activate),
      probe_(backend) {}

void ScannerThread::Run(platform::ManualResetEvent& stop) {
    // Null when the backend offers no watch; then the loop keeps polling every kScanInterval for
    // the whole run.
    const std::shared_ptr<hid::HidChangeWatch> watch = backend_.WatchChanges();
    // Holding the returned handle keeps the stop callback registered for the whole of Run. Setting
    // stop therefore also wakes a Wait on the watch, which with a limit of -1 would otherwise
    // block until a device changed.
    const std::shared_ptr<void> wake_on_stop =
        watch ? stop.OnSet([watch] { watch->Wake(); }) : nullptr;
    int quiet_cycles = 0;
    while (!stop.IsSet()) {
        Cycle();
        // Any cycle with something to retry restarts the count. For example, 30 retry-free cycles
        // at 100 ms (about three seconds) must pass before the watch is waited on.
        quiet_cycles = retry_pending_ ? 0 : quiet_cycles + 1;
        if (watch && quiet_cycles >= kSettleCycles) {
            // -1 waits with no timeout when the watch sees every change. Otherwise the wait ends
            // after kUnwatchedScanInterval, so a removal the watch missed is still found by the
            // next cycle.
            const platform::Millis limit =
                watch->SeesEveryChange() ? platform::Millis(-1) : kUnwatchedScanInterval;
            // True means a change was seen, and polling resumes until kSettleCycles quiet cycles
            // pass again. On a timeout the count stays at or above the limit, so after one cycle
            // the loop waits again.
            if (watch->Wait(static_cast<int>(limit.count()))) {
                quiet_cycles = 0;
            }
        } else {
            // The stop event's wait ends early when stop is set, so the loop test is reached
            // without sitting out the interval.
            stop.Wait(static_cast<int>(kScanInterval.count()));
        }
    }
    platform::Trace("抓取设备线程设定退出");
}

void ScannerThread::Cycle() {
    // Cleared at the start of each cycle, so Run's settle count reads only this cycle's failures.
    retry_pending_ = false;
    // With every entry attached nothing could be matched, so listing is skipped; removals are
    // still checked.
    if (devices_->AnyFree()) {
        MatchingPass();
    }
    RemovalCheck();
}

void ScannerThread::MatchingPass() {
    ++enumerations_;
    // A failed listing skips this pass only: the next cycle lists again, so a passing error
    // does not end device discovery for the rest of the session.
    retry_pending_ = true;
    if (probe_.EnumerateHidPaths()) {
        retry_pending_ = false;
        // Reset only after a successful listing, so a failed listing leaves the reported denial
        // state unchanged.
        denied_in_pass_ = false;
        while (std::optional<std::string> path = probe_.NextHidPath()) {
            ConsiderPath(*path);
        }
        // Only changes are sent. For example, two passes in a row with a refused interface send
        // wParam 1 once, and the first later pass with none refused sends 0.
        if (denied_in_pass_ != access_denied_) {
            access_denied_ = denied_in_pass_;
            loop_.SendMessage(main_window_, WM_DEVICE_ACCESS_DENIED, access_denied_ ? 1 : 0, 0);
        }
    }
    // Posted rather than sent, and after the first pass whether or not its listing succeeded, so
    // the main window is brought forward without the scanner waiting on it.
    if (first_pass_) {
        first_pass_ = false;
        loop_.PostMessage(main_window_, instance_activate_, 0, 0);
    }
    // Runs on both branches, after any listing attempt.
    probe_.FreeHidPaths();
}

void ScannerThread::ConsiderPath(const std::string& path) {
    SupportedDeviceRecord candidate;
    candidate.vendor_id = hid::ParseVendorId(path);
    candidate.product_id = hid::ParseProductId(path);
    candidate.collection_number = hid::ParseCollectionNumber(path);
    candidate.interface_number = hid::ParseInterfaceNumber(path);
    candidate.path = path;

    bool listed = false;
    for (const SupportedDeviceRecord& row : devices_->Rows()) {
        listed = listed || SameAddress(row, candidate);
    }
    // Drops interfaces not in the table, or with no free entry, before anything is opened.
    if (!listed || !devices_->FindFree(candidate, false)) {
        return;
    }

    if (!probe_.OpenHidDevice(path, true, false, true, false)) {
        // Refused or not ready yet: looked at again next cycle, as long as it is listed.
        retry_pending_ = true;
        const int error = backend_.LastOpenError(path);
        // Only EACCES and EPERM count as permission refusals; any other open error just marks the
        // path for retry.
        denied_in_pass_ = denied_in_pass_ || error == EACCES || error == EPERM;
        return;
    }
    // IDs read from the open device replace the parsed ones for the second lookup, which also
    // compares usage page and usage.
    candidate.vendor_id = probe_.Attributes().vendor_id;
    candidate.product_id = probe_.Attributes().product_id;
    candidate.usage_page = probe_.Capabilities().usage_page;
    candidate.usage = probe_.Capabilities().usage;

    // The first row matching all six fields supplies kind and channel role; with no match both
    // keep their default values.
    for (const SupportedDeviceRecord& row : devices_->Rows()) {
        if (SameAddress(row, candidate) && row.usage_page == candidate.usage_page &&
            row.usage == candidate.usage) {
            candidate.kind = row.kind;
            candidate.channel_role = row.channel_role;
            break;
        }
    }
    // The entry is attached before the blocking send, so the main window already sees it attached
    // while handling WM_DEVICE_ARRIVED.
    if (const std::optional<std::size_t> entry = devices_->FindFree(candidate, true)) {
        devices_->Attach(*entry, candidate.path);
        loop_.SendMessage(main_window_, WM_DEVICE_ARRIVED, *entry, 0);
    }
    probe_.CloseHidDevice();
}

void ScannerThread::RemovalCheck() {
    for (const auto& [index, path] : devices_->AttachedEntries()) {
        // Presence is judged by the stored path alone, so this runs every cycle, even when no
        // entry is free and no listing happens.
        if (!backend_.PathExists(path)) {
            devices_->Detach(index);
            loop_.SendMessage(main_window_, WM_DEVICE_REMOVED, index, 0);
        }
    }
}

}  // namespace calvorn::discovery

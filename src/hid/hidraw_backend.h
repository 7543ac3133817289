#pragma once

// The `hidraw` HID backend (Linux). Every /sys/class/hidraw/hidrawN node is one HID interface;
// the backend splits it into one path per top-level collection of its report descriptor, in
// the form the path parsers read:
//   "/dev/hidraw3#vid_3299&pid_4e93&mi_01&col04#000a"
// with lower-case 4-digit hex vendor and product IDs from HID_ID in the node's uevent, the
// USB interface number from the "/input<N>" end of HID_PHYS (left out when HID_PHYS has none,
// as for Bluetooth), the collection number counted from 1 ("&colNN" left out when the
// descriptor has a single top-level collection), and after a second '#' the sequence number
// the kernel gave the HID device (the ".000A" of "0003:3299:4E93.000A"). A device that goes
// and comes back, even under the same hidrawN, gets a new sequence number and so new paths:
// the old paths stop existing and no longer open. The version number is the USB device's
// bcdDevice, 0 when the node is not on USB.
//
// The open paths of one node share it (hidraw_node.h): the node is opened once, one reader
// sorts its reports by report ID into a bounded queue per open path, and a path reads only
// the reports of its own collection. On a device that numbers no reports every report belongs
// to its (single) collection and is delivered behind a 0 report ID byte, so reads always start
// with the report ID. Writes go out unchanged (report ID or 0, then payload) from the node's
// writer thread, and a caller waits no longer than its timeout. An open with neither read nor
// write access reads identity only and does not open the node.
//
// Listing is cheap when nothing changed: a node's uevent and report descriptor are read once
// per identity (the target of its class link, which names the HID device and its sequence
// number). With udev running, a listing with no udev event since the last one returns the
// previous list without touching sysfs; without udev (containers, tests) each listing reads
// the class folder and one link per node.
//
// The sysfs and /dev roots are parameters so that tests can run the backend over a fixture
// tree, with a node opener that hands out sockets standing in for the device nodes; udev is
// only watched over the real roots.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hid/hid_backend.h"
#include "hid/hidraw_node.h"

namespace calvorn::hid {

class HidrawBackend final : public HidBackend {
public:
    // Opens a device node as open(2) does: a descriptor, or -1 with errno set.
    using NodeOpener = hidraw::NodeOpener;

    explicit HidrawBackend(std::string sysfs_root = "/sys", std::string dev_root = "/dev",
                           NodeOpener opener = {});
    ~HidrawBackend() override;
    HidrawBackend(const HidrawBackend&) = delete;
    HidrawBackend& operator=(const HidrawBackend&) = delete;

    // Nodes whose sysfs entry vanishes or cannot be read during the walk are left out: an
    // unplug racing the walk is normal. Only an unreadable class folder fails; a missing one
    // (no hidraw support loaded) lists nothing.
    std::optional<std::vector<std::string>> EnumeratePaths() override;
    std::optional<HidOpenedPath> Open(std::string_view path,
                                      const HidOpenOptions& options) override;
    // The node exists in the /dev root and still belongs to the device the path was listed
    // for: the same HID device sequence number, or (for a path without one) the same vendor
    // and product ID.
    bool PathExists(std::string_view path) override;
    // The errno of the latest open of the path's node; traced once each time it changes.
    int LastOpenError(std::string_view path) override;
    // Watches the /dev root for hidraw nodes coming, going and changing access (and udev over
    // the real roots); null when the /dev root cannot be watched.
    std::unique_ptr<HidChangeWatch> WatchChanges() override;

private:
    struct NodeInfo {
        HidAttributes attributes;
        std::optional<std::uint8_t> interface_number;
        std::vector<std::uint8_t> report_descriptor;
    };

    struct ListedNode {
        std::string identity;
        NodeInfo info;
        std::vector<std::string> paths;
    };
    class UdevWatch;
    class ChangeWatch;

    std::optional<NodeInfo> ReadNode(const std::string& name, bool with_descriptor) const;
    std::vector<std::string> MakePaths(const std::string& name, const std::string& instance,
                                       const NodeInfo& info) const;
    void NoteOpen(const std::string& name, const NodeInfo& info, int error);
    std::optional<std::string> NodeName(std::string_view path) const;
    std::string EntryPath(const std::string& name) const;
    // The open node of `name` when it is still the device of `identity`, else a new one.
    std::shared_ptr<hidraw::Node> SharedNode(const std::string& name, const std::string& identity);

    std::string sysfs_root_;
    std::string dev_root_;
    NodeOpener opener_;

    // Guards the listing cache, the udev watch and the open errors.
    std::mutex mutex_;
    std::unique_ptr<UdevWatch> watch_;
    std::map<std::string, ListedNode> listed_;  // by node name
    std::vector<std::string> paths_;            // the latest listing
    bool listed_once_ = false;
    bool rescan_ = false;                       // a node could not be read: look again next time
    std::map<std::string, int> open_errors_;    // latest open of each node
    std::map<std::string, int> traced_errors_;  // the error last traced for it

    std::mutex nodes_mutex_;
    std::map<std::string, std::weak_ptr<hidraw::Node>> nodes_;  // by node name
};

}  // namespace calvorn::hid

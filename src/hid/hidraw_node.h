#pragma once

// One hidraw device node as the hidraw backend shares it among the open paths of its
// collections.
//
// The kernel hands every input report of a node to every open descriptor of it, so the node
// is opened once per access mode however many paths are open on it, and one reader sorts its
// reports: a thread of the node waits on the descriptor and files each report into the queue
// of every open path whose collection has the report's ID (every queue, on a device that
// numbers no reports). A path reads only its own queue. Each queue keeps at most
// kQueueLength reports and drops its oldest for a new one, as the input buffer of a HID
// handle does: a collection nobody reads costs bounded memory and never crowds out another
// collection's replies. A read that finds its queue empty first takes in what the kernel has
// already queued, so a report that arrived before the read is always seen by it.
//
// Writes (and control-channel output reports) run on a writer thread of the node, because a
// hidraw write blocks in the kernel until the device takes the report: up to seconds for a
// device that does not answer. The caller waits at most its timeout. A write that overruns it
// is reported as timed out, and the node then refuses every write at once until that write
// returns; the writer keeps the descriptor open until then, even after the node is closed.

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hid/hid_backend.h"

namespace calvorn::hid::hidraw {

// Opens a device node as open(2) does: a descriptor, or -1 with errno set.
using NodeOpener = std::function<int(const std::string& node, int flags)>;

// Reports each open path keeps for its reader before dropping the oldest.
inline constexpr std::size_t kQueueLength = 32;

class NodeWriter;

class Node {
public:
    // `device_node` is the node's path in the /dev root; `identity` tells this device apart
    // from a later one under the same node name.
    Node(std::string device_node, std::string identity, NodeOpener opener);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& Identity() const { return identity_; }
    // The descriptor reported the device gone or an I/O error; the node serves nothing more.
    bool Failed();

    // Opens the node for whatever of `read` and `write` it does not hold yet. 0 on success,
    // else the errno of the failed open.
    int Acquire(bool read, bool write);

    // A handle of one open path. It reads the reports whose first byte is in `report_ids`,
    // or every report (behind a 0 byte) when `numbered` is false.
    static std::unique_ptr<HidBackendHandle> MakeHandle(const std::shared_ptr<Node>& node,
                                                        bool read, bool write, bool numbered,
                                                        const std::bitset<256>& report_ids);

    struct Queue;

private:
    class Handle;

    void Register(Queue* queue);
    void Unregister(Queue* queue);
    HidTransferStatus Read(Queue& queue, std::vector<std::uint8_t>& report, int timeout_ms);
    HidTransferStatus Write(std::span<const std::uint8_t> report, bool control, int timeout_ms,
                            const Queue& caller);
    void Abort(Queue& queue);

    void RunReader();
    // Reads what the kernel has queued, without blocking, and files it. False once the node
    // has failed (device gone or an I/O error).
    bool DrainLocked();
    // Files the `length` bytes of a report that starts at buffer[1]; buffer[0] is spare room
    // for the 0 byte put in front of a report without an ID.
    void FileLocked(std::uint8_t* buffer, std::size_t length);
    void FailLocked();

    const std::string device_node_;
    const std::string identity_;
    const NodeOpener opener_;

    std::mutex mutex_;
    std::vector<Queue*> queues_;
    bool failed_ = false;
    std::shared_ptr<const int> read_fd_;
    std::shared_ptr<const int> write_fd_;
    int stop_fd_ = -1;  // eventfd that ends the reader thread
    std::thread reader_;
    std::unique_ptr<NodeWriter> writer_;
};

}  // namespace calvorn::hid::hidraw

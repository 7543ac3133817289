/*
 * Lets every open path of one hidraw node share its descriptors. Acquire opens each missing access
 * mode once. A reader thread polls the read descriptor beside an eventfd and, under the node
 * mutex, copies each pending report into the matching Queue of every registered Handle, while a
 * NodeWriter thread performs the writes handed to it through a shared State block. A Handle
 * registers its Queue only when it can read, and its reads drain the kernel once themselves before
 * waiting on that queue's condition variable. Abort sets the queue's atomic flag and wakes both
 * its readers and any waiting writers. After a descriptor error the node is marked failed: reads
 * return kFailed once their queue is empty, and new writes return kFailed at once.
 */
#include "hid/hidraw_node.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <optional>

#include "hid/report_descriptor.h"
#include "platform/trace.h"

namespace calvorn::hid::hidraw {
namespace {

using Clock = std::chrono::steady_clock;

// A negative timeout means no deadline, so waits block until notified. A timeout of 0 yields a
// deadline of now, so the first wait reports a timeout straight away and the caller checks its
// condition only once more.
std::optional<Clock::time_point> Deadline(int timeout_ms) {
    if (timeout_ms < 0) {
        return std::nullopt;
    }
    return Clock::now() + std::chrono::milliseconds(timeout_ms);
}

// A descriptor shared by the reader, the writer and the node; closed with its last owner.
std::shared_ptr<const int> ShareFd(int fd) {
    // The deleter closes the descriptor before freeing the int, so the descriptor stays open while
    // any copy is alive, including the one held by a detached writer thread's State.
    return std::shared_ptr<const int>(new int(fd), [](const int* owned) {
        ::close(*owned);
        delete owned;
    });
}

// Waits on `cv` until notified or `deadline`; false when the deadline has passed.
bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
               const std::optional<Clock::time_point>& deadline) {
    if (!deadline) {
        cv.wait(lock);
        return true;
    }
    // Any wakeup, notified or spurious, counts as true, so callers loop and recheck their own
    // condition. A cv_status::timeout is believed only once the clock has really reached the
    // deadline.
    return cv.wait_until(lock, *deadline) == std::cv_status::no_timeout || Clock::now() < *deadline;
}

// Sends one report on `fd` from the writer thread; blocks as long as the kernel does.
bool SendReport(int fd, const std::vector<std::uint8_t>& report, bool control) {
    if (control) {
        // The ioctl's size field has 14 bits.
        if (report.size() >= (1u << 14)) {
            return false;
        }
        // HIDIOCSOUTPUT takes a writable buffer pointer, so the const report is copied first; the
        // request number itself encodes the report's size.
        std::vector<std::uint8_t> copy = report;
        if (::ioctl(fd, HIDIOCSOUTPUT(copy.size()), copy.data()) >= 0) {
            return true;
        }
        // Kernels before 5.11 have no control-channel output ioctl; a write is the nearest.
        if (errno != ENOTTY) {
            return false;
        }
    }
    // EINTR retries at once, and EAGAIN parks in poll with no timeout until POLLOUT, then retries.
    // A short write counts as failure, so 5 bytes taken of an 8-byte report returns false.
    for (;;) {
        const ssize_t n = ::write(fd, report.data(), report.size());
        if (n >= 0) {
            return n == static_cast<ssize_t>(report.size());
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN) {
            return false;
        }
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

// The reports waiting for one open path, and what that path reads.
struct Node::Queue {
    // Each Queue lives inside its Handle and is touched under the node's mutex, except aborted,
    // which NodeWriter::Write also reads under the writer's own mutex. report_ids is indexed by a
    // report's first byte.
    bool numbered = true;
    std::bitset<256> report_ids;
    std::deque<std::vector<std::uint8_t>> reports;
    std::condition_variable ready;  // under the node's mutex
    std::atomic<bool> aborted{false};
};

// The node's writer thread and what it shares with the callers. The state lives in a shared
// block so that a thread still blocked in the kernel when the node closes can finish safely.
class NodeWriter {
public:
    explicit NodeWriter(std::shared_ptr<const int> fd) : state_(std::make_shared<State>()) {
        state_->fd = std::move(fd);
        thread_ = std::thread([state = state_] { Run(*state); });
    }

    ~NodeWriter() {
        // With no job handed over, the thread is waiting or about to wait, so setting stop lets it
        // return and the join is short. With a job outstanding the thread is detached: it finishes
        // that job, then sees stop with started equal to finished and returns.
        bool idle = false;
        {
            std::lock_guard lock(state_->mutex);
            state_->stop = true;
            idle = !state_->busy;
        }
        state_->changed.notify_all();
        if (idle) {
            thread_.join();
        } else {
            thread_.detach();  // ends when its write returns; it owns what it touches
        }
    }
    NodeWriter(const NodeWriter&) = delete;
    NodeWriter& operator=(const NodeWriter&) = delete;

    HidTransferStatus Write(std::span<const std::uint8_t> report, bool control, int timeout_ms,
                            const std::atomic<bool>& aborted) {
        State& state = *state_;
        const auto deadline = Deadline(timeout_ms);
        std::unique_lock lock(state.mutex);
        // One write at a time: wait for the turn, unless the write ahead has overrun its own
        // wait, in which case the device is not taking reports and this one fails at once.
        while (state.busy) {
            if (aborted.load()) {
                return HidTransferStatus::kAborted;
            }
            if (state.overrun) {
                return HidTransferStatus::kFailed;
            }
            if (!WaitUntil(state.changed, lock, deadline)) {
                return HidTransferStatus::kTimedOut;
            }
        }
        if (aborted.load()) {
            return HidTransferStatus::kAborted;
        }
        // The report is copied into job, so the caller's span is not touched after this returns,
        // even on an overrun. The ticket is the value started takes for this job: with started at
        // 4 the ticket is 5, and Run marks it done by setting finished to 5.
        state.busy = true;
        state.job.assign(report.begin(), report.end());
        state.control = control;
        const std::uint64_t ticket = ++state.started;
        state.changed.notify_all();
        for (;;) {
            if (state.finished == ticket) {
                return state.succeeded ? HidTransferStatus::kOk : HidTransferStatus::kFailed;
            }
            const bool was_aborted = aborted.load();
            if (was_aborted || !WaitUntil(state.changed, lock, deadline)) {
                // The job can complete at the same moment the deadline passes or the abort
                // arrives; continue then returns its real result instead of declaring an overrun.
                if (state.finished == ticket) {
                    continue;
                }
                // busy stays set, so every writer in the turn loop, and every later one, returns
                // kFailed until Run clears busy and overrun together once the job comes back.
                state.overrun = true;
                state.changed.notify_all();  // writers waiting for their turn fail now
                if (was_aborted) {
                    return HidTransferStatus::kAborted;
                }
                platform::TraceFormat(
                    "hidraw: write of %zu bytes not taken within %d ms; "
                    "further writes fail until it returns",
                    report.size(), timeout_ms);
                return HidTransferStatus::kTimedOut;
            }
        }
    }

    // Lets waiting writers look at their abort flags.
    void Wake() {
        // Taking the writer mutex before notifying means a writer that read aborted as false under
        // that mutex is already waiting and receives this notify.
        std::lock_guard lock(state_->mutex);
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::shared_ptr<const int> fd;
        bool stop = false;
        bool busy = false;     // a write is handed over or in the kernel
        bool overrun = false;  // and its caller has stopped waiting for it
        std::vector<std::uint8_t> job;
        bool control = false;
        std::uint64_t started = 0;
        std::uint64_t finished = 0;
        bool succeeded = false;
    };

    static void Run(State& state) {
        std::unique_lock lock(state.mutex);
        for (;;) {
            state.changed.wait(lock,
                               [&state] { return state.stop || state.started > state.finished; });
            // After the wait, started equals finished only when stop was set with nothing pending;
            // a job handed over before stop is still sent first.
            if (state.started == state.finished) {
                return;  // stopped with nothing to do
            }
            const std::vector<std::uint8_t> job = std::move(state.job);
            const bool control = state.control;
            lock.unlock();
            const bool ok = SendReport(*state.fd, job, control);
            lock.lock();
            if (state.overrun) {
                platform::Trace("hidraw: the overdue write has returned; writes resume");
            }
            state.finished = state.started;
            state.succeeded = ok;
            state.busy = false;
            state.overrun = false;
            state.changed.notify_all();
        }
    }

    std::shared_ptr<State> state_;
    std::thread thread_;
};

class Node::Handle final : public HidBackendHandle {
public:
    // queue_ is a member, so its address stays fixed for the handle's whole life, which the
    // pointer kept by Register relies on. A write-only handle never registers and receives no
    // reports.
    Handle(std::shared_ptr<Node> node, bool read, bool write, bool numbered,
           const std::bitset<256>& report_ids)
        : node_(std::move(node)), can_read_(read), can_write_(write) {
        queue_.numbered = numbered;
        queue_.report_ids = report_ids;
        if (can_read_) {
            node_->Register(&queue_);
        }
    }
    ~Handle() override {
        if (can_read_) {
            node_->Unregister(&queue_);
        }
    }

    HidTransferStatus ReadReport(std::vector<std::uint8_t>& report, int timeout_ms) override {
        if (!can_read_) {
            return HidTransferStatus::kFailed;
        }
        return node_->Read(queue_, report, timeout_ms);
    }

    HidTransferStatus WriteReport(std::span<const std::uint8_t> report, int timeout_ms) override {
        if (!can_write_ || report.empty()) {
            return HidTransferStatus::kFailed;
        }
        return node_->Write(report, false, timeout_ms, queue_);
    }

    bool SetOutputReport(std::span<const std::uint8_t> report) override {
        if (!can_write_ || report.empty()) {
            return false;
        }
        return node_->Write(report, true, kControlTimeoutMs, queue_) == HidTransferStatus::kOk;
    }

    // aborted is never cleared, so after this every read on the handle returns kAborted, as does
    // every write that reaches the writer.
    void Abort() override { node_->Abort(queue_); }

private:
    static constexpr int kControlTimeoutMs = 1000;

    const std::shared_ptr<Node> node_;
    const bool can_read_;
    const bool can_write_;
    Queue queue_;
};

Node::Node(std::string device_node, std::string identity, NodeOpener opener)
    : device_node_(std::move(device_node)),
      identity_(std::move(identity)),
      opener_(std::move(opener)) {}

// The eventfd write wakes the reader's poll. The join has to finish before stop_fd_ is closed,
// because the reader polls that descriptor. The writer is destroyed last and detaches its thread
// if a write is still in the kernel.
Node::~Node() {
    if (reader_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stop_fd_, &one, sizeof one);
        reader_.join();
    }
    if (stop_fd_ >= 0) {
        ::close(stop_fd_);
    }
    writer_.reset();
}

bool Node::Failed() {
    std::lock_guard lock(mutex_);
    return failed_;
}

// Only the missing modes are opened, in one descriptor. On a fresh node Acquire(true, true) opens
// O_RDWR and stores it as both read_fd_ and write_fd_, whereas Acquire(true, false) followed by
// Acquire(true, true) opens O_RDONLY and later a separate O_WRONLY descriptor.
int Node::Acquire(bool read, bool write) {
    std::lock_guard lock(mutex_);
    const bool need_read = read && !read_fd_;
    const bool need_write = write && !write_fd_;
    if (!need_read && !need_write) {
        return 0;
    }
    if (need_read && stop_fd_ < 0) {
        stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stop_fd_ < 0) {
            return errno;
        }
    }
    const int access = need_read && need_write ? O_RDWR : need_read ? O_RDONLY : O_WRONLY;
    // errno is cleared so that an opener failing without setting it is reported as EIO.
    errno = 0;
    const int fd = opener_(device_node_, access | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno != 0 ? errno : EIO;
    }
    std::shared_ptr<const int> shared = ShareFd(fd);
    if (need_write) {
        write_fd_ = shared;
        writer_ = std::make_unique<NodeWriter>(shared);
    }
    if (need_read) {
        read_fd_ = shared;
        reader_ = std::thread([this] { RunReader(); });
    }
    return 0;
}

std::unique_ptr<HidBackendHandle> Node::MakeHandle(const std::shared_ptr<Node>& node, bool read,
                                                   bool write, bool numbered,
                                                   const std::bitset<256>& report_ids) {
    return std::make_unique<Handle>(node, read, write, numbered, report_ids);
}

void Node::Register(Queue* queue) {
    std::lock_guard lock(mutex_);
    // What the kernel queued before this open belongs to the paths open until now, as a new
    // descriptor sees only the reports that arrive after its open.
    if (read_fd_ && !failed_) {
        DrainLocked();
    }
    queues_.push_back(queue);
}

void Node::Unregister(Queue* queue) {
    std::lock_guard lock(mutex_);
    queues_.erase(std::remove(queues_.begin(), queues_.end(), queue), queues_.end());
}

// The checks run in this order: abort wins, then any queued report (even after a failure), then
// failure, then one synchronous drain of the kernel, then waiting. With timeout 0 the drain runs
// and the wait times out at once, but a report filed meanwhile is still returned before kTimedOut.
HidTransferStatus Node::Read(Queue& queue, std::vector<std::uint8_t>& report, int timeout_ms) {
    const auto deadline = Deadline(timeout_ms);
    std::unique_lock lock(mutex_);
    bool drained = false;
    bool timed_out = false;
    for (;;) {
        if (queue.aborted.load()) {
            return HidTransferStatus::kAborted;
        }
        if (!queue.reports.empty()) {
            report = std::move(queue.reports.front());
            queue.reports.pop_front();
            return HidTransferStatus::kOk;
        }
        if (failed_ || !read_fd_) {
            return HidTransferStatus::kFailed;
        }
        if (!drained) {
            drained = true;
            DrainLocked();
            continue;
        }
        if (timed_out) {
            return HidTransferStatus::kTimedOut;
        }
        timed_out = !WaitUntil(queue.ready, lock, deadline);
    }
}

// The node mutex is held only to fetch the writer. The blocking wait runs without it, so reads,
// filing and Abort go on meanwhile.
HidTransferStatus Node::Write(std::span<const std::uint8_t> report, bool control, int timeout_ms,
                              const Queue& caller) {
    NodeWriter* writer = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (failed_ || !writer_) {
            return HidTransferStatus::kFailed;
        }
        writer = writer_.get();  // lives as long as the node, which the caller's handle holds
    }
    return writer->Write(report, control, timeout_ms, caller.aborted);
}

void Node::Abort(Queue& queue) {
    std::lock_guard lock(mutex_);
    queue.aborted.store(true);
    queue.ready.notify_all();
    if (writer_) {
        writer_->Wake();
    }
}

// The stop eventfd is checked first and ends the thread even if reports are pending. Each other
// wakeup drains under the node mutex, and a false drain means the node has failed, so the thread
// exits.
void Node::RunReader() {
    const int fd = *read_fd_;
    for (;;) {
        pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::lock_guard lock(mutex_);
            FailLocked();
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        std::lock_guard lock(mutex_);
        if (!DrainLocked()) {
            return;
        }
    }
}

bool Node::DrainLocked() {
    const int fd = *read_fd_;
    // One byte in front, where a report of a device without report IDs gets its 0.
    std::vector<std::uint8_t> buffer(HidReportDescriptor::kMaxReportBytes + 1);
    // Each read returns one whole report. The zero-timeout poll ends the loop with true as soon as
    // the kernel has nothing queued, while a hang-up, an error or a zero-length read fails the
    // node and ends it with false.
    while (!failed_) {
        pollfd ready{fd, POLLIN, 0};
        const int n = ::poll(&ready, 1, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0) {
            return true;
        }
        if (n < 0 || (ready.revents & POLLIN) == 0) {
            FailLocked();  // POLLERR, POLLHUP or POLLNVAL: the device is gone
            break;
        }
        const ssize_t got = ::read(fd, buffer.data() + 1, buffer.size() - 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            FailLocked();
            break;
        }
        FileLocked(buffer.data(), static_cast<std::size_t>(got));
    }
    return false;
}

// Given report bytes 05 10 (length 2) at buffer[1], an unnumbered queue gets 00 05 10, while a
// numbered queue gets 05 10 only if bit 5 of its report_ids is set. A queue already holding
// kQueueLength reports drops its oldest first.
void Node::FileLocked(std::uint8_t* buffer, std::size_t length) {
    buffer[0] = 0;
    for (Queue* queue : queues_) {
        std::vector<std::uint8_t> copy;
        if (!queue->numbered) {
            copy.assign(buffer, buffer + 1 + length);
        } else if (queue->report_ids[buffer[1]]) {
            copy.assign(buffer + 1, buffer + 1 + length);
        } else {
            continue;
        }
        if (queue->reports.size() >= kQueueLength) {
            queue->reports.pop_front();
        }
        queue->reports.push_back(std::move(copy));
        queue->ready.notify_all();
    }
}

void Node::FailLocked() {
    failed_ = true;
    for (Queue* queue : queues_) {
        queue->ready.notify_all();
    }
}

}  // namespace calvorn::hid::hidraw

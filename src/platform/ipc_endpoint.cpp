/*
 * Carries window-style messages between processes as datagrams over Unix sockets named
 * "<endpoint>.sock" in the runtime folder. IpcSend encodes one message and sends it from a fresh
 * socket. IpcEndpoint::Listen binds the socket, restricts it to the user and starts a thread
 * running Receive, which waits on the socket and on an eventfd used to stop it. Each datagram is
 * decoded, checked against the Filter that Admit and Coalesce fill, rate-limited and handed to the
 * UiLoop window. Close stops the thread before removing the socket file, and removes it only when
 * it is still the one this listener created.
 */
#include "platform/ipc_endpoint.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "platform/folders.h"
#include "platform/ipc_datagram.h"
#include "platform/rate_limit.h"
#include "platform/trace.h"

namespace calvorn::platform {

namespace fs = std::filesystem;

namespace {

// The value of a name made only of decimal digits; empty for any other name or on overflow.
std::optional<std::uint64_t> DecimalNumber(std::string_view name) {
    std::uint64_t value = 0;
    // Twenty digits or more are refused before parsing, so from_chars never overflows, and the end
    // check refuses any trailing non-digit; e.g. "42" and "042" give 42, while "4a" gives empty.
    if (name.empty() || name.size() > 19) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (error != std::errc() || end != name.data() + name.size()) {
        return std::nullopt;
    }
    return value;
}

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor over without closing it, as Listen does to give it to the Receiver.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool MakeAddress(const fs::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // sun_path must also hold the terminating NUL copied below, so a path exactly its size is
    // refused.
    if (text.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Removes the socket file at `path` when no process receives on it any more.
bool RemoveStaleSocket(const fs::path& path, const sockaddr_un& address) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return false;
    }
    Socket probe(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (probe.get() < 0) {
        return false;
    }
    // A datagram connect to a socket file that nobody has bound any more fails with ECONNREFUSED;
    // success or any other error leaves the file alone.
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno != ECONNREFUSED) {
        return false;
    }
    return ::unlink(path.c_str()) == 0;
}

}  // namespace

std::optional<MessageId> IpcMessageId(std::string_view name) {
    if (const std::optional<std::uint64_t> number = DecimalNumber(name)) {
        // Decimal names are literal message numbers, allowed only below the registered range;
        // other names are registered by name.
        if (*number >= kFirstRegisteredMessage) {
            return std::nullopt;
        }
        return static_cast<MessageId>(*number);
    }
    return RegisterWindowMessage(name);
}

std::optional<fs::path> IpcSocketPath(std::string_view endpoint) {
    if (!IsValidLocalName(endpoint)) {
        return std::nullopt;
    }
    const std::optional<fs::path> folder = RuntimeFolder();
    if (!folder) {
        return std::nullopt;
    }
    fs::path path = *folder / (std::string(endpoint) + ".sock");
    sockaddr_un address;
    if (!MakeAddress(path, address)) {
        return std::nullopt;
    }
    return path;
}

bool IpcSend(std::string_view endpoint, std::string_view name, WParam wparam, LParam lparam,
             std::span<const std::uint8_t> payload) {
    const std::optional<std::vector<std::uint8_t>> bytes = EncodeIpcDatagram(
        IpcDatagram{std::string(name), wparam, lparam, {payload.begin(), payload.end()}});
    if (!bytes) {
        TraceFormat("IPC: cannot send '%.*s': invalid name or payload too large",
                    static_cast<int>(name.size()), name.data());
        return false;
    }
    const std::optional<fs::path> path = IpcSocketPath(endpoint);
    sockaddr_un address;
    if (!path || !MakeAddress(*path, address)) {
        TraceFormat("IPC: no usable socket path for endpoint '%.*s'",
                    static_cast<int>(endpoint.size()), endpoint.data());
        return false;
    }
    Socket socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        TraceFormat("IPC: cannot create a socket: %s", ErrorText(errno).c_str());
        return false;
    }
    // With SO_SNDTIMEO a send to a receiver whose queue is full gives up after about one second
    // instead of blocking the caller.
    const timeval timeout{1, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ssize_t sent;
    do {
        sent = ::sendto(socket.get(), bytes->data(), bytes->size(), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (sent < 0 && errno == EINTR);
    if (sent == static_cast<ssize_t>(bytes->size())) {
        return true;
    }
    // ENOENT means there is no socket file and ECONNREFUSED means a file without a receiver; both
    // are normal when the other side is not running, so no trace line is written.
    if (sent < 0 && (errno == ENOENT || errno == ECONNREFUSED)) {
        return false;  // nobody listens on the endpoint
    }
    TraceFormat("IPC: sending to '%s' failed: %s", path->c_str(),
                sent < 0 ? ErrorText(errno).c_str() : "short send");
    return false;
}

// Shared through shared_ptr by the endpoint and the receiving thread, so its descriptors stay open
// until both let go; device and inode identify the socket file this listener created.
struct IpcEndpoint::Receiver {
    std::string name;
    fs::path path;
    dev_t device = 0;
    ino_t inode = 0;
    int socket_fd = -1;
    int wake_fd = -1;

    ~Receiver() {
        if (socket_fd >= 0) {
            ::close(socket_fd);
        }
        if (wake_fd >= 0) {
            ::close(wake_fd);
        }
    }
    void Wake() const {
        const std::uint64_t one = 1;
        // Any value written makes the eventfd readable, which ends the thread's poll; a failed
        // write is ignored.
        [[maybe_unused]] const ssize_t written = ::write(wake_fd, &one, sizeof one);
    }
};

bool IpcEndpoint::Filter::Admits(std::string_view name) const {
    std::lock_guard lock(mutex);
    // Decimal names match by value, so admitting "7" also admits "007"; other names must match
    // exactly.
    if (const std::optional<std::uint64_t> number = DecimalNumber(name)) {
        return numbers.contains(*number);
    }
    return names.contains(name);
}

std::uint32_t IpcEndpoint::Filter::GroupOf(std::string_view name) const {
    std::lock_guard lock(mutex);
    const auto found = groups.find(name);
    return found == groups.end() ? 0 : found->second;
}

IpcEndpoint::IpcEndpoint(UiLoop& loop, WindowHandle window)
    : loop_(loop),
      window_(window),
      filter_(std::make_shared<Filter>()),
      thread_(StopTexts::kSilent, &loop) {}

IpcEndpoint::~IpcEndpoint() {
    Close();
}

void IpcEndpoint::Admit(std::string_view name) {
    if (!IsValidIpcMessageName(name)) {
        return;
    }
    std::lock_guard lock(filter_->mutex);
    if (const std::optional<std::uint64_t> number = DecimalNumber(name)) {
        filter_->numbers.insert(*number);
    } else {
        filter_->names.emplace(name);
    }
}

void IpcEndpoint::Coalesce(std::span<const std::string_view> names) {
    std::lock_guard lock(filter_->mutex);
    // The new group is one above the largest in use and never 0, which GroupOf returns for
    // ungrouped names; e.g. with groups 1 and 2 taken this call uses 3. A name that is already
    // grouped keeps its group, since emplace does not overwrite.
    std::uint32_t group = 1;
    for (const auto& [name, taken] : filter_->groups) {
        group = std::max(group, taken + 1);
    }
    for (const std::string_view name : names) {
        filter_->groups.emplace(std::string(name), group);
    }
}

bool IpcEndpoint::Listen(std::string_view name) {
    Close();
    const std::optional<fs::path> path = IpcSocketPath(name);
    sockaddr_un address;
    if (!path || !MakeAddress(*path, address)) {
        TraceFormat("IPC: cannot listen on '%.*s': invalid name or no runtime folder",
                    static_cast<int>(name.size()), name.data());
        return false;
    }
    Socket socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const auto* generic = reinterpret_cast<const sockaddr*>(&address);
    int error = 0;
    if (socket.get() < 0) {
        error = errno;
    } else if (::bind(socket.get(), generic, sizeof address) != 0) {
        error = errno;
        // EADDRINUSE means a file already sits at the path; only a stale socket is removed, and
        // bind is then retried once.
        if (error == EADDRINUSE && RemoveStaleSocket(*path, address)) {
            error = ::bind(socket.get(), generic, sizeof address) == 0 ? 0 : errno;
        }
    }
    if (error != 0) {
        TraceFormat("IPC: cannot listen on '%s': %s", path->c_str(),
                    error == EADDRINUSE ? "another process listens there, or it is not a socket"
                                        : ErrorText(error).c_str());
        return false;
    }
    auto receiver = std::make_shared<Receiver>();
    receiver->name = std::string(name);
    receiver->path = *path;
    receiver->socket_fd = socket.release();
    receiver->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    struct stat info {};
    // Mode 0600 keeps other users from sending, since connecting to a Unix socket needs write
    // permission on its file; stat records the file's identity for Close.
    if (::chmod(path->c_str(), 0600) != 0 || ::stat(path->c_str(), &info) != 0 ||
        receiver->wake_fd < 0) {
        TraceFormat("IPC: cannot set up '%s': %s", path->c_str(), ErrorText(errno).c_str());
        ::unlink(path->c_str());
        return false;
    }
    receiver->device = info.st_dev;
    receiver->inode = info.st_ino;

    // The thread gets copies of the shared Filter and Receiver and of the window handle, not this
    // object; the loop is taken by reference, so it must outlive the thread.
    std::shared_ptr<const Filter> filter = filter_;
    UiLoop& loop = loop_;
    const WindowHandle window = window_;
    const bool started = thread_.Start(
        [receiver, filter, &loop, window](ManualResetEvent& stop) {
            Receive(receiver, filter, loop, window, stop);
        },
        [receiver] { receiver->Wake(); });
    if (!started) {
        ::unlink(path->c_str());
        return false;
    }
    receiver_ = std::move(receiver);
    return true;
}

void IpcEndpoint::Close() {
    // Stopped first, so the thread no longer reads the socket when its file is removed; this also
    // runs when nothing listens.
    thread_.Stop();
    if (!receiver_) {
        return;
    }
    // Remove the socket file only while it is still ours; a later listener may have replaced it.
    struct stat info {};
    if (::stat(receiver_->path.c_str(), &info) == 0 && info.st_dev == receiver_->device &&
        info.st_ino == receiver_->inode) {
        ::unlink(receiver_->path.c_str());
    }
    receiver_.reset();
}

void IpcEndpoint::Receive(const std::shared_ptr<Receiver>& receiver,
                          const std::shared_ptr<const Filter>& filter, UiLoop& loop,
                          WindowHandle window, const ManualResetEvent& stop) {
    struct Held {
        MessageId id;
        WParam wparam;
        LParam lparam;
    };
    const char* const endpoint = receiver->name.c_str();
    const Clock& clock = loop.GetClock();
    // One limit covers every message this thread delivers, except a merge into an already queued
    // entry, which takes no admission.
    RateLimit limit(kAdmitPerSecond, kAdmitBurst, clock.Now());
    std::map<std::uint32_t, Held> held;  // per coalescing group, the latest over the rate
    std::uint64_t dropped = 0;
    const auto over_rate = [&](const std::string& name) {
        // One line for the first drop and then one per thousand, so a flood does not turn
        // into a flood of trace lines.
        if (dropped++ % 1000 == 0) {
            // Reached on the 1st, 1001st, 2001st drop and so on; dropped is already incremented,
            // so the first line reports 1.
            TraceFormat("IPC %s: dropped message '%s': more than %g a second (%llu dropped)",
                        endpoint, name.c_str(), kAdmitPerSecond,
                        static_cast<unsigned long long>(dropped));
        }
    };
    // Delivers held messages: into their queued entry when one waits, else as the rate admits.
    const auto deliver_held = [&] {
        // A group whose message can neither merge into a queued entry nor get an admission stays
        // held for the next pass.
        for (auto it = held.begin(); it != held.end();) {
            const auto& [group, message] = *it;
            bool delivered = loop.ReplaceQueuedMessage(window, message.id, message.wparam,
                                                       message.lparam, group);
            if (!delivered && limit.TryTake(clock.Now())) {
                loop.PostLatestMessage(window, message.id, message.wparam, message.lparam, group);
                delivered = true;
            }
            it = delivered ? held.erase(it) : std::next(it);
        }
    };
    std::vector<std::uint8_t> buffer(kIpcMaxDatagramBytes);
    while (!stop.IsSet()) {
        // With nothing held, the poll waits without limit, since only a datagram or the stop can
        // change anything. Otherwise, e.g., 250 ms to the next admission becomes 100 ms and 0 ms
        // becomes 1 ms, so the loop never spins on a zero timeout.
        int timeout_ms = -1;
        if (!held.empty()) {
            // Wake when the rate admits the next message; at least every 100 ms, so a held
            // message also moves into an entry that the window has not handled yet.
            timeout_ms = static_cast<int>(
                std::clamp<Millis::rep>(limit.UntilNext(clock.Now()).count(), 1, 100));
        }
        pollfd fds[2] = {{receiver->socket_fd, POLLIN, 0}, {receiver->wake_fd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout_ms);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            TraceFormat("IPC %s: poll failed: %s", endpoint, ErrorText(errno).c_str());
            return;
        }
        // A readable wake fd means a stop was asked for; the thread returns without reading
        // further datagrams or delivering held ones.
        if (stop.IsSet() || fds[1].revents != 0) {
            return;
        }
        // Held messages get a chance on every wake, timeouts included, before the next datagram is
        // read.
        deliver_held();
        if (fds[0].revents == 0) {
            continue;
        }
        // MSG_TRUNC makes recv report the full size of a datagram longer than the buffer.
        const ssize_t size =
            ::recv(receiver->socket_fd, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT);
        if (size < 0) {
            // The socket is non-blocking, so EAGAIN can follow a poll that reported input; the
            // loop then simply polls again.
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            TraceFormat("IPC %s: receive failed: %s", endpoint, ErrorText(errno).c_str());
            return;
        }
        // Such a datagram has already been taken off the queue by recv, so it is skipped without
        // decoding.
        if (static_cast<std::size_t>(size) > buffer.size()) {
            TraceFormat("IPC %s: dropped a datagram: %zd bytes is too long", endpoint, size);
            continue;
        }
        const char* reason = "";
        std::optional<IpcDatagram> datagram = DecodeIpcDatagram(
            std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(size)), &reason);
        if (!datagram) {
            TraceFormat("IPC %s: dropped a datagram: %s", endpoint, reason);
            continue;
        }
        if (!filter->Admits(datagram->name)) {
            TraceFormat("IPC %s: dropped message '%s': not admitted", endpoint,
                        datagram->name.c_str());
            continue;
        }
        if (datagram->payload.empty()) {
            const std::optional<MessageId> id = IpcMessageId(datagram->name);
            // A decimal name at or above kFirstRegisteredMessage can pass the filter but has no
            // message id.
            if (!id) {
                TraceFormat("IPC %s: dropped message '%s': number in the registered range",
                            endpoint, datagram->name.c_str());
                continue;
            }
            const std::uint32_t group = filter->GroupOf(datagram->name);
            const Held message{*id, datagram->wparam, datagram->lparam};
            // Grouped messages are never dropped for the rate: e.g. three of one group arriving
            // while the rate admits none leave only the third held, to be delivered later.
            if (group != 0) {
                // Only the latest counts: it takes the place of one that waits, is delivered
                // when the rate admits it, or waits for the rate.
                if (const auto waiting = held.find(group); waiting != held.end()) {
                    waiting->second = message;
                } else if (!loop.ReplaceQueuedMessage(window, *id, message.wparam, message.lparam,
                                                      group)) {
                    if (limit.TryTake(clock.Now())) {
                        loop.PostLatestMessage(window, *id, message.wparam, message.lparam, group);
                    } else {
                        held.emplace(group, message);
                    }
                }
                continue;
            }
            // Ungrouped messages over the rate are dropped and counted.
            if (!limit.TryTake(clock.Now())) {
                over_rate(datagram->name);
                continue;
            }
            loop.PostMessage(window, *id, datagram->wparam, datagram->lparam);
            continue;
        }
        if (!limit.TryTake(clock.Now())) {
            over_rate(datagram->name);
            continue;
        }
        CopyDataMessage copy{std::move(datagram->name), datagram->wparam, datagram->lparam,
                             std::move(datagram->payload)};
        // copy lives only until this iteration ends, so its address in lparam is good only for the
        // duration of SendMessage.
        loop.SendMessage(window, kMsgCopyData, 0, reinterpret_cast<LParam>(&copy));
    }
}

}  // namespace calvorn::platform

/*
 * Reads and replaces whole files, sending both to the installed MemoryFiles store when there is
 * one and to the disk otherwise. A disk write goes to a fresh temporary file beside the target,
 * named "<target>.tmp-<pid>-<n>". That file is given its mode, filled, flushed and closed, then
 * renamed over the target, and the folder is flushed last so the rename itself survives a crash.
 * IsTemporaryFileName recognises that name form, which lets RemoveStaleTemporaryFiles delete
 * leftovers whose writer is gone.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <string>
#include <system_error>

#include "platform/local_time.h"
#include "platform/memory_files.h"
#include "platform/trace.h"

namespace calvorn::platform {

namespace fs = std::filesystem;

namespace {

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded (it can report a late write error).
    bool Close() {
        // The member is cleared before ::close runs, so the destructor never closes the same
        // number a second time, even when this close fails.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Loops because write may take only part of the buffer: each pass drops the bytes already written,
// a call interrupted by a signal (EINTR) is retried, and any other error gives false.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Opens a new, uniquely named temporary file next to `path`.
int CreateTemporaryFile(const fs::path& path, fs::path& temporary) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path;
        temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        // O_EXCL makes open fail rather than reuse an existing file, so only a clashing name
        // (EEXIST) is retried with the next counter value; any other failure returns -1 at once,
        // and 100 clashes in a row also give -1.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

void SyncFolder(const fs::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool WriteFileAtomically(const fs::path& path, std::string_view bytes) {
    if (MemoryFiles* memory = InstalledMemoryFiles()) {
        memory->Write(path, bytes);
        return true;
    }
    fs::path temporary;
    FileDescriptor file(CreateTemporaryFile(path, temporary));
    if (file.get() < 0) {
        return false;
    }
    struct stat old {};
    mode_t mode = 0600;
    // Only the owner bits of an existing regular file carry over, e.g. 0644 becomes 0600 and 0755
    // becomes 0700; no file, or a non-regular one, gives 0600.
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 0700;
    }
    bool ok = ::fchmod(file.get(), mode) == 0;
    ok = ok && WriteAll(file.get(), bytes) && ::fsync(file.get()) == 0;
    // Close is called first so the descriptor is closed even when an earlier step failed; a failed
    // close alone also fails the write.
    ok = file.Close() && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(path.parent_path());
    return true;
}

// Worked example: "cfg.ini.tmp-4123-7" has its last ".tmp-" at 7, leaving "4123-7"; the dash is at
// 4 and both parts are digits, so pid becomes 4123. A name that starts with the marker, or has an
// empty part before or after the dash, is refused.
bool IsTemporaryFileName(std::string_view name, long& pid) {
    constexpr std::string_view kMarker = ".tmp-";
    const std::size_t marker = name.rfind(kMarker);
    if (marker == std::string_view::npos || marker == 0) {
        return false;
    }
    const std::string_view tail = name.substr(marker + kMarker.size());
    const std::size_t dash = tail.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == tail.size()) {
        return false;
    }
    const auto digits = [](std::string_view text) {
        return text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const std::string_view pid_text = tail.substr(0, dash);
    // At most nine pid digits, so the value always fits in a long (999999999 is below 2^31) and
    // the from_chars call below cannot fail.
    if (!digits(pid_text) || !digits(tail.substr(dash + 1)) || pid_text.size() > 9) {
        return false;
    }
    std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
    return true;
}

int RemoveStaleTemporaryFiles(const fs::path& folder) {
    int removed = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        long pid = 0;
        if (!IsTemporaryFileName(entry.path().filename().native(), pid) ||
            !entry.is_regular_file(error)) {
            continue;
        }
        // A writer that still runs may be about to rename its file.
        const bool running = pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
        if (!running && ::unlink(entry.path().c_str()) == 0) {
            TraceFormat("removed the temporary file of an interrupted write: %s",
                        entry.path().c_str());
            ++removed;
        }
    }
    return removed;
}

fs::path KeepBrokenCopy(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    const std::string stamp = LocalTimeStamp(std::chrono::system_clock::now());
    // Up to 99 names are tried: first "<path>.broken-<stamp>", then the same with "-2", "-3" and
    // so on, so copies made within one stamp do not collide.
    for (int attempt = 1; attempt < 100; ++attempt) {
        fs::path copy = path;
        copy += ".broken-" + stamp;
        if (attempt > 1) {
            copy += "-" + std::to_string(attempt);
        }
        // A second name for the same bytes: every write replaces `path` by renaming a new
        // file over it, so the old bytes stay under the copy's name. Where the file system
        // has no hard links, the bytes are copied.
        bool kept = ::link(path.c_str(), copy.c_str()) == 0;
        if (!kept && errno == EEXIST) {
            continue;
        }
        if (!kept) {
            std::error_code error;
            kept = fs::copy_file(path, copy, fs::copy_options::none, error);
            if (!kept && error == std::errc::file_exists) {
                continue;
            }
        }
        if (!kept) {
            TraceFormat("cannot keep a copy of the damaged file %s", path.c_str());
            return {};
        }
        ::chmod(copy.c_str(), 0600);
        return copy;
    }
    return {};
}

std::optional<std::string> ReadWholeFile(const fs::path& path, std::size_t max_bytes) {
    if (const MemoryFiles* memory = InstalledMemoryFiles()) {
        return memory->Read(path, max_bytes);
    }
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > max_bytes) {
        return std::nullopt;
    }
    std::string content;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            return content;
        }
        // A second cap during the read: a file that grows past max_bytes after the fstat check
        // yields empty rather than a longer string.
        if (content.size() + static_cast<size_t>(got) > max_bytes) {
            return std::nullopt;  // the file grew while we read it
        }
        content.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace calvorn::platform

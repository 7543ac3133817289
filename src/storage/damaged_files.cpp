/*
 * Keeps a copy of a damaged stored file through platform::KeepBrokenCopy, traces it, and queues a
 * notice in one process-wide, mutex-guarded queue. TakeDamagedFileNotices empties that queue in
 * one step. Once 16 notices wait, further notices are dropped, but the copy and the trace still
 * happen.
 */
#include "storage/damaged_files.h"

#include <mutex>
#include <utility>

#include "platform/file_io.h"
#include "platform/trace.h"

namespace calvorn::storage {

namespace {

// Notices nobody takes (a program without a window, a fuzzer) must not pile up.
constexpr std::size_t kMaxNotices = 16;

struct NoticeQueue {
    std::mutex mutex;
    std::vector<DamagedFileNotice> notices;
};

NoticeQueue& Queue() {
    // A function-local static, so it is created on first use under the language's thread-safe
    // initialisation.
    static NoticeQueue queue;
    return queue;
}

}  // namespace

std::filesystem::path KeepDamagedFile(const std::filesystem::path& path) {
    std::filesystem::path copy = platform::KeepBrokenCopy(path);
    platform::TraceFormat("damaged stored file %s, kept as %s", path.c_str(),
                          copy.empty() ? "(no copy)" : copy.c_str());
    NoticeQueue& queue = Queue();
    std::lock_guard lock(queue.mutex);
    if (queue.notices.size() < kMaxNotices) {
        queue.notices.push_back({path, copy});
    }
    return copy;
}

std::vector<DamagedFileNotice> TakeDamagedFileNotices() {
    NoticeQueue& queue = Queue();
    std::lock_guard lock(queue.mutex);
    // Swapping under the lock means no notice can be added between reading and clearing.
    return std::exchange(queue.notices, {});
}

}  // namespace calvorn::storage

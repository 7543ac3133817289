/*
 * Keeps the files in a mutex-guarded map keyed by the path's native string, and publishes one
 * installed store through an atomic pointer for the file helpers to consult.
 */
#include "platform/memory_files.h"

#include <atomic>

namespace calvorn::platform {

namespace {

std::atomic<MemoryFiles*> installed{nullptr};

}  // namespace

std::optional<std::string> MemoryFiles::Read(const std::filesystem::path& path,
                                             std::size_t max_bytes) const {
    std::lock_guard lock(mutex_);
    // Keys are the native strings as given, so "a/b" and "a/./b" are different files.
    const auto found = files_.find(path.native());
    // Content over the limit reads as absent, like a missing file: 10 bytes with max_bytes 9 gives
    // nothing.
    if (found == files_.end() || found->second.size() > max_bytes) {
        return std::nullopt;
    }
    // Returned by value, so the caller's string is unaffected by later writes.
    return found->second;
}

void MemoryFiles::Write(const std::filesystem::path& path, std::string_view bytes) {
    std::lock_guard lock(mutex_);
    files_.insert_or_assign(path.native(), std::string(bytes));
}

void MemoryFiles::Remove(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    files_.erase(path.native());
}

void MemoryFiles::Clear() {
    std::lock_guard lock(mutex_);
    files_.clear();
}

std::size_t MemoryFiles::Count() const {
    std::lock_guard lock(mutex_);
    return files_.size();
}

void InstallMemoryFiles(MemoryFiles* files) {
    // Release pairs with the acquire load, so a thread that sees the pointer also sees the store
    // as it was before installation.
    installed.store(files, std::memory_order_release);
}

MemoryFiles* InstalledMemoryFiles() {
    return installed.load(std::memory_order_acquire);
}

}  // namespace calvorn::platform

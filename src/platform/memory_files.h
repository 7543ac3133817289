#pragma once

// `MemoryFiles`: an in-memory stand-in for the disk under ReadWholeFile and
// WriteFileAtomically (file_io.h). While one is installed, those two functions read and write
// its map of path -> content instead of files, so everything above them (the JSON file
// helpers, the profile documents, the lists, the settings store) runs its own code unchanged
// without waiting for the disk. The fuzz targets use it to run thousands of documents a
// second; the program itself never installs one.
//
// Paths are taken as they are given (no normalisation, no folders): a file exists once it was
// written or put. Thread-safe.

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace calvorn::platform {

class MemoryFiles {
public:
    MemoryFiles() = default;
    MemoryFiles(const MemoryFiles&) = delete;
    MemoryFiles& operator=(const MemoryFiles&) = delete;

    // The content of `path`, or nothing when it was never written or exceeds `max_bytes`.
    std::optional<std::string> Read(const std::filesystem::path& path, std::size_t max_bytes) const;
    // Replaces the content of `path`; always succeeds.
    void Write(const std::filesystem::path& path, std::string_view bytes);
    void Remove(const std::filesystem::path& path);
    // Forgets every file.
    void Clear();
    std::size_t Count() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> files_;
};

// Routes ReadWholeFile and WriteFileAtomically to `files` (nullptr: back to the disk). The
// store must outlive its installation.
void InstallMemoryFiles(MemoryFiles* files);
// The installed store, or nullptr.
MemoryFiles* InstalledMemoryFiles();

}  // namespace calvorn::platform

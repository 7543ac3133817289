#pragma once

// Stored files that did not read as the expected document. Before such a file is replaced,
// its bytes are kept beside it as "<name>.broken-<stamp>", and a notice is queued so that the
// user is told once which file was damaged and where the copy is. The queue is process-wide
// because the files are found damaged deep inside loads and saves, while only the main window
// can tell the user; it takes the notices after each device operation.

#include <filesystem>
#include <vector>

namespace calvorn::storage {

struct DamagedFileNotice {
    std::filesystem::path file;
    std::filesystem::path copy;  // empty when no copy could be made

    friend bool operator==(const DamagedFileNotice&, const DamagedFileNotice&) = default;
};

// Keeps the copy of the damaged file at `path`, traces it and queues the notice. Returns the
// copy's path (empty when none could be made). Any thread.
std::filesystem::path KeepDamagedFile(const std::filesystem::path& path);

// The notices queued since the last call, oldest first. Any thread.
std::vector<DamagedFileNotice> TakeDamagedFileNotices();

}  // namespace calvorn::storage

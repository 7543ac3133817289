#pragma once

// Whole-file reads and crash-safe whole-file writes, shared by everything that stores files.
// While a MemoryFiles store is installed (memory_files.h) both go to it instead of the disk.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace calvorn::platform {

// Replaces the file at `path` with `bytes` so that a reader, or the disk after a crash, sees
// either the old content or the new, never a mixture: the bytes go to a new temporary file in
// the same folder, are flushed to disk, and the temporary file is renamed over `path`. The file
// is private to the user: a new file gets mode 0600, and an existing one keeps only its owner's
// bits (a file made readable to others by an older version becomes private at its next
// write). On any failure the old file is left untouched, the temporary file is removed and the
// result is false. The folder must exist.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Whether `name` is the name of a temporary file that WriteFileAtomically makes
// ("<target>.tmp-<pid>-<n>"); sets `pid` to the writer's process id when it is.
bool IsTemporaryFileName(std::string_view name, long& pid);

// Removes the temporary files in `folder` (not its subfolders) left by writes that were
// interrupted: those of processes that no longer run. Returns how many were removed.
int RemoveStaleTemporaryFiles(const std::filesystem::path& folder);

// Keeps the file at `path` as "<path>.broken-<stamp>" beside it (stamp: local time as
// year_month_day_hour_minute_second_millisecond), before a damaged file is replaced. The copy
// holds the original bytes, however large, and is private (0600). Returns the copy's path, or
// empty when there is no such file or the copy cannot be made.
std::filesystem::path KeepBrokenCopy(const std::filesystem::path& path);

// Files larger than this are refused by default, so a hostile or mistaken path (a device
// node, a huge file) cannot exhaust memory.
inline constexpr std::size_t kDefaultReadLimit = 64u << 20;

// The whole content of a regular file, or empty when it cannot be opened or read, is not a
// regular file, or is larger than `max_bytes`.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path,
                                         std::size_t max_bytes = kDefaultReadLimit);

}  // namespace calvorn::platform

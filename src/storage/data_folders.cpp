/*
 * Builds the paths of the program's data files and prepares the user's folders. Each stem passes
 * IsSafeFileStem before it becomes part of a path. A refused stem, or an empty folder, yields an
 * empty path, which callers must treat as none. TidyUserData walks the user's "Calvorn" roots one
 * level deep. It makes the folders private, removes stale temporary files, and strips others'
 * permissions from the user's regular files.
 */
#include "storage/data_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "platform/file_io.h"
#include "platform/folders.h"

namespace calvorn::storage {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxStemBytes = 200;

}  // namespace

bool IsSafeFileStem(std::string_view name) {
    // For example, "K70" passes, while "..", "a/b", an empty name and names over 200 bytes are
    // refused.
    return !name.empty() && name.size() <= kMaxStemBytes && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

fs::path DefaultDataFolder() {
    return platform::ProgramFolder() / "DefaultData";
}

fs::path DefaultProfilePath(std::string_view device_label) {
    return DataFilePath(DefaultDataFolder(), device_label, ".Json");
}

fs::path UserDeviceFolder(std::string_view device_label) {
    if (!IsSafeFileStem(device_label)) {
        return {};
    }
    const fs::path calvorn = platform::LocalAppDataFolder() / "Calvorn";
    fs::path folder = calvorn / std::string(device_label);
    // The parent is created before the child folder.
    platform::CreatePrivateFolder(calvorn);
    platform::CreatePrivateFolder(folder);
    return folder;
}

namespace {

// Removes stale temporary files from `folder` and drops others' access to its files.
int TidyFolder(const fs::path& folder) {
    const int removed = platform::RemoveStaleTemporaryFiles(folder);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        struct stat info {};
        // lstat does not follow symbolic links, so only regular files owned by the current user
        // are changed. For example, mode 0644 becomes 0600.
        if (::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::getuid() && (info.st_mode & 077) != 0) {
            ::chmod(entry.path().c_str(), info.st_mode & 0700);
        }
    }
    return removed;
}

}  // namespace

int TidyUserData(const fs::path& data_folder, const fs::path& config_folder) {
    int removed = 0;
    for (const fs::path& root : {data_folder / "Calvorn", config_folder / "Calvorn"}) {
        std::error_code error;
        // A root that does not exist is skipped, not created.
        if (!fs::is_directory(root, error)) {
            continue;
        }
        platform::CreatePrivateFolder(root);
        removed += TidyFolder(root);
        for (const auto& entry : fs::directory_iterator(root, error)) {
            // Symbolic links to folders are skipped, and only the first level below each root is
            // tidied.
            if (entry.is_directory(error) && !entry.is_symlink(error)) {
                platform::CreatePrivateFolder(entry.path());
                removed += TidyFolder(entry.path());
            }
        }
    }
    return removed;
}

fs::path DataFilePath(const fs::path& folder, std::string_view stem, std::string_view extension) {
    if (folder.empty() || !IsSafeFileStem(stem)) {
        return {};
    }
    // The extension is appended as given, so "K70" and ".Json" give "K70.Json".
    return folder / (std::string(stem) + std::string(extension));
}

fs::path ProfileFilePath(const fs::path& folder, std::string_view profile_id) {
    return DataFilePath(folder, profile_id, ".Json");
}

}  // namespace calvorn::storage

/*
 * Resolves where the program's read-only data, the user's data and config, and the per-user
 * runtime files live, reading the environment afresh on each call. Variables that must be absolute
 * go through AbsoluteFromEnvironment, so an unset or relative value falls through to the next
 * choice. The home folder in turn falls back to the password database and then to "/".
 * RuntimeFolder and CreatePrivateFolder build folders through CreateMissingFolders with mode 0700,
 * then check with lstat what they got before tightening its mode.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/trace.h"

namespace calvorn::platform {

namespace fs = std::filesystem;

namespace {

// An environment variable holding an absolute path, or empty.
fs::path AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return fs::path(value);
}

fs::path HomeFolder() {
    if (fs::path home = AbsoluteFromEnvironment("HOME"); !home.empty()) {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return fs::path(found->pw_dir);
    }
    return fs::path("/");
}

bool HoldsProgramData(const fs::path& folder) {
    std::error_code error;
    // The error_code overloads make a missing or unreadable folder count as false instead of
    // throwing.
    return fs::is_directory(folder / "skin", error) ||
           fs::is_directory(folder / "DefaultData", error);
}

// Creates the missing levels of `folder` with mode 0700; existing levels are left as they are.
bool CreateMissingFolders(const fs::path& folder) {
    struct stat info {};
    // stat follows links, so a symbolic link to a folder counts as existing; errors other than
    // ENOENT, such as EACCES or ENOTDIR, stop the walk.
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode);
    }
    if (errno != ENOENT) {
        return false;
    }
    const fs::path parent = folder.parent_path();
    // Recursion creates the highest missing level first; the root is its own parent, which ends
    // the recursion.
    if (!parent.empty() && parent != folder && !CreateMissingFolders(parent)) {
        return false;
    }
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

fs::path ExecutablePath() {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : path;
}

fs::path ProgramFolder() {
    return ProgramFolderFor(ExecutablePath());
}

fs::path ProgramFolderFor(const fs::path& executable) {
    if (const char* value = std::getenv("CALVORN_PROGRAM_DIR"); value != nullptr && *value) {
        return fs::path(value);
    }
    if (!executable.empty()) {
        fs::path beside = executable.parent_path();
        if (HoldsProgramData(beside)) {
            return beside;
        }
        // e.g. /opt/calvorn/bin/../share/calvorn normalises to /opt/calvorn/share/calvorn.
        fs::path shared = (beside / ".." / "share" / "calvorn").lexically_normal();
        if (HoldsProgramData(shared)) {
            return shared;
        }
    }
    if (fs::path installed(CALVORN_INSTALL_DATADIR); HoldsProgramData(installed)) {
        return installed;
    }
    return fs::path(CALVORN_SOURCE_DIR);
}

fs::path LocalAppDataFolder() {
    if (fs::path folder = AbsoluteFromEnvironment("CALVORN_DATA_HOME"); !folder.empty()) {
        return folder;
    }
    if (fs::path folder = AbsoluteFromEnvironment("XDG_DATA_HOME"); !folder.empty()) {
        return folder;
    }
    return HomeFolder() / ".local" / "share";
}

fs::path ConfigFolder() {
    if (fs::path folder = AbsoluteFromEnvironment("XDG_CONFIG_HOME"); !folder.empty()) {
        return folder;
    }
    return HomeFolder() / ".config";
}

std::optional<fs::path> RuntimeFolder(std::string* problem) {
    fs::path folder;
    if (fs::path base = AbsoluteFromEnvironment("XDG_RUNTIME_DIR"); !base.empty()) {
        folder = base / "calvorn";
    } else {
        folder = fs::path("/tmp") / ("calvorn-" + std::to_string(getuid()));
    }
    // An existing folder (EEXIST) is not an error here; the checks below decide whether it may be
    // used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno == ENOENT) {
        // $XDG_RUNTIME_DIR itself is missing: create the parents too.
        if (CreateMissingFolders(folder.parent_path())) {
            ::mkdir(folder.c_str(), 0700);
        }
    }
    const auto refuse = [&](const std::string& reason) -> std::optional<fs::path> {
        TraceFormat("refusing the runtime folder %s: %s", folder.c_str(), reason.c_str());
        if (problem != nullptr) {
            *problem = "the runtime folder " + folder.string() + " " + reason +
                       ". Remove it, or set XDG_RUNTIME_DIR to a private folder of yours, and "
                       "start Calvorn again.";
        }
        return std::nullopt;
    };
    struct stat info {};
    // lstat rather than stat, so a symbolic link at the path is not S_ISDIR and is refused.
    if (::lstat(folder.c_str(), &info) != 0) {
        const int error = errno;
        return refuse("cannot be created (" + ErrorText(error) + ")");
    }
    if (!S_ISDIR(info.st_mode)) {
        return refuse("is not a folder");
    }
    if (info.st_uid != getuid()) {
        return refuse("belongs to another user, who could read or plant Calvorn's sockets");
    }
    // Group or other access (mask 077) on a folder of our own is removed rather than refused, e.g.
    // 0755 becomes 0700.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        return refuse("cannot be made private");
    }
    return folder;
}

bool IsValidLocalName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '.') {
        return false;
    }
    for (const char c : name) {
        // char may be signed, so a byte of 0x80 or above is either negative or above 0x7E, and is
        // refused either way; e.g. "calvorn-main" passes, while "a/b" and ".x" fail.
        if (c < 0x20 || c > 0x7E || c == '/') {
            return false;
        }
    }
    return true;
}

bool CreatePrivateFolder(const fs::path& folder) {
    if (folder.empty() || !CreateMissingFolders(folder)) {
        return false;
    }
    struct stat info {};
    // Checked with lstat, so a symbolic link in place of the final level is refused even though
    // CreateMissingFolders accepted it.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    // Only a folder of our own is tightened; the return value does not depend on this chmod.
    if (info.st_uid == getuid() && (info.st_mode & 077) != 0) {
        ::chmod(folder.c_str(), info.st_mode & 0700);
    }
    return true;
}

bool CreateFolders(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    // The result comes from is_directory, so an already existing folder gives true and an existing
    // non-folder gives false.
    return fs::is_directory(folder, error);
}

}  // namespace calvorn::platform

#pragma once

// Shared by the fuzz targets: the in-memory disk of the file-reading and file-writing targets,
// and the source tree's shipped files, read before anything is routed to memory.

#include <json/json.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/memory_files.h"
#include "storage/json_file.h"

namespace calvorn::fuzz {

// The process-wide in-memory disk: ReadWholeFile and WriteFileAtomically reach it instead of
// files from the first call on, so a target runs the storage code as the program does but at
// thousands of inputs a second.
inline platform::MemoryFiles& MemoryDisk() {
    static platform::MemoryFiles files;
    static const bool installed = [] {
        platform::InstallMemoryFiles(&files);
        return true;
    }();
    (void)installed;
    return files;
}

// The folder under which a target keeps its files. It is a real, private folder (in memory
// where the system has one) so that the folders the code creates have somewhere to go; the
// files themselves go to the memory disk. Removed when the process ends.
inline const std::filesystem::path& MemoryRoot() {
    // A plain buffer, so that the removal at exit does not depend on the order in which
    // static objects are destroyed.
    static char made[64];
    static const std::filesystem::path root = [] {
        const char* pattern = std::filesystem::is_directory("/dev/shm")
                                  ? "/dev/shm/calvorn-fuzz-XXXXXX"
                                  : "/tmp/calvorn-fuzz-XXXXXX";
        std::snprintf(made, sizeof made, "%s", pattern);
        if (::mkdtemp(made) == nullptr) {
            return std::filesystem::temp_directory_path();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        return std::filesystem::path(made);
    }();
    return root;
}

// A file of the source tree (DefaultData, skin), read straight from the disk.
inline std::string SourceFile(std::string_view relative) {
    std::ifstream in(std::filesystem::path(CALVORN_SOURCE_DIR) / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shipped keyboard profile without its custom colour groups: what the readers look at,
// at a tenth of the size, so that copying and saving it does not dominate a run.
inline std::string DefaultKeyboardProfile() {
    const std::string text = SourceFile("DefaultData/keyboard.Json");
    Json::Value profile;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(text.data(), text.data() + text.size(), &profile, &errors);
    profile["Device"][0]["CustomLightMode"]["LightColorInfo"] = Json::Value(Json::arrayValue);
    return storage::StyledJsonText(profile);
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace calvorn::fuzz

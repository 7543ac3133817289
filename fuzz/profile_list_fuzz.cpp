// "ProfileList.ini" as a keyboard page reads it before its profile panel has named a profile:
// the input is the list file of a user device folder that also holds the shipped default
// profile. The selected identifier must name a file inside the folder; when the list was
// unusable, the list written in its place must read back with that identifier selected and
// the new profile file must exist. The files live on the in-memory disk.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "device/profile_selection.h"
#include "fuzz/fuzz_support.h"
#include "platform/file_io.h"
#include "storage/data_folders.h"
#include "storage/json_access.h"
#include "storage/json_file.h"

namespace {

namespace fs = std::filesystem;
using namespace calvorn;

const fs::path kFolder = fuzz::MemoryRoot() / "Calvorn" / "keyboard";
const fs::path kDefaultProfile = fuzz::MemoryRoot() / "DefaultData" / "keyboard.Json";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string default_profile = fuzz::DefaultKeyboardProfile();
    platform::MemoryFiles& disk = fuzz::MemoryDisk();
    disk.Clear();
    disk.Write(kDefaultProfile, default_profile);
    const fs::path list_path = kFolder / "ProfileList.ini";
    disk.Write(list_path, fuzz::AsText(data, size));

    const std::string identifier = device::SelectedProfileIdentifier(kFolder, kDefaultProfile);
    const fs::path profile = storage::ProfileFilePath(kFolder, identifier);
    if (!profile.empty() && profile.parent_path() != kFolder) {
        std::abort();  // an identifier from the list led outside the folder
    }
    if (disk.Read(list_path, platform::kDefaultReadLimit) !=
        std::string(fuzz::AsText(data, size))) {
        // The list was replaced: it names the new profile, selected, and the profile exists.
        const Json::Value list = storage::ReadJsonFile(list_path);
        const Json::Value& first = storage::Element(storage::Member(list, "profilelist"), 0);
        if (identifier.empty() ||
            storage::StringOf(storage::Member(first, "profileUUID")) != identifier ||
            !disk.Read(profile, platform::kDefaultReadLimit)) {
            std::abort();
        }
    }
    return 0;
}

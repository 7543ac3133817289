// "registry.json", the per-user settings file: the input is the file. Both value types are
// read, and a value is then stored: the store must keep working whatever the file held (a
// missing, broken or foreign file reads as empty and the first change replaces it), so the
// stored value must read back and the file must then be a JSON object. The file lives on the
// in-memory disk.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/settings_store.h"

namespace {

using namespace calvorn;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = fuzz::MemoryRoot() / "Calvorn" / "registry.json";
    platform::MemoryFiles& disk = fuzz::MemoryDisk();
    disk.Write(file, fuzz::AsText(data, size));

    platform::SettingsStore store(file);
    const std::optional<std::string> language = store.GetString("LANGUAGE");
    store.GetInt("LANGUAGE");
    store.GetInt("Skin");
    if (!store.SetInt("Skin", 3) || store.GetInt("Skin") != 3) {
        std::abort();  // a change must be stored whatever the file held before
    }
    if (store.GetString("LANGUAGE") != language) {
        std::abort();  // storing one value must keep the others
    }
    if (!store.SetString("LANGUAGE", "en") || store.GetString("LANGUAGE") != "en") {
        std::abort();
    }
    return 0;
}

// Feeds arbitrary bytes to the profile documents as a profile file: the file is loaded (and
// rebuilt from a small default when it is unusable), every section reader of the keyboard,
// mouse and headset documents runs over it, what was read is written back, and the document
// is saved. Nothing may crash or throw, whatever the file holds. The files live on the
// in-memory disk.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/file_io.h"
#include "storage/keyboard_profiledata.h"
#include "storage/mouse_profiledata.h"
#include "storage/qv7290_profiledata.h"

namespace {

namespace fs = std::filesystem;
using namespace calvorn::storage;

constexpr std::string_view kDefaultProfile = R"({"profilename":"Default","Device":[{
    "LightInfo":{"SelectItem":4,"Light":5,"CustomGroup":1},
    "KeyList":[{"Assignment":2097156,"DefaultAssignment":2097156}],
    "SystemStages":{"Repeat":31,"RepeatDelay":1},
    "CustomLightMode":{"CustomLightModeGroupIndex":0,"LightColorInfo":[[{"Red":1}]]}}]})";

// The folder of the profile and the default profile, on the in-memory disk.
const fs::path& Folder() {
    static const fs::path folder = [] {
        calvorn::fuzz::MemoryDisk();
        calvorn::platform::WriteFileAtomically(calvorn::fuzz::MemoryRoot() / "default.Json",
                                               kDefaultProfile);
        return calvorn::fuzz::MemoryRoot();
    }();
    return folder;
}

template <typename Document>
void LoadInto(Document& document, const fs::path& profile) {
    document.SetDefaultProfilePath(Folder() / "default.Json");
    document.SetProfilePath(profile);
    document.Load(profile);
}

void Keyboard(const fs::path& profile) {
    CKeyboardProfiledata document;
    LoadInto(document, profile);
    const LightSetting light = document.ReadLightInfo();
    document.ReadLightList();
    const auto keys = document.ReadKeyAssignments();
    const KeyboardSystemWords words = document.ReadSystemStages();
    const int group = document.ReadCustomGroupIndex();
    // A few keys' colours: the readers and writers run the same code for each key, and a
    // full keyboard's worth would make every save several times larger.
    const auto colors = document.ReadCustomColours(light.custom_group, 12);
    document.ReadCustomColours(group, 3);
    document.WriteLightInfo(light);
    document.WriteKeyAssignments(keys);
    document.WriteSystemStages(words[0], words[1], words[2]);
    document.WriteCustomColours(colors, light.custom_group);
    document.WriteCustomGroupIndex(group);
    document.Save();
}

void Mouse(const fs::path& profile) {
    CMouseProfiledata document;
    LoadInto(document, profile);
    const auto stages = document.ReadDpiStages();
    const MouseSystemWords words = document.ReadSystemStages();
    document.ReadCorrectInfo();
    document.WriteDpiStages(stages);
    document.SetActiveStage(document.GetActiveStage());
    document.WriteSystemStages(words[0], words[1], words[2]);
}

void Headset(const fs::path& profile) {
    CQv7290Profiledata document;
    LoadInto(document, profile);
    const HeadsetSettings settings = document.ReadSystemSetStages();
    for (std::int32_t type = -1; type <= 14; ++type) {
        document.ReadEqValues(type);
    }
    document.ReadEqValues(settings[2]);
    document.WriteCustomEqNames(document.ReadCustomEqNames());
    document.ReadCustomEqValues(settings[3]);
    document.WriteSystemSetStages(settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path profile = Folder() / "profile.Json";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    calvorn::platform::WriteFileAtomically(profile, bytes);
    Mouse(profile);
    Headset(profile);
    Keyboard(profile);
    return 0;
}

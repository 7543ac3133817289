/*
 * Tests that SimulatedKeyboards puts virtual keyboards on a VirtualHidBackend, unplugs and replugs
 * them, and writes their memories as a JSON dump. Each test gets a folder in the temporary
 * directory, a backend, and a SimulatedKeyboards built over that backend. WriteAndRead writes the
 * dump and parses it back. VendorPath finds the "&col04" path of a keyboard, so that a
 * CReportTransport can open it and send reports whose effects the dump then shows.
 */
#include "sim/simulated_keyboards.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "transport/report_transport.h"

namespace calvorn::sim {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class SimulatedKeyboardsTest : public ::testing::Test {
protected:
    SimulatedKeyboardsTest() {
        // The process id in the folder name keeps test processes that run at the same time out of
        // each other's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("calvorn-sim-dump-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    // remove_all deletes the folder with every dump written into it.
    ~SimulatedKeyboardsTest() override { std::filesystem::remove_all(folder); }

    // Write and parse failures are recorded with EXPECT rather than ASSERT, so the helper still
    // returns and the caller's checks on the returned root report what is missing.
    Json::Value WriteAndRead() {
        const std::string path = (folder / "dump.json").string();
        std::string error;
        EXPECT_TRUE(keyboards.WriteSimDump(path, &error)) << error;
        std::ifstream file(path);
        Json::Value root;
        std::string errors;
        EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), file, &root, &errors))
            << errors;
        return root;
    }

    // Backend device ids start at 1, so keyboard index 0 is id 1, as PathsOf(1) in the first test
    // shows. An empty string comes back when no path ends in "&col04", for example after an
    // unplug.
    std::string VendorPath(std::size_t index) {
        for (const auto& path : backend.PathsOf(static_cast<std::uint32_t>(index + 1))) {
            if (path.ends_with("&col04")) {
                return path;
            }
        }
        return {};
    }

    std::filesystem::path folder;
    hid::VirtualHidBackend backend;
    // keyboards is declared after backend because members are built in declaration order and it is
    // given a reference to backend.
    SimulatedKeyboards keyboards{backend};
};

TEST_F(SimulatedKeyboardsTest, PlugsTheKeyboardsOfTheOptionInOrder) {
    keyboards.PlugAll(ParseSimulateOption("4E93,4EAB:300").devices);
    ASSERT_EQ(keyboards.Count(), 2u);
    EXPECT_THAT(backend.PathsOf(1), ElementsAre("virtual/1#vid_3299&pid_4e93&mi_01&col03",
                                                "virtual/1#vid_3299&pid_4e93&mi_01&col04"));
    EXPECT_THAT(backend.PathsOf(2), ElementsAre("virtual/2#vid_3329&pid_4eab&mi_01&col03",
                                                "virtual/2#vid_3329&pid_4eab&mi_01&col04"));
    EXPECT_EQ(keyboards.Keyboard(1).VersionNumber(), 300);
    EXPECT_TRUE(keyboards.IsAttached(0));

    keyboards.Unplug(0);
    EXPECT_FALSE(keyboards.IsAttached(0));
    // Unplugging removes the keyboard's paths from the backend, and Replug attaches it again.
    EXPECT_TRUE(backend.PathsOf(1).empty());
    keyboards.Replug(0);
    EXPECT_TRUE(keyboards.IsAttached(0));
}

TEST_F(SimulatedKeyboardsTest, DumpHoldsWholeMemoriesInDeviceOrder) {
    keyboards.PlugAll(ParseSimulateOption("4E93,4E99:259").devices);
    {
        transport::CReportTransport channel(backend);
        ASSERT_TRUE(channel.Open(VendorPath(0)));
        // Writing {0, 7} at offset 0 sets params[1] to 7. The two 60-byte light frames make
        // frames_received 2, and SendLightControl makes light_control 1.
        const std::vector<std::uint8_t> page = {0, 7};
        ASSERT_EQ(channel.WriteParams(page, 0), transport::RESULT_OK);
        const std::vector<std::uint8_t> light(60, 0x30);
        ASSERT_EQ(channel.StreamLightFrame(light), transport::RESULT_OK);
        ASSERT_EQ(channel.StreamLightFrame(light), transport::RESULT_OK);
        ASSERT_EQ(channel.SendLightControl(), transport::RESULT_OK);
    }
    keyboards.Unplug(1);

    const Json::Value root = WriteAndRead();
    ASSERT_TRUE(root.isObject());
    EXPECT_EQ(root.getMemberNames(), std::vector<std::string>{"devices"});
    const Json::Value& devices = root["devices"];
    ASSERT_TRUE(devices.isArray());
    ASSERT_EQ(devices.size(), 2u);

    // Kept in alphabetical order because the names read from each device are sorted before they
    // are compared.
    const std::vector<std::string> members = {"attached",  "custom_light", "frames_received",
                                              "key_table", "led_table",    "light_control",
                                              "macro",     "params",       "pid",
                                              "recoil",    "typed",        "version",
                                              "vid"};
    // The expected length of each byte array in a device's dump; every element must be an int from
    // 0 to 255.
    const struct {
        const char* name;
        Json::ArrayIndex size;
    } arrays[] = {{"params", 128},        {"key_table", 512}, {"led_table", 512},
                  {"custom_light", 2560}, {"macro", 4096},    {"recoil", 1024}};
    for (const Json::Value& device : devices) {
        auto names = device.getMemberNames();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, members);
        for (const auto& array : arrays) {
            const Json::Value& bytes = device[array.name];
            ASSERT_TRUE(bytes.isArray()) << array.name;
            EXPECT_EQ(bytes.size(), array.size) << array.name;
            for (const Json::Value& byte : bytes) {
                ASSERT_TRUE(byte.isInt() && byte.asInt() >= 0 && byte.asInt() <= 255) << array.name;
            }
        }
    }

    const Json::Value& first = devices[0];
    EXPECT_EQ(first["vid"].asInt(), 12953);
    EXPECT_EQ(first["pid"].asInt(), 20115);
    // 4E93 was given no version in the option, yet the dump shows 260 for it.
    EXPECT_EQ(first["version"].asInt(), 260);
    EXPECT_TRUE(first["attached"].asBool());
    EXPECT_EQ(first["params"][1].asInt(), 7);
    EXPECT_EQ(first["key_table"][2].asInt(), 0x29);  // Esc at key position 0
    EXPECT_EQ(first["light_control"].asInt(), 1);
    EXPECT_EQ(first["frames_received"].asInt(), 2);

    const Json::Value& second = devices[1];
    EXPECT_EQ(second["pid"].asInt(), 0x4E99);
    EXPECT_EQ(second["version"].asInt(), 259);
    // The unplugged keyboard is still in the dump, marked as not attached.
    EXPECT_FALSE(second["attached"].asBool());
    EXPECT_EQ(second["frames_received"].asInt(), 0);
}

TEST_F(SimulatedKeyboardsTest, RemovalFaultUnplugsTheKeyboard) {
    keyboards.PlugAll({{0x4E96, 259}});
    transport::CReportTransport channel(backend);
    ASSERT_TRUE(channel.Open(VendorPath(0)));
    // After a removal fault the next write on the open channel fails, and the keyboard counts as
    // detached in both IsAttached and the dump.
    keyboards.Keyboard(0).InjectFault({.kind = SimFaultKind::kRemoval});
    EXPECT_EQ(channel.BeginSession(), transport::RESULT_WRITE_FAILED);
    EXPECT_FALSE(keyboards.IsAttached(0));
    EXPECT_FALSE(WriteAndRead()["devices"][0]["attached"].asBool());
}

TEST_F(SimulatedKeyboardsTest, UnwritableDumpSaysWhy) {
    keyboards.PlugAll({{0x4E93, 260}});
    std::string error;
    // The "missing" folder does not exist, so the file cannot be created and the error text says
    // so.
    EXPECT_FALSE(keyboards.WriteSimDump((folder / "missing" / "dump.json").string(), &error));
    EXPECT_THAT(error, HasSubstr("cannot write"));
}

}  // namespace
}  // namespace calvorn::sim

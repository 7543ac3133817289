// The calvorn program against the kernel: the window attaches a uhid keyboard through
// /dev/hidrawN, reads it and pushes its profile, checked on the keyboard's side frame by frame
// and against the memory a run with the simulated keyboard leaves behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/kernel_test_support.h"
#include "platform/test_support.h"
#include "transport/report_protocol.h"

extern char** environ;

namespace calvorn::kernel_testing {
namespace {

using transport::Frame;

#ifdef CALVORN_EXECUTABLE
constexpr const char* kCalvorn = CALVORN_EXECUTABLE;
#else
constexpr const char* kCalvorn = nullptr;
#endif

// The program's time to start, attach, read and push, under software emulation included.
constexpr int kProgramMs = 90000;

// Starts `argv` with `environment` added to this process's environment; -1 on failure.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    std::vector<std::string> env_strings = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (name != "CALVORN_HID" && name != "DISPLAY" && name != "WAYLAND_DISPLAY") {
            env_strings.push_back(text);
        }
    }
    std::vector<char*> args, env;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    for (const std::string& var : env_strings) {
        env.push_back(const_cast<char*>(var.c_str()));
    }
    env.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), env.data()) != 0) {
        return -1;
    }
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::vector<std::uint8_t> Bytes(const Json::Value& array) {
    std::vector<std::uint8_t> bytes;
    for (const Json::Value& value : array) {
        bytes.push_back(static_cast<std::uint8_t>(value.asUInt()));
    }
    return bytes;
}

// Command, chunk length and offset of a request, as "07 38 0118".
std::string Header(const Frame& frame) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x %02x %04x", frame[3], frame[4],
                  transport::FrameOffset(frame));
    return text;
}

bool IsLightTraffic(const Frame& frame) {
    const std::uint8_t command = transport::FrameCommand(frame);
    return command == transport::CMD_STREAM_LIGHT || command == transport::CMD_LIGHT_CONTROL;
}

// The key-table write of the profile push has ended: its last chunk and a session end after it.
bool PushEnded(const std::vector<Frame>& frames) {
    bool last_chunk = false;
    for (const Frame& frame : frames) {
        if (Header(frame) == "09 2a 0150") {
            last_chunk = true;
        } else if (last_chunk && transport::FrameCommand(frame) == transport::CMD_END) {
            return true;
        }
    }
    return false;
}

class CalvornKernelTest : public UhidFixture {
protected:
    void SetUp() override {
        if (kCalvorn == nullptr) {
            GTEST_SKIP() << "built without the calvorn program";
        }
        UhidFixture::SetUp();
    }
};

TEST_F(CalvornKernelTest, TheWindowReadsTheKeyboardAndPushesItsProfile) {
    ASSERT_EQ(::geteuid(), 0u) << "lending the keyboard a USB version needs a mount namespace";
    platform::testing::TempFolder folder;

    // The same program with the simulated keyboard: the memory a push leaves behind.
    const std::string dump = (folder / "simulated.json").string();
    const pid_t reference =
        Spawn({kCalvorn, "--simulate", "--show", "--exit-after", "20000", "--sim-dump", dump},
              {"QT_QPA_PLATFORM=offscreen", "CALVORN_DATA_HOME=" + (folder / "sim").string()});
    ASSERT_GT(reference, 0);
    const int reference_status = Wait(reference);
    ASSERT_TRUE(WIFEXITED(reference_status) && WEXITSTATUS(reference_status) == 0);
    Json::Value simulated;
    std::ifstream(dump) >> simulated;
    ASSERT_EQ(simulated["devices"].size(), 1u);

    // A uhid device has no USB parent to carry bcdDevice, so the program would read version 0
    // and call the firmware too old. In a mount namespace of its own the program finds the
    // keyboard's version where it looks for a USB device's: two folders above the HID device.
    char version[8];
    std::snprintf(version, sizeof version, "%04x", keyboard->VersionNumber());
    const std::string lend_version =
        "set -e; real=$(mktemp -d); misc=/sys/devices/virtual/misc; "
        "mount --bind $misc/uhid $real; mount -t tmpfs lent $misc; mkdir $misc/uhid; "
        "mount --bind $real $misc/uhid; echo " +
        std::string(version) + " >$misc/bcdDevice; exec \"$@\"";
    const pid_t program =
        Spawn({"unshare", "-m", "--propagation", "private", "sh", "-c", lend_version, "sh",
               kCalvorn, "--show", "--exit-after", std::to_string(kProgramMs)},
              {"QT_QPA_PLATFORM=offscreen", "CALVORN_DATA_HOME=" + (folder / "kernel").string()});
    ASSERT_GT(program, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProgramMs);
    while (!PushEnded(keyboard->RequestLog()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A little longer, for whatever follows the push, then the program is ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(program, SIGTERM);
    Wait(program);

    const std::vector<Frame> frames = keyboard->RequestLog();
    ASSERT_TRUE(PushEnded(frames)) << frames.size() << " frames, and no profile push seen";
    std::vector<std::string> configuration;
    for (const Frame& frame : frames) {
        EXPECT_TRUE(transport::ChecksumMatches(frame)) << Header(frame);
        if (!IsLightTraffic(frame)) {
            configuration.push_back(Header(frame));
        }
    }
    // The attach read-all: key tables in a session, then the active profile's settings page.
    const std::vector<std::string> read_all = {
        "01 00 0000", "03 22 0000", "07 38 0000", "07 38 0038", "07 38 0070",
        "07 38 00a8", "07 38 00e0", "07 38 0118", "07 2a 0150", "1b 38 0000",
        "1b 38 0038", "1b 0e 0070", "02 00 0000", "05 01 0000", "05 1a 0000"};
    ASSERT_GE(configuration.size(), read_all.size());
    EXPECT_EQ(
        std::vector<std::string>(configuration.begin(), configuration.begin() + read_all.size()),
        read_all);
    // The push writes the key table whole, in order.
    std::vector<std::string> key_writes;
    for (const std::string& header : configuration) {
        if (header.starts_with("09 ")) {
            key_writes.push_back(header);
        }
    }
    EXPECT_THAT(key_writes,
                ::testing::ElementsAre("09 38 0000", "09 38 0038", "09 38 0070", "09 38 00a8",
                                       "09 38 00e0", "09 38 0118", "09 2a 0150"));

    // What the keyboard remembers is what the simulated run's keyboard remembers.
    const sim::SimMemory memory = keyboard->Memory();
    const Json::Value& device = simulated["devices"][0];
    EXPECT_EQ(memory.params, Bytes(device["params"]));
    EXPECT_EQ(memory.key_table, Bytes(device["key_table"]));
    EXPECT_EQ(memory.custom_light, Bytes(device["custom_light"]));
    EXPECT_EQ(memory.macro, Bytes(device["macro"]));
    EXPECT_EQ(memory.light_control, device["light_control"].asUInt());
}

}  // namespace
}  // namespace calvorn::kernel_testing

// Runs the built calvorn program the way a user or another program does.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/file_io.h"
#include "platform/ipc_endpoint.h"
#include "platform/test_support.h"
#include "shell/device_table_record.h"
#include "shell/registered_messages.h"
#include "shell/run_calvorn.h"

// Passed to posix_spawn, so the child inherits the variables that the ScopedEnv members set.
extern char** environ;

namespace calvorn::shell {
namespace {

using platform::testing::MessageRecorder;
using platform::testing::PumpUntil;
using platform::testing::ScopedEnv;
using platform::testing::TempFolder;

using Outcome = testing::CalvornRun;

// Each test gets a fresh temporary folder as XDG_RUNTIME_DIR, so the program's runtime folder
// (folder/calvorn, holding Calvorn.sock) never meets that of another run.
class CalvornExecutableTest : public ::testing::Test {
protected:
    TempFolder folder;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", folder.path().string()};

    // Runs the built program with `args` in the test's folder and returns its exit code, stdout
    // and stderr.
    Outcome Calvorn(std::vector<std::string> args) {
        return testing::RunCalvorn(std::move(args), folder.path());
    }
};

TEST_F(CalvornExecutableTest, InformationalOptions) {
    const Outcome version = Calvorn({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // The version line must match exactly, newline included.
    EXPECT_EQ(version.out, "calvorn " CALVORN_VERSION "\n");

    const Outcome help = Calvorn({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: calvorn")) << help.out;
}

TEST_F(CalvornExecutableTest, WithoutADisplayTheWindowedStartExplainsItself) {
    // All three ways of finding a display are cleared, so the start cannot reach any Qt platform
    // and must exit 1 with its message.
    ScopedEnv no_x{"DISPLAY", std::nullopt};
    ScopedEnv no_wayland{"WAYLAND_DISPLAY", std::nullopt};
    ScopedEnv no_platform{"QT_QPA_PLATFORM", std::nullopt};
    const Outcome plain = Calvorn({});
    EXPECT_EQ(plain.exit_code, 1);
    EXPECT_TRUE(plain.err.starts_with("calvorn: no display found.")) << plain.err;
}

// A runtime folder that another user (here: a plain file) holds must not look like a running
// instance: the start fails with a reason instead of leaving quietly with 0.
TEST_F(CalvornExecutableTest, AnUnusableRuntimeFolderStopsTheStartWithAReason) {
    // A plain file takes the path where the program would make its runtime folder, the same
    // folder/calvorn that holds the socket in later tests.
    ASSERT_TRUE(platform::WriteFileAtomically(folder / "calvorn", "squatted"));
    // The offscreen platform gets the start past the display check, so the failure comes from the
    // runtime folder.
    ScopedEnv offscreen{"QT_QPA_PLATFORM", "offscreen"};
    ScopedEnv data{"CALVORN_DATA_HOME", (folder / "data").string()};
    // --exit-after bounds the run in case the program does start.
    const Outcome run = Calvorn({"--exit-after", "100"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.err.starts_with("calvorn: cannot start: the runtime folder")) << run.err;
}

TEST_F(CalvornExecutableTest, BadCommandLineExitsWithTwo) {
    // Usage errors exit 2, kept apart from the 1 of runtime failures: an unknown option, --send
    // missing its two values, and a stray argument, each with nothing on stdout.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--bogus"}, {"--send", "Calvorn"}, {"extra"}}) {
        const Outcome run = Calvorn(args);
        // args[0] tells which case failed.
        EXPECT_EQ(run.exit_code, 2) << args[0];
        EXPECT_TRUE(run.err.starts_with("calvorn: ")) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

TEST_F(CalvornExecutableTest, SendReachesTheListeningProgram) {
    // Before anything listens on the name, --send fails with 1 and names the listener it looked
    // for.
    const Outcome unheard = Calvorn({"--send", "Calvorn", "0", "1"});
    EXPECT_EQ(unheard.exit_code, 1);
    EXPECT_EQ(unheard.err, "calvorn: nobody is listening on Calvorn\n");

    platform::UiLoop loop;
    MessageRecorder recorder;
    // The test plays the listening program: an endpoint on its own loop, listening as "Calvorn"
    // and accepting the two names sent below.
    const platform::WindowHandle window = loop.CreateWindow(&recorder);
    platform::IpcEndpoint endpoint(loop, window);
    endpoint.Admit("Calvorn");
    endpoint.Admit("3093");
    ASSERT_TRUE(endpoint.Listen("Calvorn"));
    EXPECT_EQ(Calvorn({"--send", "Calvorn", "0", "1"}).exit_code, 0);
    // A numeric name is delivered as that message id (3093), whereas "Calvorn" arrives as its
    // registered message id; "0x10" is read as hex 16 and "-2" stays signed.
    EXPECT_EQ(Calvorn({"--send", "3093", "0x10", "-2", "--to", "Calvorn"}).exit_code, 0);
    // The recorder sees the messages only while the test's loop is pumped.
    ASSERT_TRUE(PumpUntil(loop, [&] { return recorder.entries.size() >= 2; }));
    EXPECT_EQ(recorder.entries[0].message, platform::RegisterWindowMessage("Calvorn"));
    EXPECT_EQ(recorder.entries[0].wparam, 0u);
    EXPECT_EQ(recorder.entries[0].lparam, 1);
    EXPECT_EQ(recorder.entries[1].message, 3093u);
    EXPECT_EQ(recorder.entries[1].wparam, 16u);
    EXPECT_EQ(recorder.entries[1].lparam, -2);

    // --to picks the listener; nothing listens as ViraVide, so the send fails with 1.
    const Outcome elsewhere = Calvorn({"--send", "Calvorn", "0", "1", "--to", "ViraVide"});
    EXPECT_EQ(elsewhere.exit_code, 1);
    EXPECT_EQ(elsewhere.err, "calvorn: nobody is listening on ViraVide\n");
}

TEST_F(CalvornExecutableTest, SigtermEndsTheProgramThroughItsNormalShutdown) {
    ScopedEnv offscreen{"QT_QPA_PLATFORM", "offscreen"};
    ScopedEnv data{"CALVORN_DATA_HOME", (folder / "data").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (folder / "config").string()};
    // posix_spawn is used instead of RunCalvorn because the test needs the pid to signal the
    // running program; the strings live in locals so that data() yields writable char pointers for
    // argv.
    std::string program = CALVORN_EXECUTABLE;
    std::string simulate = "--simulate";
    std::string dump_option = "--sim-dump";
    std::string dump = (folder / "memory.json").string();
    std::string exit_after = "--exit-after";
    // The long cap of 60 s means that, within the test, only the SIGTERM ends the program.
    std::string ms = "60000";
    char* argv[] = {program.data(), simulate.data(),   dump_option.data(),
                    dump.data(),    exit_after.data(), ms.data(),
                    nullptr};
    pid_t running = 0;
    ASSERT_EQ(::posix_spawn(&running, argv[0], nullptr, nullptr, argv, environ), 0);
    const std::filesystem::path socket = folder / "calvorn" / "Calvorn.sock";
    // Waits up to 2000 × 10 ms, 20 s, for the socket, which shows that the program is listening.
    for (int i = 0; i < 2000 && !std::filesystem::exists(socket); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(socket));

    ::kill(running, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(running, &status, 0), running);
    // A normal exit, rather than death by the signal, shows that SIGTERM was handled and led into
    // the program's own shutdown.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal, not by the program";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The socket is removed and the simulation dump written, both by the shutdown that follows the
    // event loop.
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_TRUE(std::filesystem::exists(dump)) << "the shutdown after the event loop ran";
    // The next start is not refused as a second instance.
    EXPECT_EQ(Calvorn({"--send", "Calvorn", "0", "1"}).exit_code, 1) << "nobody listens";
}

TEST_F(CalvornExecutableTest, DeviceTableQueryIsAnsweredToTheListeningCompanion) {
    ScopedEnv offscreen{"QT_QPA_PLATFORM", "offscreen"};
    ScopedEnv data{"CALVORN_DATA_HOME", (folder / "data").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (folder / "config").string()};
    std::string program = CALVORN_EXECUTABLE;
    std::string exit_after = "--exit-after";
    std::string ms = "10000";
    char* argv[] = {program.data(), exit_after.data(), ms.data(), nullptr};
    pid_t running = 0;
    ASSERT_EQ(::posix_spawn(&running, argv[0], nullptr, nullptr, argv, environ), 0);
    const std::filesystem::path socket = folder / "calvorn" / "Calvorn.sock";
    // Waits up to 10 s with no assert afterwards; if the program is late, the failed send reports
    // it.
    for (int i = 0; i < 1000 && !std::filesystem::exists(socket); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    platform::UiLoop loop;
    MessageRecorder companion;
    const platform::WindowHandle window = loop.CreateWindow(&companion);
    platform::IpcEndpoint endpoint(loop, window);
    // The companion accepts only the query's name and listens as ViraVide, the name the answer is
    // expected to go to.
    endpoint.Admit(kDeviceTableQueryName);
    ASSERT_TRUE(endpoint.Listen("ViraVide"));
    const Outcome query = Calvorn({"--send", "UWM_DEVICE_TABLE_QUERY", "0", "0"});
    EXPECT_EQ(query.exit_code, 0) << query.err;
    // The program is killed before any assertion, so a failing ASSERT below cannot leave it
    // running.
    const bool answered = PumpUntil(loop, [&] { return !companion.entries.empty(); });
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);

    ASSERT_TRUE(answered);
    // The answer is a copy-data message whose lparam carries the record tag and whose payload has
    // the record's fixed size.
    ASSERT_TRUE(companion.entries[0].copy.has_value());
    const platform::CopyDataMessage& record = *companion.entries[0].copy;
    EXPECT_EQ(record.message_name, kDeviceTableQueryName);
    EXPECT_EQ(record.lparam, kDeviceTableRecordTag);
    ASSERT_EQ(record.payload.size(), kDeviceTableRecordBytes);
    // The payload must match, byte for byte, the record built from the supported-device list.
    const auto expected = MakeDeviceTableRecord(discovery::kSupportedDevices);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), record.payload.begin()));
}

}  // namespace
}  // namespace calvorn::shell

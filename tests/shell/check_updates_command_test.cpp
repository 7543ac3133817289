// `calvorn --check-updates` run as a script would, against a local update service.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/http_test_server.h"
#include "platform/test_support.h"
#include "shell/run_calvorn.h"
#include "update/update_items.h"

namespace calvorn::shell {
namespace {

using net::testing::TestHttpServer;
using platform::testing::ScopedEnv;
using platform::testing::TempFolder;

class CheckUpdatesCommandTest : public ::testing::Test {
protected:
    using Run = testing::CalvornRun;

    // Runs the program with `args` and this test's temporary folder, so that every run of a test
    // shares the same folder and the same environment.
    Run Calvorn(std::vector<std::string> args) {
        return testing::RunCalvorn(std::move(args), folder.path());
    }

    // Declared first on purpose: members are built in declaration order, and the ScopedEnv members
    // below read folder.path() while they are built. They point the runtime, data and config
    // folders into the temporary folder, so a run neither reads nor writes the user's own files.
    TempFolder folder;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", folder.path().string()};
    ScopedEnv data{"CALVORN_DATA_HOME", (folder / "data").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (folder / "config").string()};
    net::testing::NoProxyEnvironment no_proxy;
};

TEST_F(CheckUpdatesCommandTest, ExitCodeSaysWhetherAnythingIsNewer) {
    TestHttpServer server;
    ASSERT_TRUE(server.Started());
    ScopedEnv url("CALVORN_UPDATE_URL", server.Origin() + "/api/");
    const std::vector<std::string> args = {"--check-updates", "--simulate=4E93:259"};

    // One answer for every request: 103 against the simulated firmware 259, which the output shows
    // as V0103 (259 is 0x103), so nothing is newer and the exit code is 0.
    server.Answer(200, R"({"version":"103"})");
    Run run = Calvorn(args);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_NE(run.out.find(": V0103, up to date"), std::string::npos) << run.out;

    Json::Value script;
    script["body"] = R"({"version":"0"})";
    // Only the keyboard's key gets version 104; every other request gets version 0, so exactly one
    // update is reported and the exit code becomes 1.
    script["by_key"]["TV_1_KBC-0901-A_KB_1"] = R"({"version":"104","name":"Board"})";
    server.SetScript(script);
    run = Calvorn(args);
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_NE(run.out.find("Board: V0103, update available: V104"), std::string::npos) << run.out;

    // Both the keyboard and the program were asked.
    const auto requests = server.Requests();
    // Two requests per run, the keyboard's before the program's; indexes 2 and 3 are the second
    // run.
    ASSERT_EQ(requests.size(), 4U);
    EXPECT_EQ(requests[2].body.substr(0, 29), "app_key=TV_1_KBC-0901-A_KB_1&");
    EXPECT_EQ(requests[3].body.substr(0, 27), "app_key=TV_2_APP_Calvorn_1&");
}

TEST_F(CheckUpdatesCommandTest, NoServiceIsAnError) {
    // Nothing is expected to listen on port 1, so no answer comes and the run ends with exit code
    // 2.
    ScopedEnv url("CALVORN_UPDATE_URL", "http://127.0.0.1:1/api/");
    const Run run = Calvorn({"--check-updates", "--simulate"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.out.find("no answer from the update service"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace calvorn::shell

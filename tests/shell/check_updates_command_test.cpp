// `calvorn --check-updates` run as a script would, against a local update service.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/http_test_server.h"
#include "platform/test_support.h"
#include "update/update_items.h"

extern char** environ;

namespace calvorn::shell {
namespace {

using net::testing::TestHttpServer;
using platform::testing::ScopedEnv;
using platform::testing::TempFolder;

class CheckUpdatesCommandTest : public ::testing::Test {
protected:
    struct Run {
        int exit_code = -1;
        std::string out;
    };

    Run Calvorn(std::vector<std::string> args) {
        args.insert(args.begin(), CALVORN_EXECUTABLE);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const std::string out = folder / "stdout";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        Run run;
        if (::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            ::waitpid(child, &status, 0);
            run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        std::stringstream text;
        text << std::ifstream(out).rdbuf();
        run.out = text.str();
        return run;
    }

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

    server.Answer(200, R"({"version":"103"})");
    Run run = Calvorn(args);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_NE(run.out.find(": V0103, up to date"), std::string::npos) << run.out;

    Json::Value script;
    script["body"] = R"({"version":"0"})";
    script["by_key"]["TV_1_KBC-0901-A_KB_1"] = R"({"version":"104","name":"Board"})";
    server.SetScript(script);
    run = Calvorn(args);
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_NE(run.out.find("Board: V0103, update available: V104"), std::string::npos) << run.out;

    // Both the keyboard and the program were asked.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4U);
    EXPECT_EQ(requests[2].body.substr(0, 29), "app_key=TV_1_KBC-0901-A_KB_1&");
    EXPECT_EQ(requests[3].body.substr(0, 27), "app_key=TV_2_APP_Calvorn_1&");
}

TEST_F(CheckUpdatesCommandTest, NoServiceIsAnError) {
    ScopedEnv url("CALVORN_UPDATE_URL", "http://127.0.0.1:1/api/");
    const Run run = Calvorn({"--check-updates", "--simulate"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.out.find("no answer from the update service"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace calvorn::shell

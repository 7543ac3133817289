#pragma once

// Runs the built calvorn program as a user or a script does: with the test's environment, its
// standard output and error kept in files in `folder`, waiting for it to end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"

extern char** environ;

namespace calvorn::shell::testing {

struct CalvornRun {
    int exit_code = -1;  // -1 when it could not be run or did not exit normally
    std::string out;
    std::string err;
};

inline CalvornRun RunCalvorn(std::vector<std::string> args, const std::filesystem::path& folder) {
    args.insert(args.begin(), CALVORN_EXECUTABLE);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string out = folder / "stdout";
    const std::string err = folder / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    CalvornRun run;
    const int error = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0) << "cannot run " << CALVORN_EXECUTABLE;
    int status = 0;
    if (error == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.exit_code = WEXITSTATUS(status);
    }
    run.out = platform::ReadWholeFile(out).value_or("");
    run.err = platform::ReadWholeFile(err).value_or("");
    return run;
}

}  // namespace calvorn::shell::testing

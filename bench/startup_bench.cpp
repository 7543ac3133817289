// Start-up time: starts the real calvorn program offscreen with one simulated keyboard and the
// window shown, several times, each with a fresh data folder (a first start), and measures the
// time from starting the process to the first paint of its main window that shows the
// keyboard's page (the "no device" notice gone), which the program reports with
// CALVORN_REPORT_FIRST_FRAME set. The keys take the keyboard's light colours with the first
// light frame, which follows the device entry's start delay (500 ms) and the keyboard's read.
//
//   RESULT start_to_first_frame_ms=X   (the median of the starts)
//
// Usage: startup_bench [starts]   (default 7)

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

// One start: milliseconds from spawning to the first frame; none when it did not report one.
std::optional<double> MeasureStart() {
    char templ[] = "/tmp/calvorn-start-XXXXXX";
    if (::mkdtemp(templ) == nullptr) {
        return std::nullopt;
    }
    const std::string home = templ;
    ::setenv("CALVORN_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);

    int out[2];
    if (::pipe(out) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {CALVORN_EXECUTABLE, "--simulate", "--show", "--exit-after",
                                     "10000"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::optional<double> result;
    if (spawned == 0) {
        FILE* lines = ::fdopen(out[0], "r");
        char line[256];
        while (lines != nullptr && std::fgets(line, sizeof line, lines) != nullptr) {
            long long frame_ms = 0;
            if (std::sscanf(line, "first_frame_steady_ms=%lld", &frame_ms) == 1) {
                const auto start_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          started.time_since_epoch())
                                          .count();
                result = static_cast<double>(frame_ms - start_ms);
                break;
            }
        }
        ::kill(child, SIGTERM);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (lines != nullptr) {
            std::fclose(lines);
        }
    } else {
        ::close(out[0]);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("CALVORN_REPORT_FIRST_FRAME", "1", 1);
    std::vector<double> times;
    for (int i = 0; i < starts; ++i) {
        if (const std::optional<double> ms = MeasureStart()) {
            std::printf("start %d: %.0f ms\n", i + 1, *ms);
            times.push_back(*ms);
        } else {
            std::fprintf(stderr, "start %d reported no frame\n", i + 1);
        }
    }
    if (times.empty()) {
        return 1;
    }
    std::sort(times.begin(), times.end());
    std::printf("RESULT start_to_first_frame_ms=%.0f\n", times[times.size() / 2]);
    return 0;
}

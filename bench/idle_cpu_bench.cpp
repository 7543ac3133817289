// Whole-program idle cost: starts the real calvorn program offscreen with one simulated
// keyboard, lets it settle, then measures the CPU time it uses over a quiet stretch while the
// keyboard's light effect runs and the on-screen preview animates. For scale it then measures
// the same way a bare Qt window that repaints 122 key-sized squares 20 times a second
// (qt_floor_reference): what any animating Qt window costs on this machine.
//
//   RESULT cpu_percent=X            (CPU time over wall time; one core = 100)
//   RESULT qt_floor_cpu_percent=Y   (the bare window, measured the same way)
//   RESULT floor_ratio=X/Y
//   RESULT hidden_cpu_percent=Z     (calvorn again, its window hidden in the tray by a tray
//                                    click (CALVORN_TRAY_CLICK_AFTER_MS): no preview to draw)
//   RESULT light_thread_cpu_percent=L   (the part of cpu_percent spent by the light thread,
//                                        which renders the effect for the preview frames)
//   RESULT wakes_per_second=A, qt_floor_wakes_per_second=B, hidden_wakes_per_second=C
//                                   (how often the program's threads went to sleep, per
//                                    second of wall time: one per wake-up. Unlike CPU time this
//                                    hardly depends on what else the machine is doing.)
//
// CPU time is the sum over the program's threads of the run time the scheduler accounts in
// /proc/<pid>/task/<tid>/schedstat (nanoseconds), or, where the kernel keeps no schedstat,
// user plus system time from /proc/<pid>/stat (10 ms ticks). Wakes are the threads' voluntary
// context switches. Threads are stable once the program has settled.
//
// Usage: idle_cpu_bench [seconds]   (default 10; each program settles for 3 s first)

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "device/light_thread.h"

extern char** environ;

namespace {

// User plus system time of `pid` in clock ticks, from /proc/<pid>/stat; -1 when unreadable.
long long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return -1;
    }
    // The command name may contain spaces; the fields after it are space-separated.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    // Fields 3..; utime is field 14 and stime field 15 of the whole line.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) {
            utime = std::atoll(field.c_str());
        } else if (index == 15) {
            stime = std::atoll(field.c_str());
        }
    }
    return utime + stime;
}

// What the threads of a process used so far.
struct Usage {
    double cpu_s = 0;     // CPU time in seconds
    double light_s = 0;   // of which the light thread's
    long long wakes = 0;  // voluntary context switches
};

// The sum over the threads of `pid`; none when the process is gone.
std::optional<Usage> ThreadUsage(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    std::filesystem::directory_iterator it(tasks, error);
    if (error) {
        return std::nullopt;
    }
    Usage usage;
    bool schedstat = true;
    for (const auto& task : it) {
        std::ifstream stat(task.path() / "schedstat");
        long long run_ns = 0;
        if (stat >> run_ns) {
            usage.cpu_s += static_cast<double>(run_ns) / 1e9;
            std::ifstream comm(task.path() / "comm");
            std::string name;
            if (std::getline(comm, name) && name == calvorn::device::kLightThreadName) {
                usage.light_s += static_cast<double>(run_ns) / 1e9;
            }
        } else {
            schedstat = false;
        }
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                usage.wakes += std::atoll(line.c_str() + line.find(':') + 1);
            }
        }
    }
    if (!schedstat) {
        const long long ticks = CpuTicks(pid);
        if (ticks < 0) {
            return std::nullopt;
        }
        usage.cpu_s = static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    return usage;
}

constexpr int kSettleSeconds = 3;

struct Measured {
    double cpu_percent = 0;
    double light_cpu_percent = 0;
    double wakes_per_second = 0;
};

// Runs `args` for a settle time and then `seconds`, and returns its CPU time over wall time
// in percent and its wakes per second; none when it could not be started or ended early.
std::optional<Measured> Measure(std::vector<std::string> args, int seconds, const char* name) {
    std::vector<char*> argv_child;
    for (std::string& arg : args) {
        argv_child.push_back(arg.data());
    }
    argv_child.push_back(nullptr);

    pid_t child = 0;
    if (::posix_spawn(&child, argv_child[0], nullptr, nullptr, argv_child.data(), environ) != 0) {
        std::fprintf(stderr, "could not start %s\n", argv_child[0]);
        return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    const std::optional<Usage> before = ThreadUsage(child);
    const auto wall_before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::optional<Usage> after = ThreadUsage(child);
    const auto wall_after = std::chrono::steady_clock::now();

    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!before || !after) {
        std::fprintf(stderr, "%s ended before the measurement finished\n", name);
        return std::nullopt;
    }
    const double cpu_s = after->cpu_s - before->cpu_s;
    const double wall_s = std::chrono::duration<double>(wall_after - wall_before).count();
    const long long wakes = after->wakes - before->wakes;
    std::printf("%s: %.1f s of wall time, %.4f s of CPU time, %lld wakes\n", name, wall_s, cpu_s,
                wakes);
    return Measured{100.0 * cpu_s / wall_s, 100.0 * (after->light_s - before->light_s) / wall_s,
                    static_cast<double>(wakes) / wall_s};
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    char templ[] = "/tmp/calvorn-idle-XXXXXX";
    if (::mkdtemp(templ) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string home = templ;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("CALVORN_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);

    const std::string exit_after = std::to_string((kSettleSeconds + seconds + 5) * 1000);
    const std::optional<Measured> calvorn =
        Measure({CALVORN_EXECUTABLE, "--simulate", "--show", "--exit-after", exit_after}, seconds,
                "calvorn");
    const std::optional<Measured> floor =
        Measure({QT_FLOOR_EXECUTABLE, exit_after}, seconds, "bare Qt window");
    // A click on the tray icon hides the shown window, well before the measurement starts.
    ::setenv("CALVORN_TRAY_CLICK_AFTER_MS", std::to_string(kSettleSeconds * 1000 / 2).c_str(), 1);
    const std::optional<Measured> hidden =
        Measure({CALVORN_EXECUTABLE, "--simulate", "--show", "--exit-after", exit_after}, seconds,
                "calvorn hidden");
    ::unsetenv("CALVORN_TRAY_CLICK_AFTER_MS");
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    if (!calvorn || !floor || !hidden) {
        return 1;
    }
    std::printf("RESULT cpu_percent=%.3f\n", calvorn->cpu_percent);
    std::printf("RESULT qt_floor_cpu_percent=%.3f\n", floor->cpu_percent);
    std::printf("RESULT floor_ratio=%.2f\n",
                floor->cpu_percent > 0 ? calvorn->cpu_percent / floor->cpu_percent : 0.0);
    std::printf("RESULT hidden_cpu_percent=%.3f\n", hidden->cpu_percent);
    std::printf("RESULT light_thread_cpu_percent=%.3f\n", calvorn->light_cpu_percent);
    std::printf("RESULT wakes_per_second=%.1f\n", calvorn->wakes_per_second);
    std::printf("RESULT qt_floor_wakes_per_second=%.1f\n", floor->wakes_per_second);
    std::printf("RESULT hidden_wakes_per_second=%.1f\n", hidden->wakes_per_second);
    return 0;
}

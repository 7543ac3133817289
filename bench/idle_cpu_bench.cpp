// Whole-program idle cost: starts the real calvorn program offscreen with one simulated
// keyboard, lets it settle, then measures the CPU time it uses over a quiet stretch while the
// keyboard's light effect runs and the on-screen preview animates. For scale a bare Qt window
// that repaints 122 key-sized squares 20 times a second (qt_floor_reference), what any
// animating Qt window costs on this machine, runs beside it and is measured over the same
// stretch. The pair is measured in several rounds, and the medians are printed: the bare
// window's own figure moves by a quarter from one minute to the next on a shared machine.
//
//   RESULT cpu_percent=X            (CPU time over wall time; one core = 100)
//   RESULT qt_floor_cpu_percent=Y   (the bare window, measured the same way)
//   RESULT floor_ratio=R            (the median of the rounds' X/Y)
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
// Usage: idle_cpu_bench [seconds [rounds]]   (default 10 s and 3 rounds; each round settles
//                                            for 3 s first)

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
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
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

// A program started for measuring; stopped with SIGTERM when it goes out of scope.
class Program {
public:
    Program(std::vector<std::string> args, const char* name) : name_(name) {
        std::vector<char*> argv_child;
        for (std::string& arg : args) {
            argv_child.push_back(arg.data());
        }
        argv_child.push_back(nullptr);
        if (::posix_spawn(&pid_, argv_child[0], nullptr, nullptr, argv_child.data(), environ) !=
            0) {
            std::fprintf(stderr, "could not start %s\n", argv_child[0]);
            pid_ = 0;
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    bool Started() const { return pid_ > 0; }
    const char* Name() const { return name_; }
    std::optional<Usage> Sample() const { return pid_ > 0 ? ThreadUsage(pid_) : std::nullopt; }

private:
    const char* name_;
    pid_t pid_ = 0;
};

// Starts every program of `commands` at once, lets them settle, and measures each over the
// same `seconds` of wall time: CPU time over wall time in percent and wakes per second. Run
// side by side, the programs meet the same load from the rest of the machine, so that their
// ratio hardly depends on it; each needs a few percent of one core, too little to disturb
// the other on a machine of two cores or more. None when a program could not be started or
// ended early.
std::optional<std::vector<Measured>> MeasureTogether(
    const std::vector<std::pair<std::vector<std::string>, const char*>>& commands, int seconds) {
    std::vector<std::unique_ptr<Program>> programs;
    for (const auto& [args, name] : commands) {
        programs.push_back(std::make_unique<Program>(args, name));
        if (!programs.back()->Started()) {
            return std::nullopt;
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    std::vector<std::optional<Usage>> before;
    for (const auto& program : programs) {
        before.push_back(program->Sample());
    }
    const auto wall_before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::vector<std::optional<Usage>> after;
    for (const auto& program : programs) {
        after.push_back(program->Sample());
    }
    const auto wall_after = std::chrono::steady_clock::now();
    const double wall_s = std::chrono::duration<double>(wall_after - wall_before).count();

    std::vector<Measured> measured;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        if (!before[i] || !after[i]) {
            std::fprintf(stderr, "%s ended before the measurement finished\n", programs[i]->Name());
            return std::nullopt;
        }
        const double cpu_s = after[i]->cpu_s - before[i]->cpu_s;
        const long long wakes = after[i]->wakes - before[i]->wakes;
        std::printf("%s: %.1f s of wall time, %.4f s of CPU time, %lld wakes\n",
                    programs[i]->Name(), wall_s, cpu_s, wakes);
        measured.push_back({100.0 * cpu_s / wall_s,
                            100.0 * (after[i]->light_s - before[i]->light_s) / wall_s,
                            static_cast<double>(wakes) / wall_s});
    }
    return measured;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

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
    const std::vector<std::string> calvorn_command = {CALVORN_EXECUTABLE, "--simulate", "--show",
                                                      "--exit-after", exit_after};
    std::vector<Measured> calvorn;
    std::vector<Measured> floor;
    std::vector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        const std::optional<std::vector<Measured>> both = MeasureTogether(
            {{calvorn_command, "calvorn"}, {{QT_FLOOR_EXECUTABLE, exit_after}, "bare Qt window"}},
            seconds);
        if (!both) {
            break;
        }
        calvorn.push_back((*both)[0]);
        floor.push_back((*both)[1]);
        const double ratio = floor.back().cpu_percent > 0
                                 ? calvorn.back().cpu_percent / floor.back().cpu_percent
                                 : 0.0;
        ratios.push_back(ratio);
        std::printf("round %d: floor ratio %.2f\n", round, ratio);
    }
    // A click on the tray icon hides the shown window, well before the measurement starts.
    ::setenv("CALVORN_TRAY_CLICK_AFTER_MS", std::to_string(kSettleSeconds * 1000 / 2).c_str(), 1);
    const std::optional<std::vector<Measured>> hidden =
        static_cast<int>(ratios.size()) == rounds
            ? MeasureTogether({{calvorn_command, "calvorn hidden"}}, seconds)
            : std::nullopt;
    ::unsetenv("CALVORN_TRAY_CLICK_AFTER_MS");
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    if (!hidden) {
        return 1;
    }
    const auto median = [](const std::vector<Measured>& runs, double Measured::*field) {
        std::vector<double> values;
        for (const Measured& run : runs) {
            values.push_back(run.*field);
        }
        return Median(std::move(values));
    };
    std::printf("RESULT cpu_percent=%.3f\n", median(calvorn, &Measured::cpu_percent));
    std::printf("RESULT qt_floor_cpu_percent=%.3f\n", median(floor, &Measured::cpu_percent));
    std::printf("RESULT floor_ratio=%.2f\n", Median(ratios));
    std::printf("RESULT hidden_cpu_percent=%.3f\n", (*hidden)[0].cpu_percent);
    std::printf("RESULT light_thread_cpu_percent=%.3f\n",
                median(calvorn, &Measured::light_cpu_percent));
    std::printf("RESULT wakes_per_second=%.1f\n", median(calvorn, &Measured::wakes_per_second));
    std::printf("RESULT qt_floor_wakes_per_second=%.1f\n",
                median(floor, &Measured::wakes_per_second));
    std::printf("RESULT hidden_wakes_per_second=%.1f\n", (*hidden)[0].wakes_per_second);
    return 0;
}

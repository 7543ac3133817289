// Cost of the device scanner's 100 ms cycle over the hidraw backend when nothing changes: one
// listing of the interface paths and the presence test of a keyboard's two attached paths,
// over a fixture sysfs tree of eight hidraw nodes (the keyboard's four-collection interface
// and seven other devices). For scale it also times what every cycle cost before a node's
// files were kept: reading and parsing every node's uevent and report descriptor again.
// Without udev (as here) the kept listing still reads the class folder and one link per node;
// with udev running it reads nothing at all.
//   RESULT scan_cycle_us=X full_reread_us=Y cycle_cpu_percent=P   (P: X per 100 ms)

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "hid/hidraw_backend.h"
#include "sim/sim_keyboard.h"

namespace {

namespace fs = std::filesystem;
using calvorn::hid::HidrawBackend;

constexpr int kNodes = 8;

// The kernel's layout for hidraw nodes of USB devices, in a temporary folder.
class Tree {
public:
    Tree() {
        std::string pattern = (fs::temp_directory_path() / "calvorn-scan-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        fs::create_directories(root_ / "sys/class/hidraw");
        fs::create_directories(root_ / "dev");
        std::vector<std::uint8_t> keyboard = calvorn::sim::VendorCollectionDescriptor();
        const std::vector<std::uint8_t> consumer = calvorn::sim::ConsumerCollectionDescriptor();
        keyboard.insert(keyboard.end(), consumer.begin(), consumer.end());
        for (int n = 0; n < kNodes; ++n) {
            const std::string name = "hidraw" + std::to_string(n);
            char device[32];
            std::snprintf(device, sizeof device, "0003:3299:4E93.%04X", n + 1);
            const fs::path usb = root_ / "sys/devices/usb1" / ("1-" + std::to_string(n));
            const fs::path hid = usb / "1-x:1.1" / device;
            fs::create_directories(hid / "hidraw" / name);
            fs::create_symlink("../..", hid / "hidraw" / name / "device");
            const char* id = n == 0 ? "0003:00003299:00004E93" : "0003:0000046D:0000C31C";
            std::ofstream(hid / "uevent") << "DRIVER=hid-generic\nHID_ID=" << id
                                          << "\nHID_PHYS=usb-0000:00:14.0-" << n << "/input1\n";
            std::ofstream(hid / "report_descriptor", std::ios::binary)
                .write(reinterpret_cast<const char*>(keyboard.data()),
                       static_cast<std::streamsize>(keyboard.size()));
            std::ofstream(usb / "bcdDevice") << "0104\n";
            fs::create_symlink(fs::relative(hid / "hidraw" / name, root_ / "sys/class/hidraw"),
                               root_ / "sys/class/hidraw" / name);
            std::ofstream(root_ / "dev" / name) << "";
        }
    }
    ~Tree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string Sys() const { return (root_ / "sys").string(); }
    std::string Dev() const { return (root_ / "dev").string(); }

private:
    fs::path root_;
};

Tree& SharedTree() {
    static Tree tree;
    return tree;
}

// One scanner cycle with nothing changed; returns the number of paths listed.
std::size_t Cycle(HidrawBackend& backend, const std::vector<std::string>& attached) {
    const auto paths = backend.EnumeratePaths();
    for (const std::string& path : attached) {
        benchmark::DoNotOptimize(backend.PathExists(path));
    }
    return paths ? paths->size() : 0;
}

std::vector<std::string> AttachedPaths(HidrawBackend& backend) {
    std::vector<std::string> attached;
    for (const std::string& path : backend.EnumeratePaths().value_or(std::vector<std::string>{})) {
        if (path.find("pid_4e93") != std::string::npos) {
            attached.push_back(path);
        }
    }
    return attached;
}

void BM_ScanCycleUnchanged(benchmark::State& state) {
    HidrawBackend backend(SharedTree().Sys(), SharedTree().Dev());
    const std::vector<std::string> attached = AttachedPaths(backend);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Cycle(backend, attached));
    }
}
BENCHMARK(BM_ScanCycleUnchanged);

void BM_FullReread(benchmark::State& state) {
    for (auto _ : state) {
        HidrawBackend fresh(SharedTree().Sys(), SharedTree().Dev());
        benchmark::DoNotOptimize(fresh.EnumeratePaths());
    }
}
BENCHMARK(BM_FullReread);

template <typename F>
double MicrosecondsPer(int rounds, F&& body) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        body();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::micro>(elapsed).count() / rounds;
}

void PrintResult() {
    HidrawBackend backend(SharedTree().Sys(), SharedTree().Dev());
    const std::vector<std::string> attached = AttachedPaths(backend);
    const double cycle = MicrosecondsPer(2000, [&] { Cycle(backend, attached); });
    const double full = MicrosecondsPer(200, [] {
        HidrawBackend fresh(SharedTree().Sys(), SharedTree().Dev());
        benchmark::DoNotOptimize(fresh.EnumeratePaths());
    });
    // A cycle every 100 ms: X µs per 100 000 µs.
    std::printf("RESULT scan_cycle_us=%.1f full_reread_us=%.1f cycle_cpu_percent=%.4f\n", cycle,
                full, cycle / 1000.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    return calvorn::bench::RunBenchmarks(argc, argv, PrintResult);
}

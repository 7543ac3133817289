// Host cost of report exchanges: CReportTransport over CHidDevice and the virtual backend,
// answered by the simulated keyboard. Every exchange is a full request write and reply read
// of 64-byte reports, with the trace lines formatted as in production (no sink attached).
//
// The RESULT line compares the host's cost per exchange with one USB full-speed frame (1 ms),
// the least time a real keyboard needs per interrupt transfer:
//   RESULT exchanges_per_s=N host_us_per_exchange=X usb_limit_ratio=R   (R = 1000 µs / X)
//
// Where /dev/uhid can be opened (inside the guest of scripts/kernel-test, or as root on a
// machine with the uhid module), the same read-all also runs over the real kernel path: the
// hidraw backend, /dev/hidrawN, the kernel's HID core and uhid, with the simulated keyboard
// answering from a uhid device. Its line carries the same figures with a "kernel_" prefix.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "hid/hidraw_backend.h"
#include "hid/virtual_hid_backend.h"
#include "sim/sim_keyboard.h"
#include "sim/uhid_keyboard.h"
#include "transport/report_transport.h"

namespace {

using calvorn::sim::SimKeyboard;
using calvorn::transport::CReportTransport;
using calvorn::transport::RESULT_OK;

// One simulated keyboard and an open channel to its vendor collection.
struct Rig {
    calvorn::hid::VirtualHidBackend backend;
    std::shared_ptr<SimKeyboard> keyboard = std::make_shared<SimKeyboard>();
    CReportTransport transport{backend};

    Rig() {
        const std::uint32_t id = backend.Plug(keyboard);
        for (const std::string& path : backend.PathsOf(id)) {
            if (path.ends_with("&col04")) {
                transport.Open(path);
            }
        }
        transport.SetBlockSize(126 * 3);
    }
};

void CountExchanges(benchmark::State& state, const Rig& rig, std::uint64_t before) {
    const double exchanges = static_cast<double>(rig.keyboard->RequestCount() - before);
    state.counters["exchanges"] = benchmark::Counter(exchanges, benchmark::Counter::kIsRate);
}

void BM_SingleFrameCommand(benchmark::State& state) {
    Rig rig;
    const std::uint64_t before = rig.keyboard->RequestCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.transport.BeginSession());
    }
    CountExchanges(state, rig, before);
}
BENCHMARK(BM_SingleFrameCommand);

void BM_ReadSettingsPage(benchmark::State& state) {
    Rig rig;
    std::vector<std::uint8_t> page(26);
    const std::uint64_t before = rig.keyboard->RequestCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.transport.ReadParams(page, 0));
    }
    CountExchanges(state, rig, before);
}
BENCHMARK(BM_ReadSettingsPage);

void BM_WriteKeyTable(benchmark::State& state) {
    Rig rig;
    std::vector<std::uint8_t> table(512, 0x20);
    const std::uint64_t before = rig.keyboard->RequestCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.transport.WriteKeyTable(table, 0));
    }
    CountExchanges(state, rig, before);
}
BENCHMARK(BM_WriteKeyTable);

void BM_StreamLightFrame(benchmark::State& state) {
    Rig rig;
    std::vector<std::uint8_t> frame(126 * 3, 0x40);
    const std::uint64_t before = rig.keyboard->RequestCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.transport.StreamLightFrame(frame));
    }
    CountExchanges(state, rig, before);
}
BENCHMARK(BM_StreamLightFrame);

// A keyboard's read-all without its end-of-session pause, repeated `rounds` times after
// `warm_up` rounds: the mix of traced single frames and chunked reads that attaching a
// keyboard costs. Prints one RESULT line whose names start with `prefix`.
void MeasureReadAll(CReportTransport& transport, const SimKeyboard& keyboard, int warm_up,
                    int rounds, const char* prefix) {
    std::array<std::uint8_t, calvorn::transport::kDeviceInfoSize> info{};
    std::vector<std::uint8_t> keys(512), leds(512), page(26);
    const auto read_all = [&] {
        return transport.BeginSession() == RESULT_OK &&
               transport.ReadDeviceInfo(info) == RESULT_OK &&
               transport.ReadKeyTable(keys) == RESULT_OK &&
               transport.ReadKeyBytes(leds) == RESULT_OK &&
               transport.ReadParams(page, 0) == RESULT_OK;
    };
    for (int i = 0; i < warm_up; ++i) {
        read_all();
    }
    const std::uint64_t before = keyboard.RequestCount();
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        ok = read_all() && ok;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const double exchanges = static_cast<double>(keyboard.RequestCount() - before);
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double us_per_exchange = seconds * 1e6 / exchanges;
    if (!ok) {
        std::printf("warning: some %sexchanges failed\n", prefix);
    }
    std::printf(
        "RESULT %sexchanges_per_s=%.0f %shost_us_per_exchange=%.2f %susb_limit_ratio=%.1f\n",
        prefix, exchanges / seconds, prefix, us_per_exchange, prefix, 1000.0 / us_per_exchange);
    std::fflush(stdout);
}

// The same read-all through /dev/hidrawN and a uhid keyboard; nothing without /dev/uhid.
void MeasureKernelPath() {
    if (::access("/dev/uhid", R_OK | W_OK) != 0) {
        std::printf("no writable /dev/uhid: the kernel path is measured by scripts/kernel-test\n");
        return;
    }
    auto keyboard = std::make_shared<SimKeyboard>();
    calvorn::sim::UhidKeyboard uhid(keyboard);
    std::string error;
    const std::optional<std::string> node =
        uhid.Plug(&error) ? uhid.WaitForNode(5000) : std::nullopt;
    if (!node) {
        std::printf("warning: no uhid keyboard: %s\n", error.c_str());
        return;
    }
    calvorn::hid::HidrawBackend backend;
    CReportTransport transport(backend);
    const std::string prefix = "/dev/" + *node + "#vid_3299&pid_4e93&mi_01&col04";
    std::string path;
    for (const std::string& listed :
         backend.EnumeratePaths().value_or(std::vector<std::string>{})) {
        if (listed.starts_with(prefix)) {
            path = listed;
        }
    }
    if (!transport.Open(path)) {
        std::printf("warning: cannot open /dev/%s\n", node->c_str());
        return;
    }
    transport.SetBlockSize(126 * 3);
    MeasureReadAll(transport, *keyboard, 5, 100, "kernel_");
}

void PrintResult() {
    Rig rig;
    MeasureReadAll(rig.transport, *rig.keyboard, 200, 5000, "");
    MeasureKernelPath();
}

}  // namespace

int main(int argc, char** argv) {
    return calvorn::bench::RunBenchmarks(argc, argv, PrintResult);
}

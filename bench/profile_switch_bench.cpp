// What a profile switch costs: the main window with the real keyboard page on a simulated
// keyboard, two profiles (the shipped default, and one with another effect, key A remapped and
// one macro key) and a macro library of one macro. Each round chooses the other profile in the
// profile list and lets the 400 ms timer fire; the switch itself (store the selection, load the
// profile, show it on the page, write settings page, macros and key table) is timed with the
// wall clock, and the keyboard's request frames are counted.
//   RESULT profile_switch_frames=N profile_switch_ms=X profile_switch_worst_ms=Y
// (N request frames per switch, X the median and Y the slowest of the rounds.)

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "dui/combo.h"
#include "dui/ui_context.h"
#include "hid/virtual_hid_backend.h"
#include "platform/clock.h"
#include "platform/ui_loop.h"
#include "shell/main_wnd.h"
#include "sim/simulated_keyboards.h"
#include "storage/json_file.h"
#include "ui/controls/custom_controls.h"
#include "ui/device_option_ui.h"

namespace {

namespace fs = std::filesystem;
using namespace calvorn;

constexpr int kRounds = 40;

// Answers every message request with 0 and shows nothing, so no dialog can wait for a user while
// the loop runs.
class SilentPrompt final : public shell::IMessagePrompt {
public:
    int ShowMessage(const shell::MessageRequest&) override { return 0; }
};

// Seeds the user folder the program reads: two profiles copied from the shipped default, a list
// selecting the first, and a macro library of one macro. Profile 1 differs in its light selection
// and two key assignments, so each switch has settings to write.
void SeedProfiles(const fs::path& user) {
    fs::create_directories(user);
    const Json::Value shipped =
        storage::ReadJsonFile(fs::path(CALVORN_SOURCE_DIR) / "DefaultData" / "keyboard.Json");
    Json::Value list(Json::objectValue);
    for (int i = 0; i < 2; ++i) {
        // Appending the index gives two ids that differ only in their last digit; each names its
        // profile file.
        const std::string id = "2024_01_01_00_00_00_00" + std::to_string(i);
        Json::Value profile = shipped;
        profile["profilename"] = "p" + std::to_string(i);
        profile["profileUUID"] = id;
        if (i == 1) {
            profile["Device"][0]["LightInfo"]["SelectItem"] = 2;
            profile["Device"][0]["KeyList"][64]["Assignment"] = 0x200005;
            profile["Device"][0]["KeyList"][65]["Assignment"] = 0x700000;
        }
        // The list repeats each profile's name and id, and the id names the file written on the
        // next line.
        list["profilelist"][i]["profilename"] = profile["profilename"];
        list["profilelist"][i]["profileUUID"] = id;
        storage::WriteJsonFile(user / (id + ".Json"), profile);
    }
    list["profileselect"] = 0;
    storage::WriteJsonFile(user / "ProfileList.ini", list);
    Json::Value index(Json::objectValue);
    index["MacroInfo"][0]["MacroName"] = "burst";
    index["MacroInfo"][0]["Guid"] = "2024_01_01_00_00_01_000";
    Json::Value macro(Json::objectValue);
    // Sixteen events in eight down/up pairs: e = 0 and 1 press and release button 4, and so on up
    // to button 11 for e = 14 and 15.
    for (int e = 0; e < 16; ++e) {
        macro["Events"][e]["Action"] = e % 2 == 0 ? "down" : "up";
        macro["Events"][e]["Button"] = 4 + e / 2;
        macro["Events"][e]["Delay"] = "20";
        macro["Events"][e]["Type"] = 1;
    }
    storage::WriteJsonFile(user / "2024_01_01_00_00_01_000.mac", macro);
    storage::WriteJsonFile(user / "macro.config", index);
}

// Holds the figures of the last MeasureSwitches run, since PrintResults takes no arguments to
// receive them.
struct Figures {
    std::uint64_t frames = 0;
    double median_ms = 0;
    double worst_ms = 0;
};
Figures figures;

void MeasureSwitches() {
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable array; on failure
    // nothing is measured and figures keep their zeros.
    char folder_template[] = "/tmp/calvorn-profile-bench-XXXXXX";
    const char* folder = ::mkdtemp(folder_template);
    if (folder == nullptr) {
        return;
    }
    ::setenv("CALVORN_DATA_HOME", folder, 1);
    ::setenv("CALVORN_PROGRAM_DIR", CALVORN_SOURCE_DIR, 1);
    ::setenv("XDG_RUNTIME_DIR", folder, 1);
    // The environment is set before anything reads it, so the window finds the seeded profiles
    // under the temporary folder.
    SeedProfiles(fs::path(folder) / "Calvorn" / "keyboard");
    {
        platform::FakeClock clock;
        platform::UiLoop loop{clock};
        dui::UiContext context{loop, fs::path(CALVORN_SOURCE_DIR) / "skin"};
        context.Resources().LoadIndex("res.xml");
        ui::RegisterCustomControls(context.Factory());
        ui::RegisterDeviceEntryControls(context.Factory());
        hid::VirtualHidBackend backend;
        sim::SimulatedKeyboards keyboards{backend};
        shell::RegisteredMessages messages;
        SilentPrompt prompt;
        shell::MainWndOptions options;
        // Without the scanner thread, the explicit Cycle call below finds the plugged keyboard on
        // this thread.
        options.scanner_thread = false;
        auto window =
            std::make_unique<shell::CMainWnd>(context, messages, backend, prompt, options);
        window->Create();
        window->Manager().SetWindowSize({1000, 640});
        window->Manager().UpdateLayout();
        keyboards.Plug(sim::SimKeyboardConfig{});
        window->Scanner()->Cycle();
        loop.RunUntilIdle();
        // Advancing the fake clock 500 ms lets delayed start-up work run before the first round is
        // timed.
        loop.AdvanceBy(platform::Millis(500));
        loop.RunUntilIdle();
        auto* combo =
            dynamic_cast<dui::Combo*>(window->Manager().FindControl("device_profile_combo"));
        if (combo == nullptr || window->CurrentPage() == nullptr) {
            std::fprintf(stderr, "no keyboard page\n");
            return;
        }
        std::vector<double> times;
        std::uint64_t frames = 0;
        for (int round = 0; round < kRounds; ++round) {
            // Round 0 selects profile 1, which is not the seeded selection of 0, and each later
            // round picks the other profile.
            combo->SelectItem((round + 1) % 2);
            loop.RunUntilIdle();
            // 399 ms pass untimed, so the 400 ms timer fires inside the timed 1 ms step. The
            // request count is read only after that, so frames sent while handling the selection
            // are not counted.
            loop.AdvanceBy(platform::Millis(399));
            const std::uint64_t before = keyboards.Keyboard(0).RequestCount();
            const auto start = std::chrono::steady_clock::now();
            loop.AdvanceBy(platform::Millis(1));
            loop.RunUntilIdle();
            const auto end = std::chrono::steady_clock::now();
            frames += keyboards.Keyboard(0).RequestCount() - before;
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        std::sort(times.begin(), times.end());
        // Integer division: the mean number of frames per switch, rounded down.
        figures.frames = frames / kRounds;
        // With 40 sorted times this is index 20, the upper of the two middle values.
        figures.median_ms = times[times.size() / 2];
        figures.worst_ms = times.back();
        // The window goes first, while the loop, backend and keyboards it was built on still
        // exist.
        window.reset();
    }
    std::error_code error;
    // The folder is removed only after the block, once nothing built on it remains.
    fs::remove_all(folder, error);
}

void BM_ProfileSwitch(benchmark::State& state) {
    for (auto _ : state) {
        MeasureSwitches();
    }
    state.counters["frames_per_switch"] = static_cast<double>(figures.frames);
    state.counters["median_ms"] = figures.median_ms;
}
// A single iteration runs all 40 rounds once; the counters report the figures from that run.
BENCHMARK(BM_ProfileSwitch)->Iterations(1)->Unit(benchmark::kMillisecond);

void PrintResults() {
    std::printf(
        "RESULT profile_switch_frames=%llu profile_switch_ms=%.2f "
        "profile_switch_worst_ms=%.2f\n",
        static_cast<unsigned long long>(figures.frames), figures.median_ms, figures.worst_ms);
}

}  // namespace

int main(int argc, char** argv) {
    return calvorn::bench::RunBenchmarks(argc, argv, PrintResults);
}

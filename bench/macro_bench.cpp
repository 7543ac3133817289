// The macro library at its limits: 50 macros of 3,000 actions each (the recording bound), and
// one 3,000-row macro loaded into the action list of the macro panel.
//
//   RESULT read_and_size_library_ms=X   reading the 50 files and applying the capacity rule,
//                                       as every macro send does (such a library is refused:
//                                       it needs about 600 KB, a keyboard holds at most 32 KB)
//   RESULT encode_ns_per_event=X        turning stored events into the device's 4-byte records
//   RESULT encode_full_image_ms=X       an image near the largest the format can describe (16,372
//                                       events) encoded from memory
//   RESULT first_rows_ms=X              selecting the 3,000-row macro until its first rows are
//                                       in the list and laid out (target: below 100)
//   RESULT longest_fill_step_ms=X       the longest single step of the timer that adds the
//                                       remaining rows, with the layout after it (the longest
//                                       the window cannot react while the list fills)
//   RESULT fill_total_ms=X              until all 3,000 rows are in the list
//   RESULT save_3000_rows_ms=X          one save of the 3,000 rows (every edit saves)
// Each figure is the median of five runs.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "device/event_image.h"
#include "dui/builder.h"
#include "dui/list.h"
#include "dui/paint_manager.h"
#include "dui/ui_context.h"
#include "macro/macro_event.h"
#include "macro/macro_store.h"
#include "platform/clock.h"
#include "platform/ui_loop.h"
#include "ui/controls/custom_controls.h"
#include "ui/macros/macro_control_ui.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using calvorn::macro::MakeEvent;

constexpr int kMacros = 50;
constexpr int kActions = 3000;
constexpr int kRuns = 5;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Json::Value Actions(int count) {
    Json::Value events(Json::arrayValue);
    for (int i = 0; i < count; ++i) {
        events.append(
            MakeEvent(i % 3 == 0 ? calvorn::macro::kTypeMouseButton : calvorn::macro::kTypeKey,
                      4 + i % 26, i % 2 == 0, 10 + i % 200));
    }
    return events;
}

struct Folder {
    Folder() {
        path = fs::temp_directory_path() / ("calvorn-macro-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code error;
        fs::remove_all(path, error);
    }
    fs::path path;
};

void LibraryFigures() {
    Folder folder;
    const calvorn::macro::MacroStore store(folder.path);
    const Json::Value events = Actions(kActions);
    for (int i = 0; i < kMacros; ++i) {
        const std::string guid = "bench_" + std::to_string(i);
        store.SetEntry(static_cast<std::size_t>(i), {"macro_" + std::to_string(i + 1), guid});
        store.WriteMacro("m", guid, events);
    }
    std::vector<double> read;
    std::vector<double> per_event;
    for (int run = 0; run < kRuns; ++run) {
        const Clock::time_point start = Clock::now();
        const calvorn::device::MacroImage image =
            calvorn::device::BuildMacroImage(folder.path, 255);
        read.push_back(Ms(start, Clock::now()));
        if (image.result <= 0) {
            std::fprintf(stderr, "macro_bench: the library was not refused\n");
        }

        const Clock::time_point encode = Clock::now();
        unsigned sum = 0;
        for (int i = 0; i < kMacros; ++i) {
            for (const Json::Value& event : events) {
                sum += calvorn::device::DeviceEventOf(event)[2];
            }
        }
        per_event.push_back(Ms(encode, Clock::now()) * 1e6 / (kMacros * kActions));
        if (sum == 0) {
            std::fprintf(stderr, "macro_bench: nothing encoded\n");
        }
    }
    std::printf("RESULT read_and_size_library_ms=%.1f\n", Median(read));
    std::printf("RESULT encode_ns_per_event=%.1f\n", Median(per_event));
}

// Measured first, before the library's large documents have been freed: the allocator's
// clean-up after them would be counted here otherwise.
void ImageFigures() {
    const std::vector<Json::Value> lists(4, Actions(4093));  // 16 + 24 + 4 × 16,372 bytes
    std::vector<double> full;
    for (int run = 0; run < kRuns; ++run) {
        const Clock::time_point whole = Clock::now();
        const std::vector<std::uint8_t> bytes = calvorn::device::BuildEventImage(lists);
        full.push_back(Ms(whole, Clock::now()));
        if (bytes.empty()) {
            std::fprintf(stderr, "macro_bench: no image\n");
        }
    }
    std::printf("RESULT encode_full_image_ms=%.2f\n", Median(full));
}

void PanelFigures() {
    Folder folder;
    calvorn::platform::FakeClock clock;
    calvorn::platform::UiLoop loop{clock};
    calvorn::dui::UiContext context{loop, fs::path(CALVORN_SOURCE_DIR) / "skin"};
    context.Resources().LoadIndex("res.xml");
    calvorn::ui::RegisterCustomControls(context.Factory());
    calvorn::dui::PaintManager manager{context};
    std::unique_ptr<calvorn::dui::Control> root =
        calvorn::dui::Builder(manager).Build(calvorn::ui::kMacroControlLayout);
    auto* panel = dynamic_cast<calvorn::ui::CMacroControlUI*>(root.get());
    if (panel == nullptr) {
        std::fprintf(stderr, "macro_bench: no macro panel\n");
        return;
    }
    manager.SetRoot(std::move(root));
    manager.SetWindowSize({567, 236});
    manager.UpdateLayout();
    panel->SetMacroFolder(folder.path);
    panel->Store().SetEntry(0, {"empty", "bench_empty"});
    panel->Store().SetEntry(1, {"long", "bench_long"});
    panel->Store().WriteMacro("long", "bench_long", Actions(kActions));
    panel->LoadMacroList();
    auto* list = dynamic_cast<calvorn::dui::List*>(manager.FindControl("macro_action_list"));

    std::vector<double> first;
    std::vector<double> step;
    std::vector<double> total;
    std::vector<double> save;
    for (int run = 0; run < kRuns; ++run) {
        panel->SelectMacroAt(0);
        manager.UpdateLayout();
        const Clock::time_point start = Clock::now();
        panel->SelectMacroAt(1);
        manager.UpdateLayout();
        first.push_back(Ms(start, Clock::now()));
        double longest = 0;
        while (panel->IsFilling()) {
            const Clock::time_point tick = Clock::now();
            loop.AdvanceBy(calvorn::platform::Millis(1));
            manager.UpdateLayout();
            longest = std::max(longest, Ms(tick, Clock::now()));
        }
        total.push_back(Ms(start, Clock::now()));
        step.push_back(longest);
        if (list == nullptr || list->GetCount() != kActions) {
            std::fprintf(stderr, "macro_bench: the list did not fill\n");
        }
        const Clock::time_point saving = Clock::now();
        panel->SaveMacro();
        save.push_back(Ms(saving, Clock::now()));
    }
    std::printf("RESULT first_rows_ms=%.2f\n", Median(first));
    std::printf("RESULT longest_fill_step_ms=%.2f\n", Median(step));
    std::printf("RESULT fill_total_ms=%.1f\n", Median(total));
    std::printf("RESULT save_3000_rows_ms=%.1f\n", Median(save));
}

void PrintResults() {
    ImageFigures();
    LibraryFigures();
    PanelFigures();
}

}  // namespace

int main(int argc, char** argv) {
    return calvorn::bench::RunBenchmarks(argc, argv, &PrintResults);
}

// calvorn_uhid_keyboard: plugs one simulated keyboard into the kernel through /dev/uhid and
// keeps it plugged until SIGINT or SIGTERM (or --seconds run out), so that the program, or
// anything else, can meet it as /dev/hidrawN. Prints "node hidrawN" once the node exists.
//
//   calvorn_uhid_keyboard [--seconds N] [--version V] [--frames FILE]
//
// --version sets the firmware version the keyboard reports (decimal); --frames writes every
// request frame the keyboard took, one per line in hex, when it ends.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "sim/sim_keyboard.h"
#include "sim/uhid_keyboard.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: calvorn_uhid_keyboard [--seconds N] [--version V] [--frames FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long seconds = -1;
    calvorn::sim::SimKeyboardConfig config = calvorn::sim::DefaultSimKeyboardConfig(0x4E93);
    std::string frames_file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            return Usage();
        }
        if (arg == "--seconds") {
            seconds = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--version") {
            config.version = static_cast<std::uint16_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--frames") {
            frames_file = argv[++i];
            config.record_frames = true;
        } else {
            return Usage();
        }
    }

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    auto keyboard = std::make_shared<calvorn::sim::SimKeyboard>(config);
    calvorn::sim::UhidKeyboard uhid(keyboard);
    std::string error;
    if (!uhid.Plug(&error)) {
        std::fprintf(stderr, "calvorn_uhid_keyboard: %s\n", error.c_str());
        return 1;
    }
    const auto node = uhid.WaitForNode(5000);
    if (!node) {
        std::fprintf(stderr, "calvorn_uhid_keyboard: the kernel made no hidraw node\n");
        return 1;
    }
    std::printf("node %s\n", node->c_str());
    std::fflush(stdout);

    for (long tenths = 0; !g_stop && (seconds < 0 || tenths < seconds * 10); ++tenths) {
        ::usleep(100000);
    }
    uhid.Unplug();

    if (!frames_file.empty()) {
        std::ofstream out(frames_file);
        for (const calvorn::transport::Frame& frame : keyboard->RequestLog()) {
            for (std::uint8_t byte : frame) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", byte);
                out << hex;
            }
            out << '\n';
        }
        if (!out) {
            std::fprintf(stderr, "calvorn_uhid_keyboard: cannot write %s\n", frames_file.c_str());
            return 1;
        }
    }
    return 0;
}

#pragma once

// Tests against the running kernel: a simulated keyboard behind /dev/uhid, met through the
// real /dev/hidrawN node. Outside a machine that has /dev/uhid (these run inside the guest
// that scripts/kernel-test boots) every test skips.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hid/hidraw_backend.h"
#include "sim/sim_keyboard.h"
#include "sim/uhid_keyboard.h"

namespace calvorn::kernel_testing {

inline bool HaveUhid() {
    return ::access("/dev/uhid", R_OK | W_OK) == 0;
}

#define CALVORN_SKIP_WITHOUT_UHID()                                                           \
    do {                                                                                      \
        if (!::calvorn::kernel_testing::HaveUhid()) {                                         \
            GTEST_SKIP() << "no writable /dev/uhid here; run these with scripts/kernel-test"; \
        }                                                                                     \
    } while (false)

// One uhid keyboard plugged for the test, and the hidraw backend that finds it.
class UhidFixture : public ::testing::Test {
protected:
    UhidFixture() { config.record_frames = true; }

    void SetUp() override {
        CALVORN_SKIP_WITHOUT_UHID();
        keyboard = std::make_shared<sim::SimKeyboard>(config);
        uhid = std::make_unique<sim::UhidKeyboard>(keyboard, descriptor);
        std::string error;
        ASSERT_TRUE(uhid->Plug(&error)) << error;
        node = WaitForNode();
        ASSERT_FALSE(node.empty()) << "the kernel made no hidraw node for the uhid keyboard";
    }

    std::string WaitForNode() { return uhid->WaitForNode(5000).value_or(""); }

    // The path the backend lists for collection `number` ("&colNN") of the keyboard's node;
    // empty when it lists none.
    std::string CollectionPath(int number) {
        char head[64];
        std::snprintf(head, sizeof head, "#vid_3299&pid_4e93&mi_01&col%02x", number);
        const std::string prefix = "/dev/" + node + head;
        for (const std::string& path :
             backend.EnumeratePaths().value_or(std::vector<std::string>{})) {
            if (path.starts_with(prefix)) {
                return path;
            }
        }
        return {};
    }

    sim::SimKeyboardConfig config;
    std::vector<std::uint8_t> descriptor = sim::UhidKeyboard::InterfaceDescriptor();
    std::shared_ptr<sim::SimKeyboard> keyboard;
    std::unique_ptr<sim::UhidKeyboard> uhid;
    std::string node;  // "hidrawN"
    hid::HidrawBackend backend;
};

}  // namespace calvorn::kernel_testing

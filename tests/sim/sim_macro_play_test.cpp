// The simulated keyboard plays the macros of its macro memory as firmware would: a pressed key
// whose code runs macro n types list n of the image, once for 0x70 and the repeat count for
// 0x71; a malformed image or a missing list types nothing.

#include <gtest/gtest.h>

#include <vector>

#include "sim/sim_keyboard.h"

namespace calvorn::sim {
namespace {

// Two lists: list 0 one event, list 1 two events.
const std::vector<std::uint8_t> kImage = {
    0xAA, 0x55, 0x28, 0x00, 0x02, 0x00, 0,    0,    0,    0,    0,    0,    0, 0, 0, 0,  // header
    0x14, 0x00, 0x1C, 0x00,                                                  // offsets 20, 28
    0x01, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x81, 0x04,                          // list 0
    0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x8A, 0x04, 0x00, 0x00, 0x0A, 0x04,  // list 1
};

TEST(SimMacroPlayTest, ListsOfTheImageAreReadAsFirmwareReadsThem) {
    EXPECT_EQ(MacroListOfImage(kImage, 0), (std::vector<SimTypedEvent>{{0, 300, 1, true, 4}}));
    EXPECT_EQ(MacroListOfImage(kImage, 1),
              (std::vector<SimTypedEvent>{{1, 5, 10, true, 4}, {1, 0, 10, false, 4}}));
    EXPECT_TRUE(MacroListOfImage(kImage, 2).empty());
    std::vector<std::uint8_t> no_marker = kImage;
    no_marker[0] = 0;
    EXPECT_TRUE(MacroListOfImage(no_marker, 0).empty());
    // A count beyond the image's size stops at its end.
    std::vector<std::uint8_t> short_image(kImage.begin(), kImage.begin() + 32);
    short_image[2] = 32;
    EXPECT_EQ(MacroListOfImage(short_image, 1).size(), 0u);
    EXPECT_TRUE(MacroListOfImage({}, 0).empty());
}

TEST(SimMacroPlayTest, AKeyRunningAMacroTypesItsList) {
    SimKeyboard keyboard;
    keyboard.EditMemory([](SimMemory& memory) {
        std::copy(kImage.begin(), kImage.end(), memory.macro.begin());
        const std::uint8_t codes[][3] = {{0x70, 1, 0}, {0x71, 0, 3}, {0x20, 0, 4}};
        for (std::size_t key = 0; key < 3; ++key) {
            std::copy(codes[key], codes[key] + 3, memory.key_table.begin() + 3 * key);
        }
    });
    keyboard.PressKey(0);
    EXPECT_EQ(keyboard.Memory().typed.size(), 2u);
    keyboard.PressKey(1);
    EXPECT_EQ(keyboard.Memory().typed.size(), 5u);
    keyboard.PressKey(2);  // an ordinary key types nothing from the macros
    const std::vector<SimTypedEvent> typed = keyboard.Memory().typed;
    ASSERT_EQ(typed.size(), 5u);
    EXPECT_EQ(typed[1], (SimTypedEvent{1, 0, 10, false, 4}));
    EXPECT_EQ(typed[4], (SimTypedEvent{0, 300, 1, true, 4}));
}

}  // namespace
}  // namespace calvorn::sim

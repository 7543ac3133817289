// The package announces the supported keyboards twice outside the program: as AppStream
// modalias entries (software centres offer Calvorn when such a keyboard is plugged in) and in
// the udev rule (the user at the seat may open them). Both must follow the device table.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "discovery/supported_devices.h"

namespace calvorn::discovery {
namespace {

std::string ReadPackagingFile(const std::string& name) {
    std::ifstream file(std::string(CALVORN_SOURCE_DIR) + "/packaging/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        found.insert((*it)[1].str());
    }
    return found;
}

std::string Hex4(std::uint16_t value, const char* format) {
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

TEST(PackagedDeviceListTest, AppStreamNamesExactlyTheSupportedProducts) {
    const std::string metainfo = ReadPackagingFile("org.calvorn.Calvorn.metainfo.xml");
    ASSERT_FALSE(metainfo.empty());
    std::set<std::string> expected;
    for (const SupportedDeviceRecord& row : kSupportedDevices) {
        // The kernel's USB modalias spells the IDs in upper-case hexadecimal.
        expected.insert("usb:v" + Hex4(row.vendor_id, "%04X") + "p" + Hex4(row.product_id, "%04X") +
                        "d*");
    }
    EXPECT_EQ(Matches(metainfo, std::regex("<modalias>([^<]*)</modalias>")), expected);
}

TEST(PackagedDeviceListTest, UdevRuleOpensEveryVendorForTheSeatUser) {
    const std::string rules = ReadPackagingFile("60-calvorn.rules");
    ASSERT_FALSE(rules.empty());
    std::set<std::string> expected;
    for (const SupportedDeviceRecord& row : kSupportedDevices) {
        // sysfs spells idVendor in lower-case hexadecimal, and udev compares it as text.
        expected.insert(Hex4(row.vendor_id, "%04x"));
    }
    const std::regex rule(
        R"re(\nSUBSYSTEM=="hidraw", ATTRS\{idVendor\}=="([0-9a-f]{4})", TAG\+="uaccess")re");
    EXPECT_EQ(Matches(rules, rule), expected);
}

}  // namespace
}  // namespace calvorn::discovery

#pragma once

// Local time written as the stamps that name profiles, macros and kept copies of files.

#include <chrono>
#include <string>

namespace calvorn::platform {

// The local time `when` as "%d_%02d_%02d_%02d_%02d_%02d_%03d": year (unpadded), month, day,
// hour, minute, second, millisecond.
std::string LocalTimeStamp(std::chrono::system_clock::time_point when);

}  // namespace calvorn::platform

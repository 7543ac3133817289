/*
 * Formats a time point as a local-time stamp: the milliseconds since the epoch are split into
 * whole seconds for localtime_r and a millisecond remainder.
 */
#include "platform/local_time.h"

#include <cstdio>
#include <ctime>

namespace calvorn::platform {

std::string LocalTimeStamp(std::chrono::system_clock::time_point when) {
    using std::chrono::milliseconds;
    const auto since_epoch = std::chrono::duration_cast<milliseconds>(when.time_since_epoch());
    auto seconds = static_cast<std::time_t>(since_epoch.count() / 1000);
    auto millis = static_cast<int>(since_epoch.count() % 1000);
    // Division truncates toward zero, so a time before the epoch leaves a negative remainder;
    // -1500 ms gives -1 s and -500 ms, corrected here to -2 s and 500 ms.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0.
    std::snprintf(text, sizeof text, "%d_%02d_%02d_%02d_%02d_%02d_%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  millis);
    return text;
}

}  // namespace calvorn::platform

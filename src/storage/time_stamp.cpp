/*
 * Formats time stamps through platform::LocalTimeStamp. The no-argument form issues millisecond
 * times that increase strictly across all its calls in the process, even when calls fall in the
 * same millisecond or the clock steps back.
 */
#include "storage/time_stamp.h"

#include <atomic>
#include <cstdint>

#include "platform/local_time.h"

namespace calvorn::storage {

using std::chrono::milliseconds;
using std::chrono::system_clock;

std::string MakeTimeStamp(system_clock::time_point when) {
    return platform::LocalTimeStamp(when);
}

std::string MakeTimeStamp() {
    static std::atomic<std::int64_t> last_issued{0};
    const std::int64_t now =
        std::chrono::duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    std::int64_t previous = last_issued.load();
    std::int64_t issued = 0;
    do {
        // Example: two calls in millisecond 1000 issue 1000 and 1001. A failed exchange reloads
        // `previous`, so a racing thread's time is taken into account.
        issued = now > previous ? now : previous + 1;
    } while (!last_issued.compare_exchange_weak(previous, issued));
    return MakeTimeStamp(system_clock::time_point(milliseconds(issued)));
}

}  // namespace calvorn::storage

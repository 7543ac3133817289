/*
 * A token bucket that starts full and refills lazily from the caller's clock on each query, never
 * beyond burst.
 */
#include "platform/rate_limit.h"

#include <algorithm>
#include <cmath>

namespace calvorn::platform {

RateLimit::RateLimit(double per_second, double burst, Millis now)
    : per_ms_(per_second / 1000.0), burst_(burst), tokens_(burst), last_(now) {}

void RateLimit::Refill(Millis now) {
    // Time that stands still or goes back leaves tokens and last_ unchanged.
    if (now > last_) {
        // At 20 per second per_ms_ is 0.02, so 100 ms adds 2 tokens.
        tokens_ = std::min(burst_, tokens_ + static_cast<double>((now - last_).count()) * per_ms_);
        last_ = now;
    }
}

bool RateLimit::TryTake(Millis now) {
    Refill(now);
    if (tokens_ < 1.0) {
        return false;
    }
    tokens_ -= 1.0;
    return true;
}

Millis RateLimit::UntilNext(Millis now) {
    Refill(now);
    if (tokens_ >= 1.0) {
        return Millis(0);
    }
    // With 0.5 tokens at 0.02 per ms: ceil(0.5 / 0.02) = 25 ms.
    return Millis(static_cast<Millis::rep>(std::ceil((1.0 - tokens_) / per_ms_)));
}

}  // namespace calvorn::platform

#pragma once

// `RateLimit`: a token bucket. It admits `burst` events at once and then `per_second` events a
// second on average. Time comes from the caller, so tests step it by hand.

#include "platform/clock.h"

namespace calvorn::platform {

class RateLimit {
public:
    RateLimit(double per_second, double burst, Millis now);

    // Takes one token when one is there. True when the event is admitted.
    bool TryTake(Millis now);
    // How long until the next token is there (0 when one is there now).
    Millis UntilNext(Millis now);

private:
    void Refill(Millis now);

    double per_ms_;
    double burst_;
    double tokens_;
    Millis last_;
};

}  // namespace calvorn::platform

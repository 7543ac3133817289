#include "platform/rate_limit.h"

#include <gtest/gtest.h>

namespace calvorn::platform {
namespace {

TEST(RateLimitTest, ABurstAtOnceThenTheRate) {
    Millis now{5000};
    RateLimit limit(20, 40, now);
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(limit.TryTake(now)) << i;
    }
    EXPECT_FALSE(limit.TryTake(now));
    EXPECT_EQ(limit.UntilNext(now), Millis(50));
    now += Millis(49);
    EXPECT_FALSE(limit.TryTake(now));
    now += Millis(1);
    EXPECT_TRUE(limit.TryTake(now));
    EXPECT_FALSE(limit.TryTake(now));

    // A long pause refills no more than the burst.
    now += Millis(3'600'000);
    int admitted = 0;
    while (limit.TryTake(now)) {
        ++admitted;
    }
    EXPECT_EQ(admitted, 40);
    // A clock that does not move on admits nothing more.
    EXPECT_FALSE(limit.TryTake(now - Millis(10)));
}

}  // namespace
}  // namespace calvorn::platform

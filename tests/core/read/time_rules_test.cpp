// The conversions from computed values to counts and reader times: where
// the value comes from a file it may be anything, so every double maps to
// a defined result.
#include "read/time_rules.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

TEST(TimeRules, CountsTruncateTowardZeroWithinTheirRange) {
    const struct {
        double x;
        uint32_t count;
    } cases[] = {
        {0.0, 0},
        {0.999999, 0},
        {1.0, 1},
        {249.9999999, 249},
        {250.0, 250},
        {-0.5, 0},
        {-3.0, 0},
        {nan_value, 0},
        {4294967295.0, UINT32_MAX},
        {4294967295.9, UINT32_MAX},
        {4294967296.0, UINT32_MAX},
        {1e300, UINT32_MAX},
        {infinity, UINT32_MAX},
        {-infinity, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(count_truncated(c.x), c.count) << c.x;
}

TEST(TimeRules, StartTimesTruncateOrRoundHalfAwayFromZero) {
    const struct {
        double x;
        QWORD truncated, rounded;
    } cases[] = {
        {333333.333, 333333, 333333},
        {666666.666, 666666, 666667},
        {312.5, 312, 313},
        {226.757, 226, 227},
        {0.5, 0, 1},
        {0.49999999999999994, 0, 0},
        {-0.5, 0, 0}, // before the start: the start
        {-2.5, 0, 0},
        {nan_value, 0, 0},
        {18446744073709549568.0, 18446744073709549568u, 18446744073709549568u},
        {18446744073709551616.0, UINT64_MAX, UINT64_MAX},
        {infinity, UINT64_MAX, UINT64_MAX},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(units_truncated(c.x), c.truncated) << c.x;
        EXPECT_EQ(units_rounded(c.x), c.rounded) << c.x;
    }
}

} // namespace

/*
 * Pins the edge behaviour of two float-to-integer conversions, since a plain cast of NaN or of an
 * out-of-range float is undefined. Both turn NaN into zero. One drops the fraction and clamps to
 * the target's limits, the other goes to the nearest integer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/numeric.h"

namespace tindrel {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

TEST(SaturateCast, NaNNegativesAndOverflowNeverReachTheCast) {
    EXPECT_EQ(saturate_cast<std::uint32_t>(NaN), 0u);
    EXPECT_EQ(saturate_cast<std::uint32_t>(-0.5f), 0u);
    EXPECT_EQ(saturate_cast<std::uint32_t>(-INF), 0u);
    EXPECT_EQ(saturate_cast<std::uint32_t>(4294967295.0f), std::numeric_limits<std::uint32_t>::max())
        << "the float rounds up to 2^32, which no longer fits";
    EXPECT_EQ(saturate_cast<std::uint32_t>(INF), std::numeric_limits<std::uint32_t>::max());
    // 2^24 is the end of the range in which a float holds every integer, so it must come through
    // exactly, untouched by the clamping.
    EXPECT_EQ(saturate_cast<std::uint32_t>(16777216.0f), 16777216u);
    EXPECT_EQ(saturate_cast<std::uint32_t>(2.99f), 2u) << "truncates like the cast it replaces";

    EXPECT_EQ(saturate_cast<std::int64_t>(NaN), 0);
    EXPECT_EQ(saturate_cast<std::int64_t>(-3.7f), -3) << "a signed target keeps negatives";
    EXPECT_EQ(saturate_cast<std::int64_t>(-INF), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(saturate_cast<std::int64_t>(1e30f), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturate_cast<std::uint8_t>(300.0f), 255);
    EXPECT_EQ(saturate_cast<std::uint64_t>(1e30f), std::numeric_limits<std::uint64_t>::max());
}

TEST(RoundSaturate, HalfAwayFromZero) {
    EXPECT_EQ(round_saturate<std::int32_t>(2.5f), 3);
    // Adding 0.5 and truncating would give -2 here, so the sign has to steer the rounding.
    EXPECT_EQ(round_saturate<std::int32_t>(-2.5f), -3);
    EXPECT_EQ(round_saturate<std::uint32_t>(-0.4f), 0u);
    EXPECT_EQ(round_saturate<std::uint32_t>(NaN), 0u);
}

} // namespace
} // namespace tindrel

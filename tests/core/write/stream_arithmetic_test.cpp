#include "write/sample_times.h"
#include "write/video_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(VideoFrameSize, WholeBytesPerPixel) {
    EXPECT_EQ(video_frame_size(720, 480, 24), 1036800u);
    EXPECT_EQ(video_frame_size(640, 480, 12), 614400u); // 12 bits take two bytes
    EXPECT_EQ(video_frame_size(640, 480, 32), 1228800u);
    EXPECT_EQ(video_frame_size(640, 480, 8), 307200u);
    EXPECT_EQ(video_frame_size(640, 480, 0), 0u);
}

TEST(VideoFrameSize, WrapsModulo32Bits) {
    // 65536 x 65536 x 3 is 3 x 2^32: nothing is left in 32 bits.
    EXPECT_EQ(video_frame_size(65536, 65536, 24), 0u);
    EXPECT_EQ(video_frame_size(65536, 65537, 8), 65536u);
}

TEST(VideoFrameDuration, TruncatesTowardZero) {
    // 24 and 15 fps tell truncation from rounding (416,666.67 and
    // 666,666.67); at 50/3 fps the quotient in doubles is exactly 600,000.
    struct {
        double rate;
        int64_t duration;
    } cases[] = {{30.0, 333333},  {29.97, 333667}, {25.0, 400000},
                 {24.0, 416666},  {15.0, 666666},  {50.0 / 3, 600000},
                 {1.0, 10000000}, {0.5, 20000000}, {1e8, 0}};
    for (const auto &c : cases) {
        int64_t duration = -1;
        ASSERT_EQ(video_frame_duration(c.rate, &duration), 1) << c.rate;
        EXPECT_EQ(duration, c.duration) << c.rate;
    }
}

TEST(VideoFrameDuration, RefusesRatesWithoutADuration) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double refused[] = {
        0.0, -0.0, -30.0, nan, -nan, inf, -inf, 1e-300, std::numeric_limits<double>::denorm_min()};
    for (double rate : refused) {
        int64_t duration = 0x0BADF00D;
        EXPECT_EQ(video_frame_duration(rate, &duration), 0) << rate;
        EXPECT_EQ(duration, 0x0BADF00D) << rate;
    }
}

TEST(VideoFrameTime, FirstFramesAt30And2997) {
    const uint64_t at_30[] = {0, 333333, 666666, 1000000};
    const uint64_t at_2997[] = {0, 333667, 667334, 1001001};
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(video_frame_time(k, 30.0), at_30[k]) << k;
        EXPECT_EQ(video_frame_time(k, 29.97), at_2997[k]) << k;
    }
    // The product is formed in 64 bits: the last 32-bit frame count.
    EXPECT_EQ(video_frame_time(UINT32_MAX, 25.0), 1717986918000000ull);
}

TEST(VideoFrameTime, VerySlowRateSaturates) {
    // 10^-9 frames per second is accepted (10^16 units a frame) but runs
    // past 64 bits after about 1,845 frames.
    int64_t duration = 0;
    ASSERT_EQ(video_frame_duration(1e-9, &duration), 1);
    EXPECT_EQ(video_frame_time(1, 1e-9), 10000000000000000ull);
    EXPECT_EQ(video_frame_time(UINT32_MAX, 1e-9), UINT64_MAX);
}

TEST(AudioFrameTime, IntegerArithmeticAt44100) {
    EXPECT_EQ(audio_frame_time(0, 44100), 0u);
    EXPECT_EQ(audio_frame_time(1024, 44100), 232199u);
    EXPECT_EQ(audio_frame_time(2048, 44100), 464399u);
    EXPECT_EQ(audio_frame_time(44100, 44100), 10000000u);
    // No 32-bit overflow in the product.
    EXPECT_EQ(audio_frame_time(UINT32_MAX, 44100), 4294967295ull * 10000000ull / 44100ull);
}

} // namespace

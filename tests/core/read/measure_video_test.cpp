// Measuring a video stream at opening: the three-sample estimate against
// the detector's rate, the end scan, and what the handle then holds.
#include "read_files.h"

#include <cmath>
#include <limits>

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// Times of `count` frames at `fps`, as the sim stamps them.
std::vector<QWORD> times_at(uint32_t count, double fps) {
    std::vector<QWORD> times;
    for (uint32_t i = 0; i < count; i++)
        times.push_back(to_units(i / fps));
    return times;
}

struct video_case {
    const char *name;
    std::optional<double> detector_rate; // none: get_FrameRate fails
    double detector_length;
    double header_seconds;
    std::vector<QWORD> frame_times;
    // Expected:
    bool usable = false;
    double frame_rate = 0;
    int32_t always_seek = 0;
    uint32_t frame_count = 0;
    double video_duration = 0;
    double frame_duration = 0;
    std::vector<QWORD> ranges = {}; // every SetRange start of the open, the final rewind included
};

const video_case video_cases[] = {
    {"rates agree at 25: the end scan starts 25 frames before the count",
     25.0,
     2.0,
     2.0,
     times_at(50, 25),
     true,
     25.0,
     0,
     50,
     2.0,
     0.04,
     {0, 10000000, 0}},
    {"29.97 backs up 29 frames; the last frame, stamped to 100 ns, closes the stream",
     29.97,
     10.0,
     10.0,
     times_at(300, 29.97),
     true,
     29.97,
     0,
     300,
     9.9766433 / 299 * 300,
     9.9766433 / 299 * 300 / 300,
     {0, 90090090, 0}},
    {"the end scan's start is rounded: frame 2 at 3 frames a second starts at 6,666,667",
     3.0,
     1.7,
     1.7,
     times_at(5, 3),
     true,
     3.0,
     0,
     5,
     1.3333333 / 4 * 5,
     1.3333333 / 4 * 5 / 5,
     {0, 6666667, 0}},
    {"detector 25 against frames at 30 always seeks and keeps 25, no end scan",
     25.0,
     2.0,
     2.0,
     times_at(60, 30),
     true,
     25.0,
     1,
     50,
     2.0,
     0.04,
     {0, 0}},
    {"no detector rate: the estimate, and always seek however good",
     std::nullopt,
     2.0,
     2.0,
     times_at(50, 25),
     true,
     25.0,
     1,
     50,
     2.0,
     0.04,
     {0, 0}},
    {"two frames shorter than a second: the scan reads from frame 0",
     25.0,
     0.06,
     0.06,
     {0, 400000},
     true,
     25.0,
     0,
     2,
     0.08,
     0.04,
     {0, 0, 0}},
    {"1,000 fps, frames 1 ms apart: a millisecond of slack would be a frame more",
     1000.0,
     0.2,
     0.2,
     times_at(200, 1000),
     true,
     1000.0,
     0,
     200,
     0.2,
     0.001,
     {0, 0, 0}},
    {"two frames at 1,000 fps: the slack, stretched twice, stays below a frame",
     1000.0,
     0.002,
     0.002,
     {0, 10000},
     true,
     1000.0,
     0,
     2,
     0.002,
     0.001,
     {0, 0, 0}},
    {"one frame: count 1 and the duration kept",
     25.0,
     0.04,
     0.04,
     {0},
     true,
     25.0,
     0,
     1,
     0.04,
     0.04,
     {0, 0, 0}},
    {"duration 0: the scan runs over the whole stream",
     25.0,
     0.0,
     0.0,
     times_at(10, 25),
     true,
     25.0,
     0,
     10,
     0.4,
     0.04,
     {0, 0, 0}},
    {"a third frame at time 0 gives no estimate: the detector's rate holds",
     25.0,
     0.12,
     0.12,
     {0, 0, 0, 1200000},
     true,
     25.0,
     0,
     4,
     0.16,
     0.04,
     {0, 0, 0}},
    {"shorter than one frame period: no frames to divide by, frame_duration 0",
     25.0,
     0.02,
     0.02,
     times_at(3, 30),
     true,
     25.0,
     1,
     0,
     0.02,
     0.0,
     {0, 0}},
    {"a count beyond 32 bits stops at the largest count",
     25.0,
     2e8,
     2e8,
     times_at(3, 25),
     true,
     25.0,
     0,
     UINT32_MAX,
     2e8,
     2e8 / 4294967295.0,
     {0, 1717986908000000, 0}},
    {"a NaN detector rate counts as none",
     nan_value,
     2.0,
     2.0,
     times_at(50, 25),
     true,
     25.0,
     1,
     50,
     2.0,
     0.04,
     {0, 0}},
    {"an infinite detector length is not taken: the header's holds",
     25.0,
     infinity,
     2.0,
     times_at(50, 25),
     true,
     25.0,
     0,
     50,
     2.0,
     0.04,
     {0, 10000000, 0}},
    {"no detector rate and two frames: not usable", std::nullopt, 2.0, 2.0, {0, 400000}, false},
    {"no detector rate and a third frame at time 0: not usable",
     std::nullopt,
     2.0,
     2.0,
     {0, 0, 0, 400000},
     false},
};

void PrintTo(const video_case &c, std::ostream *out) {
    *out << c.name;
}

class VideoMeasurement : public LibraryTest, public ::testing::WithParamInterface<video_case> {};

TEST_P(VideoMeasurement, SetsRateCountAndDuration) {
    const video_case &c = GetParam();
    sim::detector_stream detector;
    detector.majortype = MEDIATYPE_Video;
    detector.frame_rate = c.detector_rate;
    detector.length = c.detector_length;
    script_file("v.wmv", to_units(c.header_seconds),
                {video_stream(1, 4, 2, 24, frames_at(c.frame_times, 24))}, {detector});
    open_result opened = try_open("v.wmv");
    if (!c.usable) {
        EXPECT_EQ(opened.handle, nullptr);
        EXPECT_EQ(opened.message, "File not supported");
        EXPECT_EQ(open_handles, 0);
        return;
    }
    wm_handle *h = opened.handle;
    ASSERT_NE(h, nullptr) << opened.message;
    EXPECT_EQ(h->video.video_output, 0);
    EXPECT_DOUBLE_EQ(h->video.frame_rate, c.frame_rate);
    EXPECT_EQ(h->video_always_seek, c.always_seek);
    EXPECT_EQ(h->video.frame_count, c.frame_count);
    EXPECT_NEAR(h->video.video_duration, c.video_duration,
                1e-9 * std::fabs(c.video_duration) + 1e-12);
    EXPECT_NEAR(h->video.frame_duration, c.frame_duration, 1e-12);
    EXPECT_TRUE(std::isfinite(h->video.frame_duration));
    EXPECT_EQ(range_starts(), c.ranges);
    EXPECT_EQ(wm_close(h), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoMeasurement, ::testing::ValuesIn(video_cases),
                         [](const auto &info) { return case_name_of(info.param.name); });

// Times of `count` frames at `fps` in whole milliseconds, as ASF keeps
// them.
std::vector<QWORD> times_in_ms(uint32_t count, double fps) {
    std::vector<QWORD> times;
    for (uint32_t i = 0; i < count; i++)
        times.push_back(static_cast<QWORD>(std::llround(i * 1000.0 / fps)) * 10000);
    return times;
}

// The end scan counts every frame up to the last, whose time lies a little
// below i / rate when stamped in whole milliseconds or when the products
// round down: that last frame is counted and delivered, and no frame more
// at 1,000 frames a second, where a millisecond is a frame. A count from the
// detector's length alone, always seeking, is still truncated.
TEST_F(LibraryTest, VideoEndScanCountsTheLastFrame) {
    const struct {
        double fps;
        uint32_t frames;
        bool in_ms;
    } cases[] = {
        {29.97, 179, true}, {29.97, 61, false}, {25, 58, true}, {25, 30, false},
        {24, 25, true},     {24, 24, false},    {15, 30, true}, {15, 33, false},
        {1000, 200, true},  {1000, 37, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames at " + std::to_string(c.fps) +
                     (c.in_ms ? " in ms" : " to 100 ns"));
        ASSERT_TRUE(fresh_library());
        std::vector<QWORD> times =
            c.in_ms ? times_in_ms(c.frames, c.fps) : times_at(c.frames, c.fps);
        double seconds = c.frames / c.fps;
        script_file("v.wmv", to_units(seconds), {video_stream(1, 4, 2, 24, frames_at(times, 24))},
                    {sim::detector_video(c.fps, seconds)});
        wm_handle *h = open_file("v.wmv");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->video_always_seek, 0);
        EXPECT_EQ(h->video.frame_count, c.frames);
        std::vector<BYTE> frame(24);
        for (uint32_t i = 0; i < h->video.frame_count; i++)
            ASSERT_EQ(wm_video_read(h, frame.data()), 1);
        std::vector<BYTE> last = sim::pattern_bytes(c.frames - 1, 24);
        EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 12, last.begin() + 12))
            << "the last read of the count is the last frame";
        EXPECT_EQ(wm_close(h), 1);
        expect_clean();
    }
    // Always seeking: 49.99 frames in the detector's length make 49.
    ASSERT_TRUE(fresh_library());
    script_file("v.wmv", to_units(1.9996),
                {video_stream(1, 4, 2, 24, frames_at(times_at(60, 30), 24))},
                {sim::detector_video(25, 1.9996)});
    wm_handle *h = open_file("v.wmv");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->video_always_seek, 1);
    EXPECT_EQ(h->video.frame_count, 49u);
    EXPECT_EQ(wm_close(h), 1);
}

// The estimate from frames at 25 is exactly 25; a detector rate that misses
// it by one percent of it passes, one that misses by more does not.
TEST_F(LibraryTest, VideoRateToleranceIsStrictlyMoreThanOnePercent) {
    const struct {
        double detector_rate;
        int32_t always_seek;
    } cases[] = {{25.25, 0}, {24.75, 0}, {25.26, 1}, {24.74, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.detector_rate);
        ASSERT_TRUE(fresh_library());
        script_file("v.wmv", to_units(2.0),
                    {video_stream(1, 4, 2, 24, frames_at(times_at(50, 25), 24))},
                    {sim::detector_video(c.detector_rate, 2.0)});
        wm_handle *h = open_file("v.wmv");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->video_always_seek, c.always_seek);
        EXPECT_DOUBLE_EQ(h->video.frame_rate, c.detector_rate);
        wm_close(h);
        expect_clean();
    }
}

// Only the third of the three first calls counts; a failed one is not a
// frame, so the third call then delivers the second frame.
TEST_F(LibraryTest, VideoEstimateUsesWhateverTheThirdCallGives) {
    script_file("v.wmv", to_units(2.0),
                {video_stream(1, 4, 2, 24, frames_at(times_at(50, 25), 24))},
                {sim::detector_video(25, 2.0)});
    sim::fail("IWMSyncReader::GetNextSample", 1);
    wm_handle *h = open_file("v.wmv");
    ASSERT_NE(h, nullptr);
    // 2 / 0.04 s = 50 frames per second against 25: always seek.
    EXPECT_EQ(h->video_always_seek, 1);
    EXPECT_DOUBLE_EQ(h->video.frame_rate, 25.0);
    wm_close(h);
}

// A failed third call leaves the rate and the flag; the end scan still runs.
TEST_F(LibraryTest, VideoThirdCallFailingKeepsTheDetectorRate) {
    script_file("v.wmv", to_units(2.0),
                {video_stream(1, 4, 2, 24, frames_at(times_at(50, 25), 24))},
                {sim::detector_video(30, 2.0)});
    sim::fail("IWMSyncReader::GetNextSample", 3);
    wm_handle *h = open_file("v.wmv");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->video_always_seek, 0);
    EXPECT_DOUBLE_EQ(h->video.frame_rate, 30.0);
    // trunc(30 x 2.0) = 60, less 30 frames: the scan starts at 1.0 s.
    EXPECT_EQ(range_starts(), (std::vector<QWORD>{0, 10000000, 0}));
    wm_close(h);
}

} // namespace

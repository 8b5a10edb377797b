// Video frames: seeking by index, the row order of delivered frames, frames
// past the end, the shared-reader flags, and frames whose geometry or
// samples do not fit.
#include "read_files.h"

#include <cstring>

namespace {

using VideoAccess = LibraryTest;

// A video-only file of `frames` frames at 25 with the given geometry, its
// frame data the sim's pattern bytes, frame i's data `sample_bytes` long
// (0: the frame size).
sim::file &script_video(LONG width, LONG height, WORD bits, uint32_t frames,
                        DWORD sample_bytes = 0) {
    sim::stream s = video_stream(1, width, height, bits, {});
    DWORD frame_bytes =
        sample_bytes ? sample_bytes : sim::video_info(s.output_type).bmiHeader.biSizeImage;
    s.samples = sim::video_frames(frames, 25, frame_bytes);
    return script_file("v.wmv", to_units(frames / 25.0), {s},
                       {sim::detector_video(25, frames / 25.0)});
}

// The frame that frame `index` of the pattern, stored bottom row first,
// becomes once delivered top row first.
std::vector<BYTE> flipped(uint32_t index, size_t row, size_t rows) {
    std::vector<BYTE> sample = sim::pattern_bytes(index, row * rows);
    std::vector<BYTE> frame(row * rows);
    for (size_t i = 0; i < rows; i++)
        std::memcpy(&frame[i * row], &sample[(rows - 1 - i) * row], row);
    return frame;
}

size_t calls_now() {
    return sim::calls().size();
}

TEST_F(VideoAccess, SeekStartTimesAreTruncated) {
    const struct {
        double frame_duration;
        uint32_t frame;
        QWORD start;
    } cases[] = {
        {0.04, 1, 400000},
        {0.04, 25, 10000000},
        {1.0 / 30, 1, 333333}, // 333,333.33...: truncated, not rounded
        {1.0 / 30, 2, 666666}, // 666,666.66...
        {0.0, 7, 0},
        {-0.04, 3, 0},          // a time before the start is the start
        {1e300, 3, UINT64_MAX}, // beyond the clock: its end
        {0.04, UINT32_MAX, 1717986918000000},
    };
    script_video(4, 2, 24, 50);
    wm_handle *h = open_file("v.wmv");
    ASSERT_NE(h, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.frame);
        h->video.frame_duration = c.frame_duration;
        h->video_frame = c.frame + 1; // not the short cut
        h->audio_resync = 0;
        EXPECT_EQ(wm_video_seek(h, c.frame), 1);
        ASSERT_FALSE(range_starts().empty());
        EXPECT_EQ(range_starts().back(), c.start);
        EXPECT_EQ(sim::last_reader()->ranges.back().duration, 0);
        EXPECT_EQ(h->video_frame, c.frame);
        EXPECT_EQ(h->audio_resync, 1);
    }
    wm_close(h);
}

TEST_F(VideoAccess, SeekToTheCurrentFrameIsFreeUnlessAFlagIsSet) {
    script_video(4, 2, 24, 50);
    wm_handle *h = open_file("v.wmv");
    ASSERT_NE(h, nullptr);
    size_t before = calls_now();
    EXPECT_EQ(wm_video_seek(h, 0), 1);
    EXPECT_EQ(calls_now(), before);
    EXPECT_EQ(h->audio_resync, 0);

    EXPECT_EQ(wm_video_seek(h, 5), 1);
    EXPECT_EQ(range_starts().back(), 2000000u);
    EXPECT_EQ(h->video_frame, 5u);
    EXPECT_EQ(h->audio_resync, 1);

    // An audio seek moved the shared reader: the same index really seeks.
    EXPECT_EQ(wm_audio_seek(h, 4410), 1);
    EXPECT_EQ(h->video_resync, 1);
    int ranges = sim::call_count("IWMSyncReader::SetRange");
    EXPECT_EQ(wm_video_seek(h, 5), 1);
    EXPECT_EQ(sim::call_count("IWMSyncReader::SetRange"), ranges + 1);
    EXPECT_EQ(h->video_resync, 0);
    wm_close(h);
}

TEST_F(VideoAccess, FailingSeekStillMovesTheIndex) {
    script_video(4, 2, 24, 50);
    wm_handle *h = open_file("v.wmv");
    ASSERT_NE(h, nullptr);
    sim::clear_log();
    sim::fail("IWMSyncReader::SetRange");
    EXPECT_EQ(wm_video_seek(h, 9), 0);
    EXPECT_EQ(h->video_frame, 9u);
    EXPECT_EQ(h->audio_resync, 1);
    EXPECT_EQ(h->video_resync, 0);
    wm_close(h);
}

// Rows arrive top row first: the sample's last row is the frame's first.
// 3 pixels of 3 bytes make rows of 9 bytes, not a multiple of 4.
TEST_F(VideoAccess, FramesArriveTopRowFirstInSequence) {
    const struct {
        LONG width, height;
        WORD bits;
    } cases[] = {{3, 2, 24}, {5, 3, 8}, {2, 1, 32}, {7, 4, 12}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_TRUE(fresh_library());
        size_t row = c.width * ((c.bits + 7) / 8);
        size_t rows = c.height;
        script_video(c.width, c.height, c.bits, 4, static_cast<DWORD>(row * rows));
        wm_handle *h = open_file("v.wmv");
        ASSERT_NE(h, nullptr);
        for (uint32_t i = 0; i < 4; i++) {
            std::vector<BYTE> frame(row * rows, 0xAB);
            EXPECT_EQ(wm_video_read(h, frame.data()), 1);
            EXPECT_EQ(frame, flipped(i, row, rows)) << "frame " << i;
            EXPECT_EQ(h->video_frame, i + 1);
        }
        EXPECT_EQ(sim::call_count("IWMSyncReader::SetRange"), 3) << "no seek while reading";
        wm_close(h);
        expect_clean();
    }
}

TEST_F(VideoAccess, PastTheEndFramesAreZeroAndCounted) {
    script_video(3, 2, 24, 3);
    wm_handle *h = open_file("v.wmv");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->video.frame_count, 3u);
    std::vector<BYTE> frame(18);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(wm_video_read(h, frame.data()), 1);
    for (uint32_t i = 3; i < 6; i++) {
        std::fill(frame.begin(), frame.end(), 0xAB);
        EXPECT_EQ(wm_video_read(h, frame.data()), 1);
        EXPECT_EQ(frame, std::vector<BYTE>(18, 0));
        EXPECT_EQ(h->video_frame, i + 1);
    }
    wm_close(h);
}

TEST_F(VideoAccess, ReadsThatCannotDeliverTouchNothing) {
    av_file av;
    av.video = false;
    script_av_file("a.wma", av);
    script_video(3, 2, 24, 3);
    wm_handle *v = open_file("v.wmv");
    wm_handle *a = open_file("a.wma");
    ASSERT_NE(v, nullptr);
    ASSERT_NE(a, nullptr);
    std::vector<BYTE> frame(18, 0xAB);
    size_t before = calls_now();
    EXPECT_EQ(wm_video_read(v, nullptr), 0);
    EXPECT_EQ(wm_video_read(a, frame.data()), 0);
    EXPECT_EQ(calls_now(), before);
    EXPECT_EQ(frame, std::vector<BYTE>(18, 0xAB));
    EXPECT_EQ(v->video_frame, 0u);
    EXPECT_EQ(a->video_frame, 0u);

    // Without video the seek still goes to the platform, at time 0.
    EXPECT_EQ(wm_video_seek(a, 12), 1);
    EXPECT_EQ(range_starts().back(), 0u);
    EXPECT_EQ(a->video_frame, 12u);
    EXPECT_EQ(a->audio_resync, 1);
    wm_close(v);
    wm_close(a);
}

// With always-seek every read repositions by time first; a refused seek
// leaves the buffer and the index.
TEST_F(VideoAccess, AlwaysSeekRepositionsBeforeEveryRead) {
    sim::stream s = video_stream(1, 3, 2, 24, sim::video_frames(60, 30, 18));
    script_file("v.wmv", to_units(2.0), {s}, {sim::detector_video(25, 2.0)});
    wm_handle *h = open_file("v.wmv");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->video_always_seek, 1);
    std::vector<BYTE> frame(18);
    sim::clear_log();
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(wm_video_read(h, frame.data()), 1);
    EXPECT_EQ(sim::call_texts("IWMSyncReader::SetRange"),
              (std::vector<std::string>{"IWMSyncReader::SetRange(0, 0)",
                                        "IWMSyncReader::SetRange(400000, 0)",
                                        "IWMSyncReader::SetRange(800000, 0)"}));
    EXPECT_EQ(h->audio_resync, 1);

    sim::fail("IWMSyncReader::SetRange", 4);
    std::fill(frame.begin(), frame.end(), 0xAB);
    EXPECT_EQ(wm_video_read(h, frame.data()), 0);
    EXPECT_EQ(frame, std::vector<BYTE>(18, 0xAB));
    EXPECT_EQ(h->video_frame, 3u);
    EXPECT_EQ(sim::call_count("IWMSyncReader::GetNextSample"), 3);
    wm_close(h);
}

// A sample shorter than the frame: what it holds is copied, never more,
// and the rest of the frame is zero. Rows of 9 bytes padded to 12, as
// bitmaps pad them, are read with their padding when the sample holds
// exactly every row so padded; a sample of any other length, a packed one
// with trailing bytes included, is taken as rows back to back.
TEST_F(VideoAccess, SamplesOfEveryLength) {
    const size_t row = 9, rows = 2;
    const struct {
        DWORD sample_bytes;
        size_t stride;
    } cases[] = {{0, 9},  {5, 9},  {9, 9},   {13, 9}, {18, 9},
                 {20, 9}, {23, 9}, {24, 12}, {25, 9}, {40, 9}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sample_bytes);
        ASSERT_TRUE(fresh_library());
        script_video(3, 2, 24, 3, c.sample_bytes ? c.sample_bytes : 1);
        sim::find_file("v.wmv")->streams[0].samples[0].data = sim::pattern_bytes(0, c.sample_bytes);
        wm_handle *h = open_file("v.wmv");
        ASSERT_NE(h, nullptr);
        std::vector<BYTE> sample = sim::pattern_bytes(0, c.sample_bytes);
        // Sample row r starts at r * stride, as far as its bytes exist.
        std::vector<BYTE> want(row * rows, 0);
        for (size_t i = 0; i < rows; i++) {
            size_t from = (rows - 1 - i) * c.stride;
            for (size_t b = 0; b < row && from + b < sample.size(); b++)
                want[i * row + b] = sample[from + b];
        }
        std::vector<BYTE> frame(row * rows, 0xAB);
        EXPECT_EQ(wm_video_read(h, frame.data()), 1);
        EXPECT_EQ(frame, want);
        wm_close(h);
        expect_clean();
    }
}

// Padded rows of a top-down output keep their order too.
TEST_F(VideoAccess, PaddedTopDownRows) {
    script_video(5, -3, 24, 3, 16 * 3); // rows of 15 bytes padded to 16
    wm_handle *h = open_file("v.wmv");
    ASSERT_NE(h, nullptr);
    std::vector<BYTE> sample = sim::pattern_bytes(0, 48);
    std::vector<BYTE> want;
    for (size_t r = 0; r < 3; r++)
        want.insert(want.end(), sample.begin() + r * 16, sample.begin() + r * 16 + 15);
    std::vector<BYTE> frame(45, 0xAB);
    EXPECT_EQ(wm_video_read(h, frame.data()), 1);
    EXPECT_EQ(frame, want);
    wm_close(h);
}

// A negative biHeight is a top-down output: its |height| rows are already
// top row first and keep their order. wm_video_info reports the height as
// the output gave it, negative.
TEST_F(VideoAccess, TopDownOutputKeepsItsRowOrder) {
    script_video(3, -2, 24, 3, 18);
    wm_handle *h = open_file("v.wmv");
    ASSERT_NE(h, nullptr);
    int32_t width = 0, height = 0, bits = 0;
    uint32_t frames = 0;
    double rate = 0;
    wm_video_info(h, &width, &height, &bits, &frames, &rate);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, -2);
    EXPECT_EQ(frames, 3u);
    for (uint32_t i = 0; i < 3; i++) {
        std::vector<BYTE> frame(18, 0xAB);
        EXPECT_EQ(wm_video_read(h, frame.data()), 1);
        EXPECT_EQ(frame, sim::pattern_bytes(i, 18));
    }
    std::vector<BYTE> frame(18, 0xAB);
    EXPECT_EQ(wm_video_read(h, frame.data()), 1);
    EXPECT_EQ(frame, std::vector<BYTE>(18, 0)) << "the zero frame past the end is |height| rows";
    wm_close(h);
}

// Geometry whose frame size cannot be represented in 32-bit signed
// arithmetic (or has a negative width): the read gives 0 and touches
// nothing, not even the reader.
TEST_F(VideoAccess, UnrepresentableFrameSizesAreNotRead) {
    const struct {
        LONG width, height;
        WORD bits;
    } cases[] = {
        {65536, 32768, 32}, // 2^33 bytes, 0 in 32 bits
        {46341, 46341, 8},  // just above 2^31 - 1
        {-4, 2, 24},        // a negative row
        {4, INT32_MIN, 8},  // |height| of 2^31
        {1 << 28, 1, 64},   // a row of 2^31 bytes
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_TRUE(fresh_library());
        // The geometry goes straight into the output's header.
        sim::media_type &type = script_video(4, 2, 24, 3, 16).streams[0].output_type;
        VIDEOINFOHEADER info = sim::video_info(type);
        info.bmiHeader.biWidth = c.width;
        info.bmiHeader.biHeight = c.height;
        info.bmiHeader.biBitCount = c.bits;
        sim::set_video_info(type, info);
        wm_handle *h = open_file("v.wmv");
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(h->video.video_output, 0);
        ASSERT_EQ(h->video.height, c.height);
        std::vector<BYTE> frame(64, 0xAB);
        size_t before = calls_now();
        EXPECT_EQ(wm_video_read(h, frame.data()), 0);
        EXPECT_EQ(calls_now(), before);
        EXPECT_EQ(frame, std::vector<BYTE>(64, 0xAB));
        EXPECT_EQ(h->video_frame, 0u);
        wm_close(h);
        expect_clean();
    }
}

// A writer handle holds no reader: reads and seeks give 0 and leave the
// writer's own counts; the info call reports what was requested.
TEST_F(VideoAccess, WriterHandlesAreNotRead) {
    const char *error = "not written";
    wm_handle *w =
        wm_create("out.wmv", &error, sim::FOURCC_WMV1, 16, 8, 24, 25.0, 0, 0, 0, 0, 0, 0);
    ASSERT_NE(w, nullptr) << (error ? error : "");
    std::vector<BYTE> frame(16 * 8 * 3, 0xAB);
    size_t before = calls_now();
    EXPECT_EQ(wm_video_read(w, frame.data()), 0);
    EXPECT_EQ(wm_video_seek(w, 0), 0);
    EXPECT_EQ(wm_video_seek(w, 3), 0);
    EXPECT_EQ(calls_now(), before);
    EXPECT_EQ(w->video_frame, 0u);
    EXPECT_EQ(w->audio_resync, 0);
    EXPECT_EQ(frame, std::vector<BYTE>(16 * 8 * 3, 0xAB));
    int32_t width = 0, height = 0, bits = 0;
    uint32_t frames = 0xdeadbeef;
    double rate = 0;
    wm_video_info(w, &width, &height, &bits, &frames, &rate);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(frames, 0u);
    EXPECT_DOUBLE_EQ(rate, 25.0);
    EXPECT_EQ(wm_close(w), 1);
}

} // namespace

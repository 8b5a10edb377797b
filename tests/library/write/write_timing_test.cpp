// Where written streams lie in time: the sound starts with the picture,
// and a file's header duration covers its last frame.
#include "host.h"
#include "write_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The header's play duration less its preroll, in 100 ns units: the
// length the file declares (-1 when it has no File Properties Object).
int64_t declared_duration(const std::string &path) {
    const std::vector<uint8_t> bytes = media::read_file(path);
    const uint8_t properties[16] = {0xa1, 0xdc, 0xab, 0x8c, 0x47, 0xa9, 0xcf, 0x11,
                                    0x8e, 0xe4, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65};
    auto found = std::search(bytes.begin(), bytes.end(), properties, properties + 16);
    if (bytes.end() - found < 104)
        return -1;
    auto field = [&](size_t offset) {
        uint64_t value = 0;
        std::memcpy(&value, &*found + offset, 8);
        return value;
    };
    return static_cast<int64_t>(field(64) - field(80) * 10000);
}

// The first sound FFmpeg decodes lies at the first picture's time, not a
// codec frame later.
TEST(WriteTiming, SoundStartsWithThePicture) {
    const struct {
        uint32_t fourcc, tag, rate, channels, bitrate;
    } cases[] = {{FOURCC_WMV2, TAG_WMA2, 44100, 2, 128000},
                 {FOURCC_WMV1, TAG_WMA1, 22050, 1, 32000},
                 {FOURCC_MP43, TAG_WMA2, 8000, 1, 24000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        write_request q;
        q.fourcc = c.fourcc;
        q.width = 160;
        q.height = 120;
        q.frame_rate = 25;
        q.format_tag = c.tag;
        q.sample_rate = c.rate;
        q.channels = c.channels;
        q.audio_bitrate = c.bitrate;
        q.seconds = 1;
        std::string path = media::scratch_path("timing.wmv");
        written w = write_file(path, q);
        ASSERT_TRUE(w.created) << w.error;
        std::optional<double> video = media::first_video_time(path);
        std::optional<double> audio = media::first_audio_frame_time(path);
        ASSERT_TRUE(video && audio);
        EXPECT_NEAR(*video, *audio, 0.0015);
    }
}

// A video-only file declares the time up to the end of its last frame.
TEST(WriteTiming, VideoOnlyHeaderDurationCoversTheLastFrame) {
    const struct {
        double rate;
        int frames;
    } cases[] = {{25, 50}, {30000.0 / 1001, 30}, {10, 3}, {25, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames at " + std::to_string(c.rate));
        write_request q;
        q.fourcc = FOURCC_WMV2;
        q.width = 64;
        q.height = 48;
        q.frame_rate = c.rate;
        q.seconds = (c.frames - 0.5) / c.rate;
        std::string path = media::scratch_path("video_duration.wmv");
        written w = write_file(path, q);
        ASSERT_TRUE(w.created) << w.error;
        ASSERT_EQ(c.frames, w.frames);
        const double expected = c.frames * 1e7 / c.rate;
        EXPECT_NEAR(expected, static_cast<double>(declared_duration(path)), 10000);
    }
}

} // namespace

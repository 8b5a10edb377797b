// Recordings of minutes and of an hour, with video (tiny pictures) and
// sound at low rates: the whole sound, read sequentially and after seeks,
// is FFmpeg's decode of it on the reader's clock, whether the ffmpeg
// command or the library's own writer made the file. Clips of seconds hid
// faults that only a read far from where a demuxer first looked shows.
#include "host.h"
#include "write_host.h"

#include <algorithm>

namespace {

struct long_case {
    const char *name;
    double seconds;
    bool own_writer; // made through wm_create, else by the ffmpeg command
    uint32_t rate, channels;
};

void PrintTo(const long_case &c, std::ostream *out) {
    *out << c.name;
}

// WMA v2 at these rates and bit rates codes no noise, so that a fresh
// decoder after a seek gives the sequential decode's values exactly.
const long_case long_cases[] = {
    {"ffmpeg_4_minutes.wmv", 240, false, 8000, 1},
    {"ffmpeg_an_hour.wmv", 3600, false, 8000, 1},
    {"written_3_minutes.wmv", 180, true, 8000, 1},
    {"written_an_hour.wmv", 3600, true, 8000, 1},
};

// Makes the file; empty on failure.
std::string make_long_file(const long_case &c) {
    const std::string path = media::scratch_path(c.name);
    if (c.own_writer) {
        write_request q;
        q.fourcc = FOURCC_WMV2;
        q.width = 32;
        q.height = 32;
        q.frame_rate = 2;
        q.format_tag = TAG_WMA2;
        q.sample_rate = c.rate;
        q.channels = c.channels;
        q.audio_bitrate = 24000;
        q.seconds = c.seconds;
        written w = write_file(path, q);
        if (!w.created || w.closed != 1 || w.refused_writes)
            return {};
        return path;
    }
    media::file_recipe recipe;
    recipe.video = media::video_recipe{"wmv2", 32, 32, "2", 12, 20000};
    recipe.audio =
        media::audio_recipe{"wmav2", static_cast<int>(c.rate), static_cast<int>(c.channels), 24000};
    recipe.seconds = c.seconds;
    return media::make_asf(path, recipe) ? path : std::string();
}

// Reads sample frames [first, first + count) in buffers of uneven sizes
// and compares every one with the reference.
::testing::AssertionResult reads_as(wm_handle *h, const clock_audio &reference, int64_t first,
                                    int64_t count) {
    const int32_t sizes[] = {4096, 999, 65536, 7, 30000};
    std::vector<int16_t> pcm;
    for (int64_t at = first, i = 0; at < first + count; i++) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(sizes[i % 5], first + count - at));
        pcm.assign(static_cast<size_t>(n) * reference.channels, 0x5A5A);
        int32_t got = wm_audio_read(h, pcm.data(), n);
        if (got != n)
            return ::testing::AssertionFailure()
                   << "read of " << n << " at " << at << " gave " << got;
        int64_t wrong = first_difference(reference, at, pcm, n);
        if (wrong >= 0)
            return ::testing::AssertionFailure()
                   << "sample frame " << wrong << " differs (read from " << first << ")";
        at += n;
    }
    return ::testing::AssertionSuccess();
}

class LongRecording : public ::testing::TestWithParam<long_case> {};

// One file per test: made once, then read through from the start, from
// just after it, and at seeks scattered over its length.
TEST_P(LongRecording, WholeSoundIsFfmpegsDecodeSequentiallyAndAfterSeeks) {
    const long_case &c = GetParam();
    const std::string path = make_long_file(c);
    ASSERT_FALSE(path.empty()) << "could not make " << c.name;
    clock_audio reference =
        reference_audio(path, static_cast<int>(c.channels), static_cast<int>(c.rate));
    const int64_t total = reference.frames();
    ASSERT_GE(total, static_cast<int64_t>((c.seconds - 1) * c.rate)) << "FFmpeg decodes it all";

    open_file file(path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    EXPECT_EQ(get_audio_info(file.handle).samples, total);
    EXPECT_TRUE(reads_as(file.handle, reference, 0, total)) << "sequential read";
    std::vector<int16_t> more(64);
    EXPECT_EQ(wm_audio_read(file.handle, more.data(), 1), -1) << "nothing after the end";

    // The whole sound again after a move back to its second sample frame.
    ASSERT_EQ(wm_audio_seek(file.handle, 1), 1);
    EXPECT_TRUE(reads_as(file.handle, reference, 1, total - 1)) << "after a seek to 1";

    // Seeks near the end, back to the start, far and near, forwards and
    // backwards: a second of sound after each.
    const int64_t second = c.rate;
    const int64_t targets[] = {total - second,  total / 2,          3,
                               total * 7 / 8,   total / 3 + 17,     total / 3,
                               total / 10,      total - 1,          total * 2 / 3 - 4099,
                               61 * second + 5, total / 2 + second, total / 5};
    for (int64_t target : targets) {
        ASSERT_EQ(wm_audio_seek(file.handle, static_cast<uint32_t>(target)), 1) << target;
        EXPECT_TRUE(reads_as(file.handle, reference, target, std::min(second, total - target)))
            << "after a seek to " << target;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LongRecording, ::testing::ValuesIn(long_cases),
                         [](const ::testing::TestParamInfo<long_case> &info) {
                             return test_name_of(info.param.name);
                         });

} // namespace

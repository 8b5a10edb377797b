// Sound written at rates, channel counts and depths that the chosen codec
// format may not have: FFmpeg's decode of the file lasts as long and
// sounds at the same pitch, level and place as the PCM handed over.
#include "host.h"
#include "tone.h"
#include "write_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct sound_case {
    const char *name;
    uint32_t rate, channels, bits;
    uint32_t bitrate; // steers the choice to the exact format where one exists
};

void PrintTo(const sound_case &c, std::ostream *out) {
    *out << c.name;
}

const sound_case sound_cases[] = {
    {"exact_8000_stereo", 8000, 2, 16, 32000},
    {"exact_11025_mono", 11025, 1, 16, 32000},
    {"no_format_24000_stereo", 24000, 2, 16, 64000},
    {"no_format_96000_stereo", 96000, 2, 16, 128000},
    {"no_format_8000_mono_8_bits", 8000, 1, 8, 24000},
    {"no_format_44100_stereo_24_bits", 44100, 2, 24, 128000},
    {"no_format_32000_mono_32_bits", 32000, 1, 32, 48000},
};

// The tone's sample frames [first, first + count) as PCM of `bits`:
// unsigned at 8 bits, signed little-endian above.
std::vector<uint8_t> tone_pcm(const sound_case &c, int64_t first, int64_t count) {
    const int bytes = static_cast<int>(c.bits / 8);
    const double full_scale = std::ldexp(1.0, static_cast<int>(c.bits) - 1) - 1;
    std::vector<uint8_t> out;
    for (int64_t i = 0; i < count; i++)
        for (int ch = 0; ch < static_cast<int>(c.channels); ch++) {
            int64_t value =
                std::llround(full_scale * tone::sample(ch, first + i, static_cast<int>(c.rate)));
            if (c.bits == 8)
                value += 128;
            for (int b = 0; b < bytes; b++)
                out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * b)));
        }
    return out;
}

class WriteSound : public ::testing::TestWithParam<sound_case> {};

TEST_P(WriteSound, DecodeLastsAndSoundsAsWritten) {
    const sound_case &c = GetParam();
    const std::string path = media::scratch_path(std::string("sound_") + c.name + ".wmv");
    const char *error = nullptr;
    wm_handle *h = wm_create(path.c_str(), &error, 0, 0, 0, 24, 25, 0, TAG_WMA2, c.rate, c.channels,
                             c.bits, c.bitrate);
    ASSERT_TRUE(h) << error;
    const int64_t written = 2 * static_cast<int64_t>(c.rate);
    for (int64_t at = 0; at < written; at += 1000) {
        int64_t count = std::min<int64_t>(1000, written - at);
        std::vector<uint8_t> pcm = tone_pcm(c, at, count);
        ASSERT_EQ(1, wm_audio_write(h, pcm.data(), static_cast<int32_t>(count)));
    }
    ASSERT_EQ(1, wm_close(h));

    std::vector<probed_stream> streams = probe_streams(path);
    ASSERT_EQ(1u, streams.size());
    const int rate = streams[0].sample_rate, channels = streams[0].channels;
    std::vector<int16_t> pcm = media::decode_audio(path, channels);
    const int64_t decoded = static_cast<int64_t>(pcm.size()) / channels;
    const int64_t expected = written * rate / static_cast<int64_t>(c.rate); // two seconds
    EXPECT_GE(decoded, expected) << "every sample frame handed over is in the file";
    EXPECT_LT(decoded, expected + 2048) << "and no more than the last frame's filling";
    for (int ch = 0; ch < channels; ch++) {
        SCOPED_TRACE("channel " + std::to_string(ch));
        const int source = c.channels == 1 ? 0 : ch; // mono sounds in every channel
        std::vector<double> x;
        for (int64_t i = 0; i < decoded; i++)
            x.push_back(pcm[static_cast<size_t>(i * channels + ch)] / 32768.0);
        // The sound ends where the PCM handed over ends.
        int64_t last_loud = static_cast<int64_t>(x.size()) - 1;
        while (last_loud > 0 && std::fabs(x[static_cast<size_t>(last_loud)]) < tone::amplitude / 2)
            last_loud--;
        EXPECT_NEAR(static_cast<double>(expected), static_cast<double>(last_loud),
                    rate / tone::frequency(source) + 8);
        int64_t from = expected / 8, to = expected * 7 / 8;
        std::vector<double> middle = tone::stretch(x, from, to);
        EXPECT_NEAR(tone::frequency(source), tone::measured_frequency(middle, rate),
                    tone::frequency(source) * 0.002);
        EXPECT_NEAR(1.0, tone::rms(middle) / (tone::amplitude / std::sqrt(2.0)), 0.05);
        int half_period = static_cast<int>(rate / tone::frequency(source) / 2) - 1;
        EXPECT_EQ(0, tone::best_lag(x, source, rate, from, to, half_period));
    }
    std::printf("[ figures  ] %s: %u Hz %u ch %u bits written as %d Hz %d ch; %lld sample "
                "frames decoded of %lld\n",
                c.name, c.rate, c.channels, c.bits, rate, channels, static_cast<long long>(decoded),
                static_cast<long long>(expected));
}

// A resampling filter gives nothing for a few sample frames until it is
// flushed; the file still holds them, and reads back.
TEST(WriteSoundShort, FewSampleFramesAtAnotherRateAreKept) {
    const std::string path = media::scratch_path("sound_few_frames.wmv");
    const sound_case c = {"few", 24000, 1, 16, 32000};
    const char *error = nullptr;
    wm_handle *h =
        wm_create(path.c_str(), &error, 0, 0, 0, 24, 25, 0, TAG_WMA2, c.rate, 1, 16, c.bitrate);
    ASSERT_TRUE(h) << error;
    std::vector<uint8_t> pcm = tone_pcm(c, 0, 8);
    ASSERT_EQ(1, wm_audio_write(h, pcm.data(), 8));
    ASSERT_EQ(1, wm_close(h));
    h = wm_open(path.c_str(), &error);
    ASSERT_TRUE(h) << error;
    wm_wave_format format = {};
    uint32_t frames = 0;
    wm_audio_info(h, &format, &frames);
    EXPECT_NE(24000u, format.nSamplesPerSec);
    EXPECT_GE(frames, 8 * format.nSamplesPerSec / 24000);
    wm_close(h);
}

INSTANTIATE_TEST_SUITE_P(Requests, WriteSound, ::testing::ValuesIn(sound_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

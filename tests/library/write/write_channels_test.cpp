// PCM of more channels than any codec format has, folded into the stereo
// stream: the channels are taken in WAVE's default speaker order, each
// one but the LFE is heard on its own side, and their sum does not clip.
#include "host.h"
#include "write_host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Where each input channel sounds: 'L' left, 'R' right, 'C' both alike,
// 'E' nowhere (the LFE).
struct fold_case {
    const char *name;
    const char *places;
};

void PrintTo(const fold_case &c, std::ostream *out) {
    *out << c.name;
}

const fold_case fold_cases[] = {
    {"3_front_centre", "LRC"}, {"4_quad", "LRLR"},   {"5_surround", "LRCLR"},
    {"6_5_1", "LRCELR"},       {"7_6_1", "LRCELRC"}, {"8_7_1", "LRCELRLR"},
};

constexpr int rate = 44100;
constexpr double level = 0.5; // of full scale, on every channel at once

// Input channel c sounds at its own frequency, whole hertz, far enough
// from the others that one second tells them apart.
double frequency(int channel) {
    return 500.0 + 300.0 * channel;
}

// The amplitude at `hz` over `x` (a whole number of seconds at `rate`).
double amplitude_at(const std::vector<double> &x, double hz) {
    const double pi = 3.14159265358979323846;
    double re = 0, im = 0;
    for (size_t i = 0; i < x.size(); i++) {
        double phase = 2 * pi * hz * static_cast<double>(i) / rate;
        re += x[i] * std::cos(phase);
        im += x[i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(x.size());
}

class WriteChannels : public ::testing::TestWithParam<fold_case> {};

TEST_P(WriteChannels, FoldsEveryChannelButTheLfeIntoStereoWithoutClipping) {
    const fold_case &c = GetParam();
    const int channels = static_cast<int>(std::strlen(c.places));
    const std::string path = media::scratch_path(std::string("channels_") + c.name + ".wma");
    const char *error = nullptr;
    wm_handle *h = wm_create(path.c_str(), &error, 0, 0, 0, 24, 25, 0, TAG_WMA2, rate,
                             static_cast<uint32_t>(channels), 16, 128000);
    ASSERT_TRUE(h) << error;
    const int64_t written = 3 * rate;
    const double pi = 3.14159265358979323846;
    for (int64_t at = 0; at < written; at += 4410) {
        std::vector<int16_t> pcm;
        for (int64_t i = at; i < at + 4410; i++)
            for (int ch = 0; ch < channels; ch++)
                pcm.push_back(static_cast<int16_t>(
                    std::lround(32767 * level *
                                std::sin(2 * pi * frequency(ch) * static_cast<double>(i) / rate))));
        ASSERT_EQ(1, wm_audio_write(h, pcm.data(), 4410));
    }
    ASSERT_EQ(1, wm_close(h));

    std::vector<probed_stream> streams = probe_streams(path);
    ASSERT_EQ(1u, streams.size());
    ASSERT_EQ(2, streams[0].channels);
    ASSERT_EQ(rate, streams[0].sample_rate);
    std::vector<int16_t> pcm = media::decode_audio(path, 2);
    ASSERT_GE(pcm.size(), static_cast<size_t>(2 * written));
    // The folded sum stays within what one channel at this level reaches:
    // unfolded it would reach several times that, clipped at full scale.
    int peak = 0;
    for (int16_t s : pcm)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_LT(peak, 32767 * level * 1.1) << "peak of the decode";
    // The middle second, each side.
    std::vector<double> side[2];
    for (int64_t i = rate; i < 2 * rate; i++)
        for (int s = 0; s < 2; s++)
            side[s].push_back(pcm[static_cast<size_t>(2 * i + s)] / 32768.0);
    for (int ch = 0; ch < channels; ch++) {
        SCOPED_TRACE("input channel " + std::to_string(ch) + " '" + c.places[ch] + "'");
        const double left = amplitude_at(side[0], frequency(ch));
        const double right = amplitude_at(side[1], frequency(ch));
        switch (c.places[ch]) {
        case 'L':
            EXPECT_GT(left, 0.05);
            EXPECT_LT(right, left / 20);
            break;
        case 'R':
            EXPECT_GT(right, 0.05);
            EXPECT_LT(left, right / 20);
            break;
        case 'C':
            EXPECT_GT(left, 0.05);
            EXPECT_NEAR(right / left, 1.0, 0.1);
            break;
        default:
            EXPECT_LT(std::max(left, right), 0.005);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, WriteChannels, ::testing::ValuesIn(fold_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

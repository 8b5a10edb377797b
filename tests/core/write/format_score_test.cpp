#include "write/format_score.h"

#include <gtest/gtest.h>

namespace {

WAVEFORMATEX wave(DWORD rate, WORD channels, WORD bits, DWORD bytes_per_second) {
    WAVEFORMATEX format = {};
    format.nSamplesPerSec = rate;
    format.nChannels = channels;
    format.wBitsPerSample = bits;
    format.nAvgBytesPerSec = bytes_per_second;
    return format;
}

struct score_case {
    DWORD rate;
    WORD channels;
    WORD bits;
    DWORD bytes_per_second;
    int32_t score;
};

// Against 44,100 Hz, 2 channels, 16 bits, 16,000 bytes per second.
const score_case score_cases[] = {
    {44100, 2, 16, 16000, 65535}, {48000, 2, 16, 16000, 65535}, {44100, 2, 16, 20000, 65484},
    {44100, 2, 16, 0, 65280},     {40100, 2, 16, 16000, 65279}, {44100, 2, 8, 16000, 56063},
    {44100, 2, 24, 16000, 55807}, {44100, 1, 16, 8000, 55168},  {32000, 2, 16, 16000, 52479},
    {44100, 6, 16, 16000, 48895}, {22050, 2, 16, 16000, 48127},
};

void PrintTo(const score_case &c, std::ostream *out) {
    *out << c.rate << " Hz, " << c.channels << " channels, " << c.bits << " bits, "
         << c.bytes_per_second << " bytes/s -> " << c.score;
}

class FormatScoreTable : public ::testing::TestWithParam<score_case> {};

TEST_P(FormatScoreTable, ScoresAgainstCdQualityRequest) {
    const score_case &c = GetParam();
    WAVEFORMATEX request = wave(44100, 2, 16, 16000);
    EXPECT_EQ(format_score(wave(c.rate, c.channels, c.bits, c.bytes_per_second), request), c.score);
}

INSTANTIATE_TEST_SUITE_P(AllRows, FormatScoreTable, ::testing::ValuesIn(score_cases),
                         [](const auto &info) {
                             const score_case &c = info.param;
                             return std::to_string(c.rate) + "Hz_" + std::to_string(c.channels) +
                                    "ch_" + std::to_string(c.bits) + "bit_" +
                                    std::to_string(c.bytes_per_second) + "Bps";
                         });

TEST(FormatScore, ZeroRequestFieldsGiveFullTerms) {
    WAVEFORMATEX request = wave(0, 0, 0, 16000);
    EXPECT_EQ(format_score(wave(8000, 1, 8, 16000), request), 65535);
    EXPECT_EQ(format_score(wave(96000, 6, 24, 16000), request), 65535);
}

TEST(FormatScore, BitRateTermDependsOnBothByteRates) {
    // A request below 8 bits per second asks for 0 bytes: no bit-rate term.
    EXPECT_EQ(format_score(wave(44100, 2, 16, 16000), wave(44100, 2, 16, 0)), 65280);
    // The largest request (2^32 - 1 bits) leaves every real format term 0.
    EXPECT_EQ(format_score(wave(44100, 2, 16, 16000), wave(44100, 2, 16, 536870911)), 65280);
    // The ratio is symmetric: half or double the bytes both give 128.
    EXPECT_EQ(format_score(wave(44100, 2, 16, 32000), wave(44100, 2, 16, 16000)), 65280 + 128);
}

TEST(FormatScore, RateTermAtWindowEdges) {
    WAVEFORMATEX request = wave(44100, 2, 16, 0);
    // 7,999 Hz away is still within the first window; 8,000 is in the next.
    EXPECT_EQ(format_score(wave(52099, 2, 16, 0), request), 255 * 256);
    EXPECT_EQ(format_score(wave(36101, 2, 16, 0), request), 254 * 256);
    EXPECT_EQ(format_score(wave(52100, 2, 16, 0), request), (50 + 80 + 75) * 256);
}

TEST(FormatScore, ExtremeRatesStayDefined) {
    // The largest differences a 32-bit rate allows, the most negative
    // signed difference included.
    EXPECT_EQ(format_score(wave(0x80000000u, 2, 16, 0), wave(0, 2, 16, 0)), 255 * 256);
    int32_t far_below = format_score(wave(0, 2, 16, 0), wave(0x80000000u, 2, 16, 0));
    EXPECT_EQ(far_below, (0 - 1 + 80 + 75) * 256); // 100 / 268436 rounds to 0
    int32_t far_above = format_score(wave(0xFFFFFFFFu, 2, 16, 0), wave(1, 2, 16, 0));
    EXPECT_EQ(far_above, (100 / 1 + 80 + 75) * 256); // signed difference -2: d is 1
}

} // namespace

// The frame rate a written file records: the rate a frame time stands
// for, and the rates a reader takes back from either attribute name.
#include "recorded_rate.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordedRate, FrameTimesStandForTheRatesHostsGive) {
    const struct {
        int64_t frame_duration; // as the library truncates 10^7 / rate
        int num, den;
    } cases[] = {
        {333666, 30000, 1001}, // 30000/1001
        {333667, 30000, 1001}, // 29.97
        {417083, 24000, 1001}, // 24000/1001
        {417083, 24000, 1001}, // 23.976
        {417188, 23994, 1001}, // the nearest n/1001 within a unit
        {166833, 60000, 1001}, // 60000/1001
        {83416, 120000, 1001}, // 120000/1001
        {333333, 30, 1},       // 30
        {400000, 25, 1},       // 25, not 25025/1001
        {666666, 15, 1},       // 15
        {800000, 25, 2},       // 12.5
        {10000000, 1, 1},      // 1
        {600000000, 1, 60},    // one a minute
        {10000, 1000, 1},      // 1,000
        {333668, 46813, 1562}, // none within a unit: the nearest of small terms
    };
    for (const auto &c : cases) {
        AVRational rate = ffrt::rate_of_frame_duration(c.frame_duration);
        EXPECT_EQ(c.num, rate.num) << c.frame_duration;
        EXPECT_EQ(c.den, rate.den) << c.frame_duration;
    }
}

AVRational recorded(const std::vector<std::pair<const char *, const char *>> &tags) {
    AVDictionary *metadata = nullptr;
    for (const auto &tag : tags)
        av_dict_set(&metadata, tag.first, tag.second, 0);
    AVRational rate = ffrt::recorded_rate(metadata);
    av_dict_free(&metadata);
    return rate;
}

// A reader takes a rate from one frame a minute to 1,000 a second, under
// this runtime's name first and under the name earlier files used.
TEST(RecordedRate, ReaderTakesRatesAWriterCouldMeanUnderEitherName) {
    const struct {
        const char *text;
        int num, den; // 0/1: refused
    } cases[] = {
        {"25", 25, 1},
        {"30000/1001", 30000, 1001},
        {"1000", 1000, 1},
        {"1001", 0, 1},
        {"1000001/1000", 0, 1},
        {"999999", 0, 1},
        {"1/60", 1, 60},
        {"1/61", 0, 1},
        {"0", 0, 1},
        {"-25", 0, 1},
        {"pal", 0, 1},
        {"", 0, 1},
    };
    for (const auto &c : cases) {
        for (const char *key : {ffrt::recorded_rate_key, ffrt::earlier_recorded_rate_key}) {
            AVRational rate = recorded({{key, c.text}});
            EXPECT_EQ(c.num, rate.num) << key << " " << c.text;
            EXPECT_EQ(c.den, rate.den) << key << " " << c.text;
        }
    }
    AVRational both = recorded(
        {{ffrt::earlier_recorded_rate_key, "25"}, {ffrt::recorded_rate_key, "30000/1001"}});
    EXPECT_EQ(30000, both.num);
    AVRational fallback =
        recorded({{ffrt::recorded_rate_key, "pal"}, {ffrt::earlier_recorded_rate_key, "15"}});
    EXPECT_EQ(15, fallback.num);
    EXPECT_EQ(1, fallback.den);
    EXPECT_EQ(0, recorded({}).num);
}

} // namespace

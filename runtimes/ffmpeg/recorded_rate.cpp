#include "recorded_rate.h"
#include "clock.h"

extern "C" {
#include <libavutil/parseutils.h>
}

#include <cmath>

namespace ffrt {
namespace {

constexpr double units_per_second = static_cast<double>(clock_rate);

// Whether frames at num/den a second are `frame_duration` apart, give or
// take less than one unit.
bool frame_time_fits(int64_t num, int64_t den, int64_t frame_duration) {
    if (num <= 0)
        return false;
    double frame_time = units_per_second * static_cast<double>(den) / static_cast<double>(num);
    return std::fabs(frame_time - static_cast<double>(frame_duration)) < 1;
}

// Rates a writer records: no slower than a frame a minute, no faster than
// the file's millisecond times can tell apart.
bool recordable(AVRational rate) {
    return rate.num > 0 && rate.den > 0 && av_cmp_q(rate, AVRational{1, 60}) >= 0 &&
           av_cmp_q(rate, AVRational{1000, 1}) <= 0;
}

// The text comes from the file: anything that is not a plain positive
// rate (a name such as "pal" included) is no recorded rate, and nor is
// one the writer never records.
AVRational rate_of_text(const AVDictionaryEntry *entry) {
    AVRational rate = {0, 1};
    if (!entry || !entry->value || entry->value[0] < '0' || entry->value[0] > '9' ||
        av_parse_video_rate(&rate, entry->value) < 0 || !recordable(rate))
        return AVRational{0, 1};
    return rate;
}

} // namespace

const char *const recorded_rate_key = "tessra/VideoFrameRate";
const char *const earlier_recorded_rate_key = "WM/VideoFrameRate";

AVRational rate_of_frame_duration(int64_t frame_duration) {
    if (frame_duration <= 0)
        return AVRational{0, 1};
    double per_second = units_per_second / static_cast<double>(frame_duration);
    int64_t whole = std::llround(per_second);
    if (whole <= INT32_MAX && frame_time_fits(whole, 1, frame_duration))
        return AVRational{static_cast<int>(whole), 1};
    // Short frame times fit more than one n/1001: the television rates
    // (24000/1001, 30000/1001, ...) come first.
    int64_t television = std::llround(per_second * 1.001) * 1000;
    int64_t nearest = std::llround(per_second * 1001);
    for (int64_t n : {television, nearest}) {
        if (n <= INT32_MAX && frame_time_fits(n, 1001, frame_duration)) {
            AVRational rate;
            av_reduce(&rate.num, &rate.den, n, 1001, INT32_MAX);
            return rate;
        }
    }
    return av_d2q(per_second, 65535);
}

std::string recorded_rate_text(AVRational rate) {
    if (rate.den == 1)
        return std::to_string(rate.num);
    return std::to_string(rate.num) + "/" + std::to_string(rate.den);
}

AVRational recorded_rate(const AVDictionary *metadata) {
    AVRational rate = rate_of_text(av_dict_get(metadata, recorded_rate_key, nullptr, 0));
    if (rate.num > 0)
        return rate;
    return rate_of_text(av_dict_get(metadata, earlier_recorded_rate_key, nullptr, 0));
}

AVRational frame_time_rate(uint64_t time_per_frame) {
    constexpr uint64_t units = clock_rate;
    // Slower than a frame a minute is no recorded rate; the test also keeps
    // the time within int64_t.
    if (time_per_frame == 0 || time_per_frame > 60 * units)
        return AVRational{0, 1};
    AVRational rate;
    av_reduce(&rate.num, &rate.den, units, static_cast<int64_t>(time_per_frame), INT32_MAX);
    return recordable(rate) ? rate : AVRational{0, 1};
}

} // namespace ffrt

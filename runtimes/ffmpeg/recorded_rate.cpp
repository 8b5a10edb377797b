#include "recorded_rate.h"

extern "C" {
#include <libavutil/parseutils.h>
}

namespace ffrt {

const char *const recorded_rate_key = "WM/VideoFrameRate";

std::string recorded_rate_text(AVRational rate) {
    if (rate.den == 1)
        return std::to_string(rate.num);
    return std::to_string(rate.num) + "/" + std::to_string(rate.den);
}

namespace {

// Rates a writer records: no slower than a frame a minute, no faster than
// the file's millisecond times can tell apart.
bool recordable(AVRational rate) {
    return rate.num > 0 && rate.den > 0 && av_cmp_q(rate, AVRational{1, 60}) >= 0 &&
           av_cmp_q(rate, AVRational{1000, 1}) <= 0;
}

} // namespace

AVRational recorded_rate(const AVDictionary *metadata) {
    const AVDictionaryEntry *entry = av_dict_get(metadata, recorded_rate_key, nullptr, 0);
    AVRational rate = {0, 1};
    // The text comes from the file: anything that is not a plain positive
    // rate (a name such as "pal" included) is no recorded rate, and nor is
    // one the writer never records.
    if (!entry || !entry->value || (entry->value[0] < '0' || entry->value[0] > '9') ||
        av_parse_video_rate(&rate, entry->value) < 0 || !recordable(rate))
        return AVRational{0, 1};
    return rate;
}

AVRational frame_time_rate(uint64_t time_per_frame) {
    constexpr uint64_t units_per_second = 10000000;
    // Slower than a frame a minute is no recorded rate; the test also keeps
    // the time within int64_t.
    if (time_per_frame == 0 || time_per_frame > 60 * units_per_second)
        return AVRational{0, 1};
    AVRational rate;
    av_reduce(&rate.num, &rate.den, units_per_second, static_cast<int64_t>(time_per_frame),
              INT32_MAX);
    return recordable(rate) ? rate : AVRational{0, 1};
}

} // namespace ffrt

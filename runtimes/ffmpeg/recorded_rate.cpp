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

AVRational recorded_rate(const AVDictionary *metadata) {
    const AVDictionaryEntry *entry = av_dict_get(metadata, recorded_rate_key, nullptr, 0);
    AVRational rate = {0, 1};
    // The text comes from the file: anything that is not a plain positive
    // rate (a name such as "pal" included) is no recorded rate, and nor is
    // one the writer never records: slower than a frame a minute, or
    // faster than the file's millisecond times can tell apart.
    if (!entry || !entry->value || (entry->value[0] < '0' || entry->value[0] > '9') ||
        av_parse_video_rate(&rate, entry->value) < 0 || rate.num <= 0 || rate.den <= 0 ||
        av_cmp_q(rate, AVRational{1, 60}) < 0 || av_cmp_q(rate, AVRational{1000, 1}) > 0)
        return AVRational{0, 1};
    return rate;
}

} // namespace ffrt

#include "read/picture_budget.h"

#include "ffmpeg.h"

namespace ffrt {
namespace {

uint64_t picture_bytes(const media_stream &s) {
    uint64_t stride = (static_cast<uint64_t>(s.width) * 3 + 3) & ~uint64_t(3);
    return stride * static_cast<uint64_t>(s.height);
}

} // namespace

void mark_deliverable(std::vector<media_stream> &streams) {
    uint64_t claimed = 0;
    for (media_stream &s : streams) {
        s.deliverable = s.readable && avcodec_find_decoder(s.codec) != nullptr;
        if (!s.deliverable || !s.video)
            continue;
        uint64_t picture = picture_bytes(s);
        s.deliverable = s.width > 0 && s.height > 0 && picture <= picture_budget_bytes - claimed;
        if (s.deliverable)
            claimed += picture;
    }
}

} // namespace ffrt

#include "read/picture_budget.h"

#include "ffmpeg.h"

namespace ffrt {

void mark_deliverable(std::vector<media_stream> &streams) {
    uint64_t claimed = 0; // bytes, at most the budget
    for (media_stream &s : streams) {
        s.deliverable = s.readable && avcodec_find_decoder(s.codec) != nullptr;
        if (!s.deliverable || !s.video)
            continue;
        s.deliverable = s.width > 0 && s.height > 0;
        if (!s.deliverable)
            continue;
        // Pixels below 2^62, whose cost might not fit 64 bits: compared
        // against the pixels the rest of the budget pays for.
        uint64_t pixels = static_cast<uint64_t>(s.width) * static_cast<uint64_t>(s.height);
        s.deliverable = pixels <= (picture_budget_bytes - claimed) / video_bytes_per_pixel;
        if (s.deliverable)
            claimed += pixels * video_bytes_per_pixel;
    }
}

} // namespace ffrt

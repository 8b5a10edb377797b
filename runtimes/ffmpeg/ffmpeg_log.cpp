#include "ffmpeg_log.h"

#include "ffmpeg.h"

#include <mutex>

namespace ffrt {

void quiet_ffmpeg_log() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A damaged file makes FFmpeg report at length on the standard
        // error of the host. A host that chose a level of its own keeps it.
        if (av_log_get_level() == AV_LOG_INFO)
            av_log_set_level(AV_LOG_QUIET);
    });
}

} // namespace ffrt

// FFmpeg's messages, which a Windows Media runtime would not print.
#ifndef TESSRA_FFMPEG_FFMPEG_LOG_H
#define TESSRA_FFMPEG_FFMPEG_LOG_H

namespace ffrt {

// Silences FFmpeg's log, once, unless the process has set a level.
void quiet_ffmpeg_log();

} // namespace ffrt

#endif

// FFmpeg's log on the trace's ffmpeg channel: each message one line of the
// trace, with FFmpeg's level and its "[decoder @ address]" prefix.
#ifndef TESSRA_FFMPEG_TRACE_FFMPEG_CHANNEL_H
#define TESSRA_FFMPEG_TRACE_FFMPEG_CHANNEL_H

namespace ffrt {
namespace trace {

// The level of "ffmpeg" alone: FFmpeg's own default, "info".
extern const int default_ffmpeg_level;

// FFmpeg's level named `name` as its command takes it (quiet, panic, fatal,
// error, warning, info, verbose, debug, trace); false when it names none.
bool ffmpeg_level_of(const char *name, int &level);

// On: FFmpeg logs into the trace up to `level`. Off: FFmpeg's log is given
// back its own callback and the level it had before the trace took it.
void route_ffmpeg_log(bool on, int level);

} // namespace trace
} // namespace ffrt

#endif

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

// FFmpeg logs into the trace from now on, up to `level`, whatever level
// the host had set: the user asked for its messages.
void route_ffmpeg_log(int level);

} // namespace trace
} // namespace ffrt

#endif

// Which of the runtime's calls are traced: the channels the variable
// TESSRA_TRACE names, read once, the first time the library asks the
// runtime for an object. Off by default; with every channel off, the
// runtime hands out its own objects and FFmpeg's log stays as it was.
#ifndef TESSRA_FFMPEG_TRACE_CHANNELS_H
#define TESSRA_FFMPEG_TRACE_CHANNELS_H

namespace ffrt {
namespace trace {

// reader: IWMSyncReader and all it hands out; detector: IMediaDet;
// writer: IWMWriter and all it hands out; profile: IWMProfileManager, its
// codec information and the profiles and stream configurations it makes;
// ffmpeg: FFmpeg's own log.
enum class channel { reader, detector, writer, profile, ffmpeg };

const char *channel_name(channel which);

// Reads TESSRA_TRACE the first time it is called; later calls do nothing.
void start();

// Sets the channels from a value written as the variable is ("1", "all",
// "reader,ffmpeg=debug", ...; null or "" for none), as though it were the
// variable's. For tests, which switch the trace on and off in one process.
void configure(const char *value);

bool enabled(channel which);

} // namespace trace
} // namespace ffrt

#endif

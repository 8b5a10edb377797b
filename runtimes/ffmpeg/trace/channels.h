// Which of the runtime's calls are traced: the channels the variable
// TESSRA_TRACE names ("1" or "all", or names joined by commas:
// "reader,ffmpeg=debug"), read once, the first time the library asks the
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

bool enabled(channel which);

} // namespace trace
} // namespace ffrt

#endif

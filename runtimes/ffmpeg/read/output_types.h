// The decoded outputs of an open file's streams, as the reader delivers
// them, and the output properties it hands out for them.
#ifndef TESSRA_FFMPEG_OUTPUT_TYPES_H
#define TESSRA_FFMPEG_OUTPUT_TYPES_H

#include "media_type.h"
#include "read/media_file.h"

namespace ffrt {

// The decoded output of a stream.
wmrt::media_type video_output_type(const media_stream &stream);
wmrt::media_type audio_output_type(const media_stream &stream);
// The largest sample of each.
DWORD video_output_size(const media_stream &stream);
DWORD audio_output_size(const media_stream &stream);

// Properties holding `type`, which they give and never change; null when
// memory runs out.
IWMOutputMediaProps *make_output_props(const wmrt::media_type &type);

} // namespace ffrt

#endif

// The objects a reader hands out besides its samples: its header
// information, its profile with the stream configurations, and the
// properties of its outputs. Each holds the open file's description, so it
// stays valid after the reader is closed or released.
#ifndef TESSRA_FFMPEG_READER_PARTS_H
#define TESSRA_FFMPEG_READER_PARTS_H

#include "media_type.h"
#include "read/media_file.h"

#include <memory>

namespace ffrt {

IWMHeaderInfo *make_header_info(std::shared_ptr<const media_file> file);
IWMProfile *make_file_profile(std::shared_ptr<const media_file> file);
IWMOutputMediaProps *make_output_props(const wmrt::media_type &type);

// The decoded output of a stream, as the reader delivers it.
wmrt::media_type video_output_type(const media_stream &stream);
wmrt::media_type audio_output_type(const media_stream &stream);
// The largest sample of each.
DWORD video_output_size(const media_stream &stream);
DWORD audio_output_size(const media_stream &stream);

} // namespace ffrt

#endif

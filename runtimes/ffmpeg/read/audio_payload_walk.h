// The packets of one audio stream as libavformat's ASF demuxer hands them
// out (each media object reassembled from its payloads, stamped with its
// presentation time less the preroll), read by the file's own data packet
// walk rather than through the demuxer: large reads of the open file into
// bounded buffers, on several threads for a long file, the objects
// reassembled in order on the caller's (asf/media_objects.h).
//
// The walk reproduces the demuxer only on files laid out plainly (what
// asf/media_objects.h calls plain). On anything else it gives up, and the
// caller reads the packets through the demuxer.
#ifndef TESSRA_FFMPEG_AUDIO_PAYLOAD_WALK_H
#define TESSRA_FFMPEG_AUDIO_PAYLOAD_WALK_H

#include "read/input_file.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ffrt {

// One media object of the stream: its time (milliseconds, the demuxer's
// time base) and bytes. Returns false to stop the walk.
using audio_object_visit = std::function<bool(int64_t pts, const uint8_t *data, size_t size)>;

enum class audio_walk { done, unusual, stopped };

// Walks the media objects of stream `number` (1 to 127) of `file` in
// order, reading on at most `threads` threads (the caller's among them);
// unusual, before any object is visited or part-way, where the walk cannot
// give what the demuxer gives.
audio_walk walk_audio_objects(const input_file &file, int number, int threads,
                              const audio_object_visit &visit);

} // namespace ffrt

#endif

// The packets of one audio stream as libavformat's ASF demuxer hands them
// out (each media object reassembled from its payloads, stamped with its
// presentation time less the preroll), read by the file's own data packet
// walk rather than through the demuxer: large sequential reads of the open
// file, and only the stream's own payload bytes copied.
//
// The walk reproduces the demuxer only on files laid out plainly: packets
// of one size that all parse, as many as the Data Object says and the file
// holds, the stream's media objects in order, each whole, uncompressed and
// with plain replicated data, neither encrypted nor spread. On anything else
// it gives up, and the caller reads the packets through the demuxer.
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
// order; unusual, before any object is visited or part-way, where the walk
// cannot give what the demuxer gives.
audio_walk walk_audio_objects(const input_file &file, int number, const audio_object_visit &visit);

} // namespace ffrt

#endif

// One read position in an ASF file: FFmpeg's ASF demuxer opened on the
// file with every stream but one discarded. Each stream the reader
// delivers has its own, so that reading one stream never queues up the
// packets of another. All of a file's demuxers read through one shared
// descriptor (input_file.h), each at its own position.
#ifndef TESSRA_FFMPEG_DEMUXER_H
#define TESSRA_FFMPEG_DEMUXER_H

#include "ffmpeg.h"
#include "read/input_file.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ffrt {

// Where a demuxer's reads go: the shared file and this demuxer's place in
// it.
struct input_position {
    std::shared_ptr<const input_file> file;
    int64_t offset = 0;
};

struct demuxer {
    AVFormatContext *fmt_ctx = nullptr;
    AVIOContext *io = nullptr;
    std::unique_ptr<input_position> position;
    int stream = -1; // index of the stream read; -1: all streams
    AVPacket *pkt = nullptr;
};

// Opens `path` with the ASF demuxer only (no probing of other formats);
// stream -1 keeps every stream. False, with nothing held, on failure.
bool open_demuxer(demuxer &d, const std::string &path, int stream);
void close_demuxer(demuxer &d);

// The next packet of the stream into d.packet: 0, AVERROR_EOF at the end,
// another negative code when the file cannot be read further (also the
// end, for the reader).
int read_packet(demuxer &d);

// Moves to a key frame at or before `timestamp` (stream time base) as the
// demuxer finds it; the caller checks where it really landed.
bool seek_demuxer(demuxer &d, int64_t timestamp);
// Back to the first data packet.
bool rewind_demuxer(demuxer &d);

AVStream *demuxed_stream(const demuxer &d);

} // namespace ffrt

#endif

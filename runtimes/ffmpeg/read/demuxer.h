// One read position in an ASF file: FFmpeg's ASF demuxer opened on the
// file with every stream but one discarded. Each stream the reader
// delivers has its own, so that reading one stream never queues up the
// packets of another. All of a file's demuxers read through one shared
// descriptor (input_file.h), each at its own position.
#ifndef TESSRA_FFMPEG_DEMUXER_H
#define TESSRA_FFMPEG_DEMUXER_H

#include "av_owned.h"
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

class demuxer {
  public:
    // Opens `path` with the ASF demuxer only (no probing of other formats);
    // stream -1 keeps every stream. 0, or the AVERROR (AVERROR(ENOENT) and
    // the like for a file that cannot be opened, AVERROR_STREAM_NOT_FOUND
    // for a stream the file lacks) with `out` left as it was.
    static int open(const std::string &path, int stream, std::unique_ptr<demuxer> &out);

    demuxer(const demuxer &) = delete;
    demuxer &operator=(const demuxer &) = delete;

    // The next packet of the stream into pkt(): 0, AVERROR_EOF at the end,
    // another negative code when the file cannot be read further (also the
    // end, for the reader).
    int read_packet();

    // Moves to a key frame at or before `timestamp` (stream time base) as
    // the demuxer finds it; the caller checks where it really landed. 0 or
    // the AVERROR.
    int seek(int64_t timestamp);
    // Back to the first data packet; 0 or the AVERROR.
    int rewind();

    // Reads stream `stream` (an index of the file's) only from now on.
    void keep_only(int stream);

    // The stream read; null when every stream is kept.
    AVStream *stream() const;
    int stream_index() const { return stream_; }
    // The packet read last, owned here until the next read, seek or rewind.
    AVPacket *pkt() const { return pkt_.get(); }
    AVFormatContext *fmt_ctx() const { return fmt_ctx_.get(); }
    const std::shared_ptr<const input_file> &file() const { return position_->file; }

  private:
    demuxer() = default;

    // Destroyed in reverse: the format context first, as it reads through
    // the I/O context, whose callbacks use the position.
    std::unique_ptr<input_position> position_;
    io_context_ptr io_;
    format_input_ptr fmt_ctx_;
    packet_ptr pkt_;
    int stream_ = -1; // index of the stream read; -1: all streams
};

} // namespace ffrt

#endif

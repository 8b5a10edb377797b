// The ASF file: libavformat's ASF muxer over the encoders' packets, the
// header attributes as its metadata, and every failure of the file's
// writing kept until the file is finished.
#ifndef TESSRA_FFMPEG_MUX_H
#define TESSRA_FFMPEG_MUX_H

#include "av_owned.h"

#include <string>
#include <utility>
#include <vector>

namespace ffrt {

// A file-level attribute: its ASF name and its text, both UTF-8.
using text_attribute = std::pair<std::string, std::string>;

// One stream of the file: its encoder and the FOURCC or format tag the
// file gives it.
struct mux_stream {
    const AVCodecContext *enc_ctx;
    unsigned codec_tag;
    AVRational frame_rate; // video: the rate the file records; audio: {0, 1}
};

struct muxer {
    AVFormatContext *fmt_ctx = nullptr;
    std::string path;
    std::vector<int64_t> last_dts; // per stream, in its time base; no_time before the first
    int error = 0;                 // the first failure of the file's writing
    int64_t data_start = 0;        // bytes of the header, where the data packets begin
    int64_t packet_size = 0;       // bytes of each data packet
    ~muxer();
};

// Creates the file and writes its header out to it. On failure (the
// header does not fit either) nothing is left behind: no file, no muxer.
int mux_open(const std::string &path, const std::vector<mux_stream> &streams,
             const std::vector<text_attribute> &attributes, std::unique_ptr<muxer> &out);

// Takes a packet stamped in 100 ns units for `stream`.
int mux_write(muxer &mux, int stream, AVPacket *pkt);

// Writes what is still held, the index and the final header, and closes
// the file; the result is the first failure since the file was opened.
// A file whose writing failed keeps the whole data packets it got, with
// a header that says so, and reads as far as they go.
int mux_finish(muxer &mux);

} // namespace ffrt

#endif

// What FFmpeg's WMA v1/v2 decoder makes of each packet, told from the
// packets' own bytes without decoding them: how many sample frames each
// decoded frame holds and which carries its packet's time. It reads only
// the superframe headers (a 4-bit frame count and the bit offset of the
// first whole frame) and follows the decoder's rules around them:
//
// - a packet holds superframes of block_align bytes each; the decoder takes
//   them one by one, and only the first has the packet's time;
// - with the bit reservoir, a superframe's first frame is the one its
//   predecessor left unfinished: while the reservoir is empty (after a
//   start, a move or an error) it has one frame fewer, and a superframe
//   that finishes none only fills the reservoir;
// - the first 2 x frame_len sample frames a fresh decoder gives are
//   skipped, moving the time of a frame cut by the skip on by what was cut;
// - the flush at the end gives one frame of frame_len.
//
// One thing the headers cannot tell: whether a superframe's last frame
// ends on its last bit, leaving the reservoir empty. That is taken never
// to happen; a reader that decodes checks the places this gives.
//
// Plain bytes in, no FFmpeg types, so that it can join the other parsers
// of ASF data.
#ifndef TESSRA_FFMPEG_WMA_SUPERFRAMES_H
#define TESSRA_FFMPEG_WMA_SUPERFRAMES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ffrt {

// A stream's coding, as its format record gives it.
struct wma_stream {
    int version = 2; // 1 or 2
    int sample_rate = 0;
    int channels = 0;
    int64_t bit_rate = 0;
    int block_align = 0;
    std::vector<uint8_t> extradata;
};

// What the decoder derives from it; `valid` false when it would refuse
// the stream.
struct wma_coding {
    bool valid = false;
    int frame_len = 0;
    bool bit_reservoir = false;
    int byte_offset_bits = 0;
    int block_align = 0;
    // The decoder fills bands with noise of a generator of its own, whose
    // state no decoded output shows.
    bool noise = false;
};

wma_coding wma_coding_of(const wma_stream &s);

// One decoded frame: its sample frames, and whether it carries the
// packet's time (then moved on by `skipped` sample frames).
struct wma_frame {
    int samples = 0;
    bool timed = false;
    int skipped = 0;
};

class wma_superframes {
  public:
    explicit wma_superframes(const wma_coding &c);

    // The frames the decoder gives for the packet `data` (`size` bytes),
    // in order, into `out` (emptied first). False when the decoder would
    // take the packet, or the rest of it, for damaged.
    bool packet(const uint8_t *data, size_t size, std::vector<wma_frame> &out);
    // The frames of the flush at the end.
    void flush(std::vector<wma_frame> &out);

  private:
    // A decoded frame of `samples`, after the skip at the start.
    void give(int samples, bool timed, std::vector<wma_frame> &out);

    wma_coding coding_;
    bool reservoir_ = false; // part of an unfinished frame is held
    int skip_ = 0;           // sample frames still to be skipped
    bool ended_ = false;
    bool flush_timed_ = false; // the last packet was taken whole (or failed first)
};

} // namespace ffrt

#endif

// What FFmpeg's WMA Pro decoder makes of each packet, told from the
// packets' own bytes without decoding them, for streams whose frames carry
// their length (the "length prefix" flag of the format record): each
// frame's length, tile header and trim fields say how many sample frames it
// gives and whether another frame follows in the packet. It follows the
// decoder's rules around them:
//
// - a packet holds blocks of block_align bytes, each with a header: a 4-bit
//   sequence number (a break in it drops the frame the block finishes), and
//   the bits that finish the frame the block before left unfinished;
// - the decoder takes one frame a call; only the packet's first call has
//   the packet's time;
// - the first frame a fresh decoder decodes gives nothing, and every frame
//   gives samples_per_frame sample frames less its trims at start and end;
// - nothing comes out at the end (the decoder keeps no delay).
//
// What the headers cannot tell is whether a frame's coefficients decode;
// that is taken to hold, and a reader that decodes checks the places this
// gives. Anything else out of the ordinary (a frame spanning more than two
// blocks, a frame appended to one already decoded, a broken tile header)
// makes the stream unpredictable: it is then decoded.
//
// Plain bytes in, no FFmpeg types, so that it can join the other parsers
// of ASF data.
#ifndef TESSRA_FFMPEG_WMAPRO_FRAMES_H
#define TESSRA_FFMPEG_WMAPRO_FRAMES_H

#include "read/wma_superframes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ffrt {

// A stream's coding, as its format record gives it.
struct wmapro_stream {
    int sample_rate = 0;
    int channels = 0;
    int block_align = 0;
    std::vector<uint8_t> extradata;
};

// What the decoder derives from it; `valid` false when it would refuse
// the stream or its frames carry no length.
struct wmapro_coding {
    bool valid = false;
    int block_align = 0;
    int log2_frame_size = 0; // bits of a frame's length and of a block's carry-over
    int samples_per_frame = 0;
    int channels = 0; // coded channels
    int max_subframes = 0;
    int min_subframe = 0;      // sample frames of the shortest subframe
    int subframe_len_bits = 0; // bits of a subframe's length code
    bool max_subframe_len_bit = false;
    bool drc = false; // frames carry a dynamic range gain
};

wmapro_coding wmapro_coding_of(const wmapro_stream &s);

class wmapro_frames {
  public:
    explicit wmapro_frames(const wmapro_coding &c);

    // The frames the decoder gives for the packet `data` (`size` bytes),
    // in order, into `out` (emptied first). False when they cannot be told
    // from the headers.
    bool packet(const uint8_t *data, size_t size, std::vector<wma_frame> &out);

  private:
    // Bits [first, first + count) of `data`, then those of a second run.
    struct bit_run {
        const uint8_t *data = nullptr;
        size_t first = 0, count = 0;
    };
    struct frame_bits {
        bit_run head, tail;
        size_t size() const { return head.count + tail.count; }
        unsigned bit(size_t k) const;
    };
    // What the saved frame bits hold: nothing, the start of a frame the
    // next block finishes, or a frame already decoded.
    enum class saved { none, partial, decoded };

    // Reads a frame's header; false when it is out of the ordinary.
    bool frame(const frame_bits &f, bool *more);
    // The end of a decoder call: the frame it decoded (if any) with its
    // trims, into `out`.
    void give(bool decoded, bool timed, std::vector<wma_frame> &out);

    wmapro_coding coding_;
    bool loss_ = true; // the decoder starts as after a lost packet
    unsigned sequence_ = 0;
    bool skip_ = true; // the first frame decoded gives nothing
    int trim_start_ = 0, trim_end_ = 0;
    saved saved_ = saved::none;
    std::vector<uint8_t> saved_bytes_; // the partial frame's bytes
    size_t saved_first_ = 0, saved_count_ = 0;
};

} // namespace ffrt

#endif

// The decoded video of one stream, frame by frame, as a Windows runtime
// hands it out: BGR24, bottom-up, rows padded to 4 bytes, each frame
// converted into the caller's sample memory (bgr_converter.h).
//
// Frames lie on a grid of the stream's frame rate from the clock's origin:
// frame n is at n / rate, and it shows the latest picture whose time is
// nearest to that slot or before it. A packet's time is its presentation
// time, else its decode time, else the time before it plus a frame; the
// pictures the decoder gives, in its output order, take the packets'
// times in rising order. A reordering decoder fed decode times (times that
// rise in file order) gives its first picture `lead` packets in, as
// FFmpeg stamps it: its pictures take the times from the lead-th on, and
// the last ones a frame after another. So a packet the decoder makes no
// picture of repeats the picture before it, a hole in the times repeats
// the last picture until the times go on, and millisecond times, rounded
// or cut, still put picture n at frame n. A packet-order decoder's packet
// timed after one of the packets that follow it is damaged: it takes the
// frame after the last one, so it holds back no picture after it. Frame n
// is the same picture however it is reached.
#ifndef TESSRA_FFMPEG_VIDEO_SOURCE_H
#define TESSRA_FFMPEG_VIDEO_SOURCE_H

#include "clock.h"
#include "ffmpeg.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ffrt {

struct video_decode;

class video_source {
  public:
    // Opens the stream `index` of `path`, whose average frame rate is
    // `rate` (0/1 when unknown: then it is found from the packets' times)
    // and whose pictures start `lead` packet times in (stream_timing);
    // `origin` is the clock's origin in 100 ns units of stream time (the
    // file's first video frame), or negative for this stream's first frame.
    // Without `decode`, no decoder is opened: the packets alone serve
    // last_frame_time. 0, or the AVERROR (AVERROR_INVALIDDATA for a stream
    // that is no usable video, AVERROR_EOF for one without a packet, the
    // decoder's failure) with `out` left as it was.
    static int open(const std::string &path, int index, AVRational rate, int lead, int64_t origin,
                    bool decode, std::unique_ptr<video_source> &out);
    ~video_source();
    video_source(const video_source &) = delete;
    video_source &operator=(const video_source &) = delete;

    // Packets timed after `latest` (100 ns on the file's clock) are damage
    // and passed over from now on: a frame there would make every frame
    // before it a repeat.
    void pass_over_after(int64_t latest);

    // Bytes of one output frame.
    size_t image_size() const;

    // The next frame's time (100 ns on the file's clock), the frame itself
    // decoded only when picture() asks for it: 0, or AVERROR_EOF at the end.
    int next_time(int64_t *time);
    // The picture of the frame next_time gave last, into `image`.
    void picture(uint8_t *image);
    // That picture decoded, not converted (null when there is none), for a
    // caller that converts it itself (bgr_converter of width x height): the
    // source keeps it until it is next used.
    const AVFrame *decoded();
    int width() const;
    // The stream's codec.
    enum AVCodecID codec() const;
    int height() const;

    // Makes the next frame the one whose slot is nearest to `time` (100 ns,
    // on the file's clock; a tie goes to the later frame), decoded by a
    // decoder made anew from a key frame before it, early enough that its
    // pictures are the sequential decode's (decoder_state.h).
    void move(int64_t time);

    // The time of the last frame, from the packets after `from` (100 ns on
    // the file's clock), leaving out times past `limit` (damaged
    // timestamps); -1 when there are none. Reading then needs a move first.
    int64_t last_frame_time(int64_t from, int64_t limit);

    // One frame period, 100 ns units.
    int64_t frame_period() const;

  private:
    explicit video_source(std::unique_ptr<video_decode> state);
    std::unique_ptr<video_decode> state_;
};

// Work video sources did that a source of the same stream finds done when
// another did it first (video_starts.h), counted over the process, for
// tests: packets decoded to find where a seek starts (by decoders
// compared to prove a start, and packets tried as key pictures), packets
// read by end scans.
struct video_work {
    uint64_t proof_decodes = 0;
    uint64_t key_picture_decodes = 0;
    uint64_t end_scan_packets = 0;
    uint64_t start_decodes() const { return proof_decodes + key_picture_decodes; }
};
video_work video_work_done();

// The latest time a packet of a file of this duration (100 ns, 0 when
// unknown) may have before it is taken for damage: a minute past its end.
int64_t damage_limit(int64_t duration);
// A packet's time in its stream's time base: presentation time, else
// decode time, else `previous` plus `step` (or `fallback` with no previous).
int64_t packet_time(const AVPacket *pkt, int64_t previous, int64_t step, int64_t fallback);

// How a stream's packet times become its pictures' times.
struct stream_timing {
    AVRational rate = {0, 1}; // the frame grid; 0/1: none
    // Packet times before the first picture's: a reordering decoder
    // delays its pictures by this many packets, and its times are decode
    // times (they rise in file order), so its first picture is stamped
    // with the time of the packet it came out on.
    int lead = 0;
    int64_t first = no_time; // the first picture's time, 100 ns of stream time
};

// The timing of a stream as its packets' times show it. `found` is
// FFmpeg's average rate (0/1 when it has none), `delay` the pictures its
// decoder holds back (FFmpeg's has_b_frames as its stream analysis found
// it). The rate is `found` when the first 64 pictures lie on frames of it
// to the times' millisecond; else the slowest whole or NTSC
// (n x 1000/1001) rate they all lie on. Times that lie on no such rate (a
// variable rate) get the slowest one up to 240 fps, no slower than the
// pace of their quicker stretches, on which no two of all the stream's
// pictures share a frame; failing that, the one that loses the fewest.
// Two packets are enough: a stream of two frames a second apart runs at one
// frame a second. A rate of 0/1 when there is no rate and fewer than two
// packets have times.
stream_timing timing_from_packets(const std::string &path, int index, AVRational found, int delay);

} // namespace ffrt

#endif

// The decoded video of one stream, frame by frame, as a Windows runtime
// hands it out: BGR24, bottom-up, rows padded to 4 bytes, each frame
// converted into the caller's sample memory (bgr_converter.h).
//
// Every packet of the stream is one frame: a frame the decoder cannot
// produce is delivered as the last good picture (black before the first),
// so frame indices never shift. Times are on the file's clock: frame 0 of
// the stream is at 0.
#ifndef TESSRA_FFMPEG_VIDEO_SOURCE_H
#define TESSRA_FFMPEG_VIDEO_SOURCE_H

#include "bgr_converter.h"
#include "demuxer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ffrt {

struct video_source {
    demuxer input;
    AVCodecContext *codec = nullptr;
    bgr_converter converter;
    AVFrame *held = nullptr; // decoded, not yet delivered
    bool holding = false;
    AVFrame *last_good = nullptr; // the last picture decoded
    bool have_last_good = false;

    // Output geometry.
    int width = 0;
    int height = 0;
    int stride = 0; // bytes per row, a multiple of 4

    AVRational time_base = {1, 1000};
    int64_t origin = 0;     // pts of the stream's first frame
    int64_t frame_step = 1; // one frame period in the time base, at least 1
    int64_t period = 1;     // one frame period, 100 ns units, at least 1

    // Times (pts) of the packets given to the decoder whose frames have not
    // been delivered, in presentation order.
    std::vector<int64_t> pending;
    // Packets read ahead of the decoder (a short forward move), in order.
    std::vector<AVPacket *> ahead;
    size_t ahead_first = 0;
    bool input_ended = false;
    bool flushed = false;
    bool ended = false;
    // After a move: frames before this pts are decoded but not delivered.
    int64_t deliver_from = INT64_MIN;
    int64_t last_delivered = INT64_MIN;

    // Pictures made only when asked for. Where the decoder gives each
    // packet's frame at once and in packet order, a frame's time is its
    // packet's, so frames are handed out from the packets alone and decoded
    // when a picture is asked for; frames passed over for their times only
    // (as the library measures a stream) and then left by a move are never
    // decoded at all. Their packets wait in `ahead`.
    bool lazy = false;
    uint64_t served = 0;  // frames handed out
    uint64_t decoded = 0; // of those, the ones decoded (the last is last_good)
    size_t peeked = 0;    // packets at the front of `ahead` already looked at
    int64_t last_peeked = INT64_MIN;
    std::vector<AVPacket *> spare; // emptied packets, kept for reuse
};

// Opens the stream `index` of `path`, whose average frame rate is `rate`
// (0/1 when unknown); `origin` is the clock's origin in 100 ns units of
// stream time (the file's first video frame), or negative for this
// stream's first frame. False when the stream cannot be decoded or has no
// packet.
bool open_video_source(video_source &v, const std::string &path, int index, AVRational rate,
                       int64_t origin);
// The same without a decoder, for the packets alone: last_frame_time only.
bool open_video_input(video_source &v, const std::string &path, int index, AVRational rate,
                      int64_t origin);
void close_video_source(video_source &v);

// Bytes of one output frame.
size_t video_image_size(const video_source &v);

// The next frame into `image` (video_image_size bytes), with its time in
// 100 ns units on the file's clock. False at the end of the stream. With
// no image the frame is decoded only (it becomes last_good).
bool next_video_frame(video_source &v, uint8_t *image, int64_t *time);

// The next frame's time, as next_video_frame gives it, the frame itself
// decoded only when video_picture asks for it. False at the end.
bool next_video_time(video_source &v, int64_t *time);
// The picture of the frame next_video_time gave last, into `image`.
void video_picture(video_source &v, uint8_t *image);

// Makes the next frame the one whose time is nearest to `time` (100 ns, on
// the file's clock; a tie goes to the later frame), decoded from the key
// frame at or before it.
void move_video_source(video_source &v, int64_t time);

// The time of the last frame, from the packets after `from` (100 ns on the
// file's clock), leaving out times past `limit` (damaged timestamps); -1
// when there are none. Reading then needs a move first.
int64_t last_frame_time(video_source &v, int64_t from, int64_t limit);
// One frame period, 100 ns units.
int64_t video_frame_period(const video_source &v);

// 100 ns units on the file's clock of a pts of the stream, and back (the
// pts at or before the time).
int64_t video_clock(const video_source &v, int64_t pts);
int64_t video_pts(const video_source &v, int64_t time);

} // namespace ffrt

#endif

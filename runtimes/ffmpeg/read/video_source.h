// The decoded video of one stream, frame by frame, as a Windows runtime
// hands it out: BGR24, bottom-up, rows padded to 4 bytes, each frame
// converted into the caller's sample memory (bgr_converter.h).
//
// Frames lie on a grid of the stream's frame rate from the clock's origin:
// frame n is at n / rate, and it shows the latest picture whose time is
// nearest to that slot or before it. A packet's time is its presentation
// time, else its decode time, else the time before it plus a frame; the
// pictures the decoder gives, in its output order, take the packets'
// times in rising order. So a packet the decoder makes no picture of
// repeats the picture before it, a hole in the times repeats the last
// picture until the times go on, and millisecond times, rounded or cut,
// still put picture n at frame n. Frame n is the same picture however it
// is reached.
#ifndef TESSRA_FFMPEG_VIDEO_SOURCE_H
#define TESSRA_FFMPEG_VIDEO_SOURCE_H

#include "clock.h"
#include "read/bgr_converter.h"
#include "read/demuxer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ffrt {

struct video_source {
    std::unique_ptr<demuxer> input;
    AVCodecContext *dec_ctx = nullptr;
    bgr_converter converter;
    AVFrame *held = nullptr;      // a picture just received from the decoder
    AVFrame *last_good = nullptr; // the last picture decoded
    bool have_last_good = false;

    // Output geometry.
    int width = 0;
    int height = 0;
    int stride = 0; // bytes per row, a multiple of 4

    AVRational time_base = {1, 1000};
    AVRational rate = {25, 1}; // frames a second: the grid
    int64_t origin = 0;        // time base units of frame 0
    int64_t frame_step = 1;    // one frame period in the time base, at least 1
    int64_t period = 1;        // one frame period, 100 ns units, at least 1

    // Where pictures come out of the decoder in packet order, one or none
    // for each packet, a packet's slot is known before it is decoded: its
    // frames are handed out from the packets alone and decoded only when a
    // picture is asked for (the library measures a stream by its times).
    // Other decoders reorder: their pictures take the packets' times in
    // rising order.
    bool per_packet = false;

    // Packets read and not yet decoded, in file order. The first `owed`
    // of them belong to frames already handed out.
    std::vector<AVPacket *> ahead;
    size_t ahead_first = 0;
    size_t owed = 0;
    std::vector<AVPacket *> spare;   // emptied packets, kept for reuse
    int64_t previous_time = no_time; // time of the packet read last

    // Reordering decoders: times of the packets fed whose pictures have not
    // come out, rising; the next picture out, with its slot.
    std::vector<int64_t> pending;
    int64_t fed = 0; // packets fed since the decoder started
    bool have_next = false;
    int64_t next_slot = 0;
    bool next_has_picture = false;
    // After a seek that started a reordering decoder on a key frame before
    // the one wanted: the pictures the decoder drops before `resync_key`
    // (the fed packet number of that key frame) leave their times unpaired,
    // which are dropped when it comes out.
    int64_t resync_key = -1;
    std::vector<bool> came_out; // by fed packet number, up to resync_key

    bool input_ended = false;
    bool flushed = false;
    bool ended = false;
    bool needs_seek = false; // the read position was used for something else
    int64_t next_index = 0;  // the frame handed out next
    // Packets timed after this (100 ns on the file's clock) are damage and
    // passed over: a frame there would make every frame before it a repeat.
    int64_t latest = INT64_MAX;
    int64_t last_slot = -1; // slot of the latest picture taken, -1 none
};

// Opens the stream `index` of `path`, whose average frame rate is `rate`
// (0/1 when unknown: then it is found from the packets' times); `origin`
// is the clock's origin in 100 ns units of stream time (the file's first
// video frame), or negative for this stream's first frame. False when the
// stream cannot be decoded or has no packet.
bool open_video_source(video_source &v, const std::string &path, int index, AVRational rate,
                       int64_t origin);
// The same without a decoder, for the packets alone: last_frame_time only.
bool open_video_input(video_source &v, const std::string &path, int index, AVRational rate,
                      int64_t origin);
void close_video_source(video_source &v);

// Bytes of one output frame.
size_t video_image_size(const video_source &v);

// The next frame's time (100 ns on the file's clock), the frame itself
// decoded only when video_picture asks for it. False at the end.
bool next_video_time(video_source &v, int64_t *time);
// The picture of the frame next_video_time gave last, into `image`.
void video_picture(video_source &v, uint8_t *image);

// Makes the next frame the one whose slot is nearest to `time` (100 ns, on
// the file's clock; a tie goes to the later frame), decoded from a key
// frame before it.
void move_video_source(video_source &v, int64_t time);

// The time of the last frame, from the packets after `from` (100 ns on the
// file's clock), leaving out times past `limit` (damaged timestamps); -1
// when there are none. Reading then needs a move first.
int64_t last_frame_time(video_source &v, int64_t from, int64_t limit);
// The latest time a packet of a file of this duration (100 ns, 0 when
// unknown) may have before it is taken for damage: a minute past its end.
int64_t damage_limit(int64_t duration);
// One frame period, 100 ns units.
int64_t video_frame_period(const video_source &v);
// 100 ns units on the file's clock of a time of the stream.
int64_t video_clock(const video_source &v, int64_t pts);

// A packet's time in its stream's time base: presentation time, else
// decode time, else `previous` plus `step` (or `fallback` with no previous).
int64_t packet_time(const AVPacket *packet, int64_t previous, int64_t step, int64_t fallback);

// The frame rate of a stream as its first packets' times show it: `found`
// (FFmpeg's average, 0/1 when it has none) when every packet lies on a
// frame of it to the times' millisecond; else the slowest whole or NTSC
// (n x 1000/1001) rate they all lie on; else `found`, or their average.
// Two packets are enough: a stream of two frames a second apart runs at one
// frame a second. 0/1 when there is no rate and fewer than two packets
// have times.
AVRational rate_from_packets(const std::string &path, int index, AVRational found);

} // namespace ffrt

#endif

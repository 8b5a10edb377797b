// The decoded audio of one stream as 16-bit interleaved PCM at the
// stream's own rate, mono or stereo (more channels are folded down to
// stereo), addressed by sample frame on the file's clock: sample frame n
// sounds at video time n / rate.
//
// Decoded frames follow one another: the first frame's timestamp places
// the stream's start on the clock (audio before the clock's origin is cut
// at the exact sample frame, audio that starts after it is preceded by
// silence), and after that a timestamp moves the sound only across a hole,
// where it runs ahead of the decoded audio by more than hole_seconds (the
// hole is filled with silence). FFmpeg stamps many decoders' frames with
// the time of the packet being fed, which runs ahead of or behind the
// decoded audio by a codec frame or two; that never drops or inserts sound.
//
// At opening the whole stream is decoded once into an index: for every
// packet, where its decoded audio lies and a hash of it. Sources of the
// same stream share it while they read the same open file (input_file.h),
// as the detector's and the reader's do during an open. A move restarts a
// fresh decoder a few packets before the packet that holds its target and
// takes every place from the index, so that audio after a move is the
// sequential decode's audio at the same index; the hashes tell whether the
// fresh decoder has caught up with the sequential one (decoders with a
// noise generator of their own may never do so from an arbitrary packet).
#ifndef TESSRA_FFMPEG_AUDIO_SOURCE_H
#define TESSRA_FFMPEG_AUDIO_SOURCE_H

#include "clock.h"
#include "read/demuxer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ffrt {

// Sample frames in one buffer at most.
constexpr int audio_buffer_frames = 4096;

// How far a timestamp must run ahead of the decoded audio before the gap
// is taken for a hole, in seconds. Packet-stamped decoders (WMA Pro,
// Lossless, Voice, v1 and v2) stamp a frame up to two codec frames (at
// most 130 ms: 2 x 4,096 sample frames at 64 kHz, 2 x 512 at 8 kHz) away
// from where the frames before it end.
constexpr double hole_seconds = 0.2;

// Where the decoded audio of one packet goes, as the sequential decode
// from the first packet gives it; the decoder's flush at the end has an
// entry of its own (size -1).
struct audio_packet {
    int64_t pts = no_time; // the packet's, in the stream's time base
    int size = 0;
    // The placing state before the packet is decoded.
    int64_t expected = 0;
    int64_t deviation = 0;
    bool placing = false;     // a frame has been placed before it
    uint64_t output_hash = 0; // of the frames decoding the packet gives
};

// What decoding a stream once from its first packet gives: every packet,
// the end, and where the stream starts on the clock.
struct audio_index {
    std::vector<audio_packet> packets;
    int64_t end = 0; // the sample frame after the last one
    int64_t origin = 0, first_pts = 0, first_frame = 0;
};

struct audio_source {
    std::unique_ptr<demuxer> input;
    AVCodecContext *dec_ctx = nullptr;
    SwrContext *converter = nullptr;
    AVFrame *frame = nullptr;

    int rate = 0;
    int channels = 0; // delivered: 1 or 2
    int block_align = 0;

    AVRational time_base = {1, 1000};
    int64_t origin = 0;      // the clock's origin, 100 ns units of stream time
    int64_t first_pts = 0;   // timestamp of the first decoded frame
    int64_t first_frame = 0; // its sample frame on the clock
    bool started = false;    // the two above are known

    std::vector<int16_t> staged; // one decoded frame, converted
    int64_t staged_at = 0;       // sample frame of staged[0]
    int64_t staged_frames = 0;

    // Placing: where the next decoded frame goes when it follows on, and
    // how far the last timestamp was from there.
    int64_t expected = 0;
    int64_t deviation = 0;
    bool placing = false;
    int64_t next = 0; // sample frame the next buffer starts at

    std::shared_ptr<audio_index> index; // shared, read only, once made
    bool indexing = false;              // the index is being made
    int64_t fed = -1;                   // packet last given to the decoder
    int64_t stop_before = -1;           // a packet not to give it yet
    uint64_t hash = 0;                  // of the frames of packet `fed` so far
    int matching = 0;                   // packets in a row whose frames matched the index
    bool packet_waiting = false;        // input.packet holds the next packet to feed

    int64_t last_packet_pts = no_time; // of the last packet given to the decoder
    bool input_ended = false;
    bool flushed = false;
    bool ended = false;
};

// Opens the audio stream `index` of `path` and indexes it; `origin` is the
// clock's origin in 100 ns units of stream time (the first video frame's
// time), or negative to start the clock at the stream's first sample frame.
bool open_audio_source(audio_source &a, const std::string &path, int index, int64_t origin);
void close_audio_source(audio_source &a);

// The next buffer: at most audio_buffer_frames sample frames into `out`
// (room for that many), their count and the first one's index. False at
// the end of the stream.
bool next_audio_buffer(audio_source &a, int16_t *out, int64_t *frames, int64_t *first);

// Makes the next buffer start at sample frame `frame` of the clock.
void move_audio_source(audio_source &a, int64_t frame);

// Where the timestamp `pts` puts a decoded frame, in sample frames of the
// clock. A damaged timestamp puts it far away, but never beyond what the
// arithmetic holds.
int64_t audio_place_of(const audio_source &a, int64_t pts);

// Where a decoded frame goes that the frames before it would put at
// `expected` and its timestamp at `stamped` (sample frames of the clock,
// well inside 2^62): at `expected`, unless the timestamp runs ahead of it
// by a hole, more than hole_seconds and by a jump of as much since the
// last timestamp (`deviation`: how far that one was ahead, kept here), and
// by no more than ten seconds (further is damage).
int64_t audio_follow_on(int64_t expected, int64_t stamped, int rate, int64_t *deviation);

// The index of the last sample frame there is, plus one, when it lies
// after `frame`; -1 when nothing lies after it.
int64_t audio_end_from(audio_source &a, int64_t frame);

} // namespace ffrt

#endif

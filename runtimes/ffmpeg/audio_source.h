// The decoded audio of one stream as 16-bit interleaved PCM at the
// stream's own rate, mono or stereo (more channels are folded down to
// stereo), addressed by sample frame on the file's clock: sample frame n
// sounds at video time n / rate. Decoded audio before the clock's origin is
// cut at the exact sample frame; audio that starts after it, and any gap
// the file's timestamps leave, is filled with silence.
//
// A decoded frame's place comes from its timestamp, which ASF keeps in
// whole milliseconds: it is put on the grid of the codec's frame length,
// where the timestamp allows, and sequential frames simply follow each
// other, so a sample frame has the same index however it was reached.
#ifndef TESSRA_FFMPEG_AUDIO_SOURCE_H
#define TESSRA_FFMPEG_AUDIO_SOURCE_H

#include "demuxer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ffrt {

// Sample frames in one buffer at most.
constexpr int audio_buffer_frames = 4096;

struct audio_source {
    demuxer input;
    AVCodecContext *codec = nullptr;
    SwrContext *converter = nullptr;
    AVFrame *frame = nullptr;

    int rate = 0;
    int channels = 0; // delivered: 1 or 2
    int block_align = 0;

    AVRational time_base = {1, 1000};
    int64_t origin = 0;      // the clock's origin, 100 ns units of stream time
    int64_t first_pts = 0;   // timestamp of the first decoded frame
    int64_t first_frame = 0; // its sample frame on the clock
    int quantum = 0;         // the codec's frame length, 0 when it has none

    std::vector<int16_t> staged; // one decoded frame, converted
    int64_t staged_at = 0;       // sample frame of staged[0]
    int64_t staged_frames = 0;
    int64_t expected = 0; // sample frame right after the last decoded frame
    bool have_expected = false;
    int64_t next = 0; // sample frame the next buffer starts at

    int64_t last_packet_pts = AV_NOPTS_VALUE; // of the last packet given to the decoder
    bool input_ended = false;
    bool flushed = false;
    bool ended = false;
};

// Opens the audio stream `index` of `path`; `origin` is the clock's origin
// in 100 ns units of stream time (the first video frame's time), or
// negative to start the clock at the stream's first sample frame.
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

// The index of the last sample frame there is, plus one, as reached by
// decoding from `frame` on; -1 when nothing lies after it (the source is
// left at its end).
int64_t audio_end_from(audio_source &a, int64_t frame);

} // namespace ffrt

#endif

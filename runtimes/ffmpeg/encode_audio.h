// Encoding the writer's audio input: 16-bit interleaved PCM at the
// stream's rate and channel count, converted for the encoder with
// libswresample and cut into the encoder's fixed frames.
#ifndef TESSRA_FFMPEG_ENCODE_AUDIO_H
#define TESSRA_FFMPEG_ENCODE_AUDIO_H

#include "av_owned.h"
#include "codec_catalogue.h"

#include <cstddef>
#include <cstdint>

namespace ffrt {

struct audio_settings {
    const audio_codec *codec = nullptr;
    int sample_rate = 0;
    int channels = 0;
    int64_t bit_rate = 0; // bits per second
};

struct audio_encoder {
    audio_settings settings;
    codec_context_ptr context;
    resampler_ptr converter; // s16 interleaved to the encoder's format
    audio_fifo_ptr pending;  // converted samples not yet a whole frame
    frame_ptr frame;
    packet_ptr packet;
    bool started = false;     // the first PCM has arrived
    int64_t first_time = 0;   // its time, 100 ns units
    int64_t samples_sent = 0; // to the encoder, the leading silence included
};

// An encoder context for the codec, opened at these settings; an AVERROR
// when the encoder refuses them.
int audio_encoder_context_open(const audio_settings &settings, codec_context_ptr &context);

int audio_encoder_open(const audio_settings &settings, std::unique_ptr<audio_encoder> &encoder);

// Bytes in one sample frame of the input.
size_t audio_input_block_align(const audio_settings &settings);

// Encodes `length` bytes of PCM whose first sample frame is at `time`;
// the length must be whole sample frames. Packets go to `sink` stamped in
// 100 ns units. The audio runs on from the first PCM's time without
// gaps: each later buffer's samples follow the ones before.
int audio_encode(audio_encoder &encoder, const uint8_t *pcm, size_t length, int64_t time,
                 const packet_sink &sink);
// Encodes what is still pending (the last frame filled with silence) and
// drains the encoder.
int audio_flush(audio_encoder &encoder, const packet_sink &sink);

} // namespace ffrt

#endif

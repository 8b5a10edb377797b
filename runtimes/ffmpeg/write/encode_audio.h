// Encoding the writer's audio input: interleaved integer PCM (16 bits at
// the stream's rate and channel count unless the input is given another
// rate, channel count or depth), converted and resampled for the encoder
// with libswresample and cut into the encoder's fixed frames.
#ifndef TESSRA_FFMPEG_ENCODE_AUDIO_H
#define TESSRA_FFMPEG_ENCODE_AUDIO_H

#include "av_owned.h"
#include "write/codec_catalogue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ffrt {

struct audio_settings {
    const audio_codec *codec = nullptr;
    int sample_rate = 0;
    int channels = 0;
    int64_t bit_rate = 0; // bits per second
    // The PCM the input takes: its rate, its channels and its depth (8
    // bits unsigned, 16, 24 or 32 signed).
    int input_rate = 0;
    int input_channels = 0;
    int input_bits = 16;
};

struct audio_encoder {
    audio_settings settings;
    codec_context_ptr enc_ctx;
    resampler_ptr converter; // the input's PCM to the encoder's format and rate
    audio_fifo_ptr pending;  // converted samples not yet a whole frame
    frame_ptr frame;
    frame_ptr converted;          // scratch for the converter's output
    std::vector<int32_t> widened; // scratch: 24-bit input as 32-bit samples
    packet_ptr pkt;
    bool started = false;     // the first PCM has arrived
    int64_t first_time = 0;   // its time, 100 ns units
    int64_t samples_sent = 0; // to the encoder, the leading silence included
    int64_t input_taken = 0;  // sample frames of PCM handed over
    int64_t samples_made = 0; // samples the converter made of them so far
};

// An encoder context for the codec, opened at these settings; an AVERROR
// when the encoder refuses them.
int audio_encoder_context_open(const audio_settings &settings, codec_context_ptr &enc_ctx);

int audio_encoder_open(const audio_settings &settings, std::unique_ptr<audio_encoder> &encoder);

// Whether the input's PCM is one the encoder can be given: an AVERROR
// when its depth is not one of the four or its conversion cannot be set
// up.
int audio_input_check(const audio_settings &settings);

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

// Encoding the writer's video input: uncompressed frames of the stream's
// geometry as a bottom-up DIB, rows packed back to back, in BGR (24 bits)
// or BGRX (32 bits, told by the sample's length), converted for the
// encoder with libswscale.
#ifndef TESSRA_FFMPEG_ENCODE_VIDEO_H
#define TESSRA_FFMPEG_ENCODE_VIDEO_H

#include "av_owned.h"
#include "write/codec_catalogue.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace ffrt {

struct video_settings {
    const video_codec *codec = nullptr;
    int width = 0;
    int height = 0;
    int64_t frame_duration = 0;        // 100 ns units, above 0
    int64_t bit_rate = 0;              // bits per second
    int quality = 0;                   // 0 (smoothest) to 100 (crispest)
    int64_t max_key_frame_spacing = 0; // 100 ns units; 0 leaves it to the encoder
};

struct video_encoder {
    video_settings settings;
    codec_context_ptr enc_ctx;
    scaler_ptr from_bgr24;
    scaler_ptr from_bgrx;
    frame_ptr frame;
    packet_ptr pkt;
    int64_t frames_sent = 0;
    std::deque<int64_t> times; // of the frames sent and not yet out, in order
};

int video_encoder_context_open(const video_settings &settings, codec_context_ptr &enc_ctx);

int video_encoder_open(const video_settings &settings, std::unique_ptr<video_encoder> &encoder);

// The input depth, in bits, that a sample of `length` bytes has: 24 or
// 32, or 0 when the length fits neither.
int video_input_bit_count(const video_settings &settings, size_t length);

// Encodes one frame at `time` (100 ns units); packets go to `sink`
// stamped in the same units. A length that fits no input depth is
// refused with AVERROR(EINVAL) before anything else happens.
int video_encode(video_encoder &encoder, const uint8_t *data, size_t length, int64_t time,
                 const packet_sink &sink);
int video_flush(video_encoder &encoder, const packet_sink &sink);

} // namespace ffrt

#endif

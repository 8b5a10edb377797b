/*
 * Turns raw frames into stamped packets, one video encoder per stream. Each frame is converted
 * into a single reused AVFrame, numbered by a running count and sent to the encoder, whose ready
 * packets are drained straight away into the sink. The caller's times never enter the encoder:
 * they wait in a queue, and each packet takes the oldest one as it comes out. An encoder must be
 * opened before it is fed, and flushed last so that the frames it still holds come out.
 */
#include "write/encode_video.h"

#include "clock.h"
#include "recorded_rate.h"

#include <algorithm>
#include <climits>

namespace ffrt {
namespace {

// Quality bounds how coarse the quantiser may get: at 0 the rate control
// may use any step (31), at 100 none coarser than 8.
int coarsest_quantiser(int quality) {
    // Integer arithmetic: quality 50 gives 50 * 23 / 100 = 11, so a limit of 20.
    return 31 - std::clamp(quality, 0, 100) * 23 / 100;
}

// Frames between key frames, so that one comes at least as often as the
// spacing asks.
int key_frame_interval(const video_settings &settings) {
    // Rounds down, so key frames never come later than asked: a spacing of 1,000,000 over frames
    // of 300,000 gives 3. A spacing shorter than one frame would give 0 and is raised to 1. The
    // division relies on the frame duration having been checked as above 0.
    int64_t frames = settings.max_key_frame_spacing / settings.frame_duration;
    return static_cast<int>(std::clamp<int64_t>(frames, 1, INT_MAX));
}

int receive_packets(video_encoder &encoder, const packet_sink &sink) {
    for (;;) {
        AVPacket *pkt = encoder.pkt.get();
        int result = avcodec_receive_packet(encoder.enc_ctx.get(), pkt);
        // Neither is a failure: EAGAIN means the encoder wants another frame first, EOF that a
        // flush has drained it.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return 0;
        if (result < 0)
            return result;
        // These encoders keep the frames' order: each packet is the oldest
        // frame still waiting.
        if (encoder.times.empty()) {
            av_packet_unref(pkt);
            return AVERROR_BUG;
        }
        pkt->pts = pkt->dts = encoder.times.front();
        pkt->duration = encoder.settings.frame_duration;
        encoder.times.pop_front();
        result = sink.take(sink.context, pkt);
        // The packet is reused, so its data is released whether or not the sink took it.
        av_packet_unref(pkt);
        if (result < 0)
            return result;
    }
}

SwsContext *scaler_for(video_encoder &encoder, int bit_count) {
    // Each depth gets its own scaler, made on first use and kept, so input may switch between
    // depths from frame to frame. Source and target sizes are equal; only the pixel format
    // changes.
    scaler_ptr &scaler = bit_count == 32 ? encoder.from_bgrx : encoder.from_bgr24;
    if (!scaler) {
        const AVCodecContext *enc_ctx = encoder.enc_ctx.get();
        AVPixelFormat source = bit_count == 32 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24;
        scaler.reset(sws_getContext(enc_ctx->width, enc_ctx->height, source, enc_ctx->width,
                                    enc_ctx->height, enc_ctx->pix_fmt, SWS_BICUBIC, nullptr,
                                    nullptr, nullptr));
    }
    return scaler.get();
}

// Converts the DIB into the frame: its last row is the picture's top one.
int convert_frame(video_encoder &encoder, const uint8_t *data, int bit_count) {
    SwsContext *scaler = scaler_for(encoder, bit_count);
    if (!scaler)
        return AVERROR(ENOMEM);
    AVFrame *frame = encoder.frame.get();
    // The encoder may still hold a reference to the last frame's buffers; this gives the frame
    // fresh ones in that case, so the picture being encoded is not overwritten.
    int result = av_frame_make_writable(frame);
    if (result < 0)
        return result;
    int height = encoder.settings.height;
    int stride = encoder.settings.width * (bit_count / 8);
    // Starts at the last row in memory and steps backwards. At 4x3 and 24 bits the stride is 12,
    // so reading begins at byte 24 and goes on to 12, then 0.
    const uint8_t *top_row = data + static_cast<size_t>(height - 1) * static_cast<size_t>(stride);
    const uint8_t *planes[] = {top_row};
    const int strides[] = {-stride};
    sws_scale(scaler, planes, strides, 0, height, frame->data, frame->linesize);
    return 0;
}

} // namespace

int video_encoder_context_open(const video_settings &settings, codec_context_ptr &enc_ctx) {
    enc_ctx.reset();
    if (!settings.codec || settings.frame_duration <= 0 || settings.bit_rate < 0 ||
        av_image_check_size(static_cast<unsigned>(settings.width),
                            static_cast<unsigned>(settings.height), 0, nullptr) < 0 ||
        settings.width <= 0 || settings.height <= 0)
        return AVERROR(EINVAL);
    const AVCodec *codec = avcodec_find_encoder_by_name(settings.codec->encoder);
    if (!codec || !codec->pix_fmts)
        return AVERROR_ENCODER_NOT_FOUND;
    enc_ctx.reset(avcodec_alloc_context3(codec));
    if (!enc_ctx)
        return AVERROR(ENOMEM);
    enc_ctx->width = settings.width;
    enc_ctx->height = settings.height;
    enc_ctx->pix_fmt = codec->pix_fmts[0];
    // The rate the host gave; the MPEG-4 family's time base takes terms
    // up to 65535 only.
    enc_ctx->framerate = rate_of_frame_duration(settings.frame_duration);
    if (enc_ctx->framerate.num > 65535 || enc_ctx->framerate.den > 65535)
        enc_ctx->framerate = av_d2q(
            static_cast<double>(clock_rate) / static_cast<double>(settings.frame_duration), 65535);
    // A frame time so long that its rate rounds to 0 would leave no valid time base, so one frame
    // a second stands in. Packet times are unaffected, as they come from the queue.
    if (enc_ctx->framerate.num <= 0 || enc_ctx->framerate.den <= 0)
        enc_ctx->framerate = AVRational{1, 1};
    enc_ctx->time_base = av_inv_q(enc_ctx->framerate);
    if (settings.bit_rate > 0) {
        enc_ctx->bit_rate = settings.bit_rate;
        // Rate control allows a few frames' worth of bits either way.
        int64_t tolerance = av_rescale_q(settings.bit_rate * 5, enc_ctx->time_base, {1, 1});
        enc_ctx->bit_rate_tolerance =
            static_cast<int>(std::clamp<int64_t>(tolerance, enc_ctx->bit_rate_tolerance, INT_MAX));
    }
    enc_ctx->qmax = coarsest_quantiser(settings.quality);
    if (settings.max_key_frame_spacing > 0)
        enc_ctx->gop_size = key_frame_interval(settings);
    // Without B-frames, packets leave in the order frames went in, which receive_packets relies on
    // to match times and to set dts equal to pts.
    enc_ctx->max_b_frames = 0;
    // Puts the codec's headers in the context's extradata, from where the muxer copies them into
    // the file header.
    enc_ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(enc_ctx.get(), codec, nullptr);
    if (result < 0)
        enc_ctx.reset();
    return result;
}

int video_encoder_open(const video_settings &settings, std::unique_ptr<video_encoder> &encoder) {
    encoder.reset();
    auto made = std::make_unique<video_encoder>();
    made->settings = settings;
    int result = video_encoder_context_open(settings, made->enc_ctx);
    if (result < 0)
        return result;
    made->frame.reset(av_frame_alloc());
    made->pkt.reset(av_packet_alloc());
    if (!made->frame || !made->pkt)
        return AVERROR(ENOMEM);
    AVFrame *frame = made->frame.get();
    frame->format = made->enc_ctx->pix_fmt;
    frame->width = settings.width;
    frame->height = settings.height;
    // Allocates from the format and size set just above, so those must come first.
    result = av_frame_get_buffer(frame, 0);
    if (result < 0)
        return result;
    encoder = std::move(made);
    return 0;
}

int video_input_bit_count(const video_settings &settings, size_t length) {
    size_t pixels = static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height);
    if (length == pixels * 3)
        return 24;
    if (length == pixels * 4)
        return 32;
    return 0;
}

int video_encode(video_encoder &encoder, const uint8_t *data, size_t length, int64_t time,
                 const packet_sink &sink) {
    int bit_count = video_input_bit_count(encoder.settings, length);
    if (bit_count == 0)
        return AVERROR(EINVAL);
    int result = convert_frame(encoder, data, bit_count);
    if (result < 0)
        return result;
    AVFrame *frame = encoder.frame.get();
    frame->pts = encoder.frames_sent;
    result = avcodec_send_frame(encoder.enc_ctx.get(), frame);
    if (result < 0)
        return result;
    // Counted and queued only once the encoder has accepted the frame, so a refused frame leaves
    // no stray time to shift later packets.
    encoder.frames_sent++;
    encoder.times.push_back(time);
    return receive_packets(encoder, sink);
}

int video_flush(video_encoder &encoder, const packet_sink &sink) {
    // A null frame starts the draining; EOF here means that it had already begun, and is let
    // through.
    int result = avcodec_send_frame(encoder.enc_ctx.get(), nullptr);
    if (result < 0 && result != AVERROR_EOF)
        return result;
    return receive_packets(encoder, sink);
}

} // namespace ffrt

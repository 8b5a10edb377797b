#include "write/encode_audio.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>

namespace ffrt {
namespace {

int receive_packets(audio_encoder &encoder, const packet_sink &sink) {
    AVCodecContext *enc_ctx = encoder.enc_ctx.get();
    for (;;) {
        int result = avcodec_receive_packet(enc_ctx, encoder.pkt.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return 0;
        if (result < 0)
            return result;
        AVPacket *pkt = encoder.pkt.get();
        // The encoder stamps a packet with the first sample its frame
        // decodes to, less its own padding, counted from the first sample
        // it was given. One frame of that is the leading silence: sample
        // frame_size is the first one handed over, and has its time.
        int64_t samples = pkt->pts - enc_ctx->frame_size;
        int64_t time =
            encoder.first_time +
            av_rescale_q(samples, AVRational{1, enc_ctx->sample_rate}, runtime_time_base);
        pkt->pts = pkt->dts = time;
        pkt->duration =
            av_rescale_q(pkt->duration, AVRational{1, enc_ctx->sample_rate}, runtime_time_base);
        result = sink.take(sink.context, pkt);
        av_packet_unref(pkt);
        if (result < 0)
            return result;
    }
}

// Sends one frame of `count` pending samples, silence after them up to
// the encoder's frame size.
int send_frame(audio_encoder &encoder, int count, const packet_sink &sink) {
    AVCodecContext *enc_ctx = encoder.enc_ctx.get();
    AVFrame *frame = encoder.frame.get();
    int result = av_frame_make_writable(frame);
    if (result < 0)
        return result;
    int read =
        av_audio_fifo_read(encoder.pending.get(), reinterpret_cast<void **>(frame->data), count);
    if (read != count)
        return read < 0 ? read : AVERROR_BUG;
    if (count < enc_ctx->frame_size)
        av_samples_set_silence(frame->data, count, enc_ctx->frame_size - count,
                               enc_ctx->ch_layout.nb_channels, enc_ctx->sample_fmt);
    frame->pts = encoder.samples_sent;
    encoder.samples_sent += enc_ctx->frame_size;
    result = avcodec_send_frame(enc_ctx, frame);
    if (result < 0)
        return result;
    return receive_packets(encoder, sink);
}

int send_whole_frames(audio_encoder &encoder, const packet_sink &sink) {
    int frame_size = encoder.enc_ctx->frame_size;
    while (av_audio_fifo_size(encoder.pending.get()) >= frame_size) {
        int result = send_frame(encoder, frame_size, sink);
        if (result < 0)
            return result;
    }
    return 0;
}

// FFmpeg's WMA decoders give nothing for the first frame they decode, so
// one frame of silence goes ahead of the first PCM. Its packets are
// stamped before the PCM's time, which ASF's preroll leaves room for.
int add_leading_silence(audio_encoder &encoder) {
    AVCodecContext *enc_ctx = encoder.enc_ctx.get();
    AVFrame *frame = encoder.frame.get();
    int result = av_frame_make_writable(frame);
    if (result < 0)
        return result;
    av_samples_set_silence(frame->data, 0, enc_ctx->frame_size, enc_ctx->ch_layout.nb_channels,
                           enc_ctx->sample_fmt);
    result = av_audio_fifo_write(encoder.pending.get(), reinterpret_cast<void **>(frame->data),
                                 enc_ctx->frame_size);
    return result < 0 ? result : 0;
}

AVSampleFormat input_sample_format(int bits) {
    switch (bits) {
    case 8:
        return AV_SAMPLE_FMT_U8;
    case 16:
        return AV_SAMPLE_FMT_S16;
    case 24: // widened to 32 bits before conversion
    case 32:
        return AV_SAMPLE_FMT_S32;
    default:
        return AV_SAMPLE_FMT_NONE;
    }
}

// The speakers of a WAVE file's channels when its header names none: the
// default masks of WAVEFORMATEXTENSIBLE, in channel order. FFmpeg's own
// defaults differ (3 channels are 2.1 there, the third the LFE).
uint64_t wave_default_mask(int channels) {
    switch (channels) {
    case 1:
        return AV_CH_LAYOUT_MONO;
    case 2:
        return AV_CH_LAYOUT_STEREO;
    case 3: // FL FR FC
        return AV_CH_LAYOUT_SURROUND;
    case 4: // FL FR BL BR
        return AV_CH_LAYOUT_QUAD;
    case 5: // FL FR FC BL BR
        return AV_CH_LAYOUT_5POINT0_BACK;
    case 6: // FL FR FC LFE BL BR
        return AV_CH_LAYOUT_5POINT1_BACK;
    case 7: // FL FR FC LFE BL BR BC
        return AV_CH_LAYOUT_6POINT1_BACK;
    case 8: // FL FR FC LFE BL BR SL SR
        return AV_CH_LAYOUT_7POINT1;
    default:
        return 0;
    }
}

// The converter from the input's PCM to the encoder's samples. Mono sound
// into a stereo stream plays the same in both channels, at its own level.
// More channels than the stream has are folded into it, every one but
// the LFE audible, and brought down so that their sum cannot clip: the
// encoder takes float, for which libswresample would otherwise leave the
// folded sum as large as it comes.
int open_converter(const audio_settings &settings, const AVCodecContext &enc_ctx,
                   resampler_ptr &out) {
    out.reset();
    AVSampleFormat input_format = input_sample_format(settings.input_bits);
    if (input_format == AV_SAMPLE_FMT_NONE || settings.input_rate <= 0 ||
        settings.input_channels <= 0 || settings.input_channels > 8)
        return AVERROR(EINVAL);
    AVChannelLayout input_layout;
    AVChannelLayout output_layout = enc_ctx.ch_layout; // default layouts own no memory
    int result =
        av_channel_layout_from_mask(&input_layout, wave_default_mask(settings.input_channels));
    if (result < 0)
        return result;
    SwrContext *converter = nullptr;
    result =
        swr_alloc_set_opts2(&converter, &output_layout, enc_ctx.sample_fmt, enc_ctx.sample_rate,
                            &input_layout, input_format, settings.input_rate, 0, nullptr);
    resampler_ptr owned(converter);
    if (result < 0)
        return result;
    if (settings.input_channels > enc_ctx.ch_layout.nb_channels) {
        result = av_opt_set_double(converter, "rematrix_maxval", 1.0, 0);
        if (result < 0)
            return result;
    }
    if (settings.input_channels == 1 && enc_ctx.ch_layout.nb_channels == 2) {
        const double both[] = {1.0, 1.0};
        result = swr_set_matrix(converter, both, 1);
        if (result < 0)
            return result;
    }
    result = swr_init(converter);
    if (result < 0)
        return result;
    out = std::move(owned);
    return 0;
}

// Input sample frames converted in one step: about one encoder frame of
// output, whatever the ratio of the rates.
int input_step(const audio_encoder &encoder) {
    int64_t step = int64_t{encoder.enc_ctx->frame_size} * encoder.settings.input_rate /
                   encoder.enc_ctx->sample_rate;
    return static_cast<int>(
        std::clamp<int64_t>(step, 1, int64_t{encoder.enc_ctx->frame_size} * 16));
}

// Room for `count` converted samples in the scratch frame.
int reserve_converted(audio_encoder &encoder, int count) {
    if (encoder.converted && encoder.converted->nb_samples >= count)
        return 0;
    const AVCodecContext *enc_ctx = encoder.enc_ctx.get();
    frame_ptr frame(av_frame_alloc());
    if (!frame)
        return AVERROR(ENOMEM);
    frame->format = enc_ctx->sample_fmt;
    frame->sample_rate = enc_ctx->sample_rate;
    frame->nb_samples = std::max(count, enc_ctx->frame_size);
    int result = av_channel_layout_copy(&frame->ch_layout, &enc_ctx->ch_layout);
    if (result >= 0)
        result = av_frame_get_buffer(frame.get(), 0);
    if (result < 0)
        return result;
    encoder.converted = std::move(frame);
    return 0;
}

// 24-bit samples (three bytes, little-endian) as the top bits of 32-bit
// ones, which the converter takes.
const uint8_t *widen(audio_encoder &encoder, const uint8_t *pcm, int count) {
    size_t samples =
        static_cast<size_t>(count) * static_cast<size_t>(encoder.settings.input_channels);
    encoder.widened.resize(samples);
    for (size_t i = 0; i < samples; i++, pcm += 3) {
        uint32_t value = uint32_t{pcm[0]} << 8 | uint32_t{pcm[1]} << 16 | uint32_t{pcm[2]} << 24;
        encoder.widened[i] = static_cast<int32_t>(value);
    }
    return reinterpret_cast<const uint8_t *>(encoder.widened.data());
}

// Converts `count` sample frames of PCM into the pending samples, keeping
// at most `room` of the samples that come out.
int convert_into_pending(audio_encoder &encoder, const uint8_t *pcm, int count, int64_t room) {
    if (encoder.settings.input_bits == 24)
        pcm = widen(encoder, pcm, count);
    int capacity = swr_get_out_samples(encoder.converter.get(), count);
    if (capacity < 0)
        return capacity;
    int result = reserve_converted(encoder, capacity);
    if (result < 0)
        return result;
    AVFrame *out = encoder.converted.get();
    const uint8_t *in[] = {pcm};
    int converted = swr_convert(encoder.converter.get(), out->data, capacity, in, count);
    if (converted < 0)
        return converted;
    int kept = static_cast<int>(std::min<int64_t>(converted, room));
    result = av_audio_fifo_write(encoder.pending.get(), reinterpret_cast<void **>(out->data), kept);
    if (result < 0)
        return result;
    encoder.samples_made += kept;
    return 0;
}

// A resampling converter gives its last samples only once it has seen
// input after them, and nothing at all for a few input samples, however
// it is flushed: silence goes in until the samples out match the input's
// length at the stream's rate, and what comes out past that is dropped.
int convert_last_samples(audio_encoder &encoder) {
    const audio_settings &settings = encoder.settings;
    int64_t wanted = av_rescale_rnd(encoder.input_taken, encoder.enc_ctx->sample_rate,
                                    settings.input_rate, AV_ROUND_NEAR_INF);
    int step = input_step(encoder);
    size_t block_align = audio_input_block_align(settings);
    std::vector<uint8_t> silence(static_cast<size_t>(step) * block_align,
                                 settings.input_bits == 8 ? 0x80 : 0);
    // The filter spans a few dozen input samples, more when it narrows the
    // band for a lower rate.
    int64_t ratio = settings.input_rate / encoder.enc_ctx->sample_rate + 1;
    int64_t silence_left = 64 * ratio + 2 * int64_t{step};
    while (encoder.samples_made < wanted && silence_left > 0) {
        int result =
            convert_into_pending(encoder, silence.data(), step, wanted - encoder.samples_made);
        if (result < 0)
            return result;
        silence_left -= step;
    }
    return 0;
}

int make_frame(audio_encoder &encoder) {
    AVCodecContext *enc_ctx = encoder.enc_ctx.get();
    encoder.frame.reset(av_frame_alloc());
    encoder.pkt.reset(av_packet_alloc());
    if (!encoder.frame || !encoder.pkt)
        return AVERROR(ENOMEM);
    AVFrame *frame = encoder.frame.get();
    frame->format = enc_ctx->sample_fmt;
    frame->sample_rate = enc_ctx->sample_rate;
    frame->nb_samples = enc_ctx->frame_size;
    int result = av_channel_layout_copy(&frame->ch_layout, &enc_ctx->ch_layout);
    if (result < 0)
        return result;
    return av_frame_get_buffer(frame, 0);
}

} // namespace

int audio_encoder_context_open(const audio_settings &settings, codec_context_ptr &enc_ctx) {
    enc_ctx.reset();
    if (!settings.codec || settings.sample_rate <= 0 || settings.channels <= 0 ||
        settings.channels > 8 || settings.bit_rate <= 0)
        return AVERROR(EINVAL);
    const AVCodec *codec = avcodec_find_encoder_by_name(settings.codec->encoder);
    if (!codec || !codec->sample_fmts)
        return AVERROR_ENCODER_NOT_FOUND;
    enc_ctx.reset(avcodec_alloc_context3(codec));
    if (!enc_ctx)
        return AVERROR(ENOMEM);
    enc_ctx->sample_fmt = codec->sample_fmts[0];
    enc_ctx->sample_rate = settings.sample_rate;
    av_channel_layout_default(&enc_ctx->ch_layout, settings.channels);
    enc_ctx->bit_rate = settings.bit_rate;
    enc_ctx->time_base = AVRational{1, settings.sample_rate};
    enc_ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(enc_ctx.get(), codec, nullptr);
    // A codec without fixed frames would need another framing than this.
    if (result >= 0 && enc_ctx->frame_size <= 0)
        result = AVERROR(ENOSYS);
    if (result < 0)
        enc_ctx.reset();
    return result;
}

size_t audio_input_block_align(const audio_settings &settings) {
    return static_cast<size_t>(settings.input_channels) *
           static_cast<size_t>(settings.input_bits / 8);
}

int audio_input_check(const audio_settings &settings) {
    codec_context_ptr enc_ctx;
    int result = audio_encoder_context_open(settings, enc_ctx);
    if (result < 0)
        return result;
    resampler_ptr converter;
    return open_converter(settings, *enc_ctx, converter);
}

int audio_encoder_open(const audio_settings &settings, std::unique_ptr<audio_encoder> &encoder) {
    encoder.reset();
    auto made = std::make_unique<audio_encoder>();
    made->settings = settings;
    int result = audio_encoder_context_open(settings, made->enc_ctx);
    if (result < 0)
        return result;
    result = open_converter(settings, *made->enc_ctx, made->converter);
    if (result < 0)
        return result;
    made->pending.reset(av_audio_fifo_alloc(made->enc_ctx->sample_fmt, settings.channels,
                                            made->enc_ctx->frame_size * 2));
    if (!made->pending)
        return AVERROR(ENOMEM);
    result = make_frame(*made);
    if (result < 0)
        return result;
    encoder = std::move(made);
    return 0;
}

int audio_encode(audio_encoder &encoder, const uint8_t *pcm, size_t length, int64_t time,
                 const packet_sink &sink) {
    size_t block_align = audio_input_block_align(encoder.settings);
    if (block_align == 0 || length % block_align != 0)
        return AVERROR(EINVAL);
    if (length == 0)
        return 0;
    if (!encoder.started) {
        int result = add_leading_silence(encoder);
        if (result < 0)
            return result;
        encoder.started = true;
        encoder.first_time = time;
    }
    size_t remaining = length / block_align;
    int step = input_step(encoder);
    while (remaining > 0) {
        int count = static_cast<int>(std::min<size_t>(remaining, static_cast<size_t>(step)));
        int result = convert_into_pending(encoder, pcm, count, INT64_MAX);
        if (result < 0)
            return result;
        result = send_whole_frames(encoder, sink);
        if (result < 0)
            return result;
        pcm += static_cast<size_t>(count) * block_align;
        remaining -= static_cast<size_t>(count);
        encoder.input_taken += count;
    }
    return 0;
}

int audio_flush(audio_encoder &encoder, const packet_sink &sink) {
    if (!encoder.started)
        return 0;
    int result = convert_last_samples(encoder);
    if (result < 0)
        return result;
    result = send_whole_frames(encoder, sink);
    if (result < 0)
        return result;
    int left = av_audio_fifo_size(encoder.pending.get());
    if (left > 0) {
        result = send_frame(encoder, left, sink);
        if (result < 0)
            return result;
    }
    result = avcodec_send_frame(encoder.enc_ctx.get(), nullptr);
    if (result < 0 && result != AVERROR_EOF)
        return result;
    return receive_packets(encoder, sink);
}

} // namespace ffrt

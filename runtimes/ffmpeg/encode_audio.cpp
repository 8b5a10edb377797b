/*
 * Turns 16-bit PCM into encoded packets: audio_encode converts each piece with swresample and
 * queues it in the pending FIFO, whole frames go from there to the codec, and the codec's packets
 * are drained into the sink. audio_encoder_open must succeed first, and audio_flush comes last,
 * since it puts the codec into draining. Packet times come from a running sample count, not from
 * the times of later buffers. One AVFrame serves both as conversion scratch and as encoder input,
 * so it is made writable before each fill.
 */
#include "encode_audio.h"

#include <algorithm>

namespace ffrt {
namespace {

// Hands over packets until the encoder wants more input (EAGAIN) or has finished (EOF); both count
// as success. One AVPacket is reused for all of them.
int receive_packets(audio_encoder &encoder, const packet_sink &sink) {
    AVCodecContext *context = encoder.context.get();
    for (;;) {
        int result = avcodec_receive_packet(context, encoder.packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return 0;
        if (result < 0)
            return result;
        AVPacket *packet = encoder.packet.get();
        // The encoder stamps a packet with the first sample its frame
        // decodes to, less its own padding, counted from the first sample
        // it was given. One frame of that is the leading silence: sample
        // frame_size is the first one handed over, and has its time.
        int64_t samples = packet->pts - context->frame_size;
        // With 2048-sample frames at 44100 Hz, pts 0 gives samples -2048 and a time 464399 units
        // before first_time; pts 2048 gives first_time itself.
        int64_t time =
            encoder.first_time +
            av_rescale_q(samples, AVRational{1, context->sample_rate}, runtime_time_base);
        packet->pts = packet->dts = time;
        packet->duration =
            av_rescale_q(packet->duration, AVRational{1, context->sample_rate}, runtime_time_base);
        result = sink.take(sink.context, packet);
        // Released before the result is looked at, so that a failing sink leaves no payload
        // behind. The sink cannot count on this packet after it returns.
        av_packet_unref(packet);
        if (result < 0)
            return result;
    }
}

// Sends one frame of `count` pending samples, silence after them up to
// the encoder's frame size.
int send_frame(audio_encoder &encoder, int count, const packet_sink &sink) {
    AVCodecContext *context = encoder.context.get();
    AVFrame *frame = encoder.frame.get();
    // The encoder may still hold the buffers of the frame sent before; in that case this gives the
    // frame new ones instead of overwriting samples in use.
    int result = av_frame_make_writable(frame);
    if (result < 0)
        return result;
    int read =
        av_audio_fifo_read(encoder.pending.get(), reinterpret_cast<void **>(frame->data), count);
    // A short read means `count` was more than the FIFO held; both callers ask for no more than
    // its size.
    if (read != count)
        return read < 0 ? read : AVERROR_BUG;
    // Only the last frame, from audio_flush, can be short: with a frame size of 2048 and 500
    // samples left, 1548 samples of silence start at sample 500.
    if (count < context->frame_size)
        av_samples_set_silence(frame->data, count, context->frame_size - count,
                               context->ch_layout.nb_channels, context->sample_fmt);
    // Counted in samples, as the context's time base is one sample. The count moves on by a whole
    // frame even when part of it is silence.
    frame->pts = encoder.samples_sent;
    encoder.samples_sent += context->frame_size;
    result = avcodec_send_frame(context, frame);
    if (result < 0)
        return result;
    // Draining after each send leaves the encoder ready to take the next frame; otherwise a later
    // send could fail with EAGAIN.
    return receive_packets(encoder, sink);
}

// On success less than one frame stays pending, for the next PCM or the flush to complete.
int send_whole_frames(audio_encoder &encoder, const packet_sink &sink) {
    int frame_size = encoder.context->frame_size;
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
    AVCodecContext *context = encoder.context.get();
    AVFrame *frame = encoder.frame.get();
    int result = av_frame_make_writable(frame);
    if (result < 0)
        return result;
    av_samples_set_silence(frame->data, 0, context->frame_size, context->ch_layout.nb_channels,
                           context->sample_fmt);
    result = av_audio_fifo_write(encoder.pending.get(), reinterpret_cast<void **>(frame->data),
                                 context->frame_size);
    return result < 0 ? result : 0;
}

// Converts `count` sample frames of PCM into the pending samples, through
// the frame's planes as scratch (count is at most the frame size), so
// that a long buffer needs no long scratch.
int convert_into_pending(audio_encoder &encoder, const uint8_t *pcm, int count) {
    AVFrame *frame = encoder.frame.get();
    int result = av_frame_make_writable(frame);
    if (result < 0)
        return result;
    const uint8_t *in[] = {pcm};
    // Rate and channel layout are the same on both sides, so only the sample format changes and no
    // samples are held back for a later call.
    int converted = swr_convert(encoder.converter.get(), frame->data, frame->nb_samples, in, count);
    if (converted < 0)
        return converted;
    result = av_audio_fifo_write(encoder.pending.get(), reinterpret_cast<void **>(frame->data),
                                 converted);
    return result < 0 ? result : 0;
}

int make_converter(audio_encoder &encoder) {
    AVCodecContext *context = encoder.context.get();
    SwrContext *converter = nullptr;
    int result = swr_alloc_set_opts2(&converter, &context->ch_layout, context->sample_fmt,
                                     context->sample_rate, &context->ch_layout, AV_SAMPLE_FMT_S16,
                                     context->sample_rate, 0, nullptr);
    // Owned before the result is checked, so a converter that fails to initialise is still freed
    // with the encoder.
    encoder.converter.reset(converter);
    if (result < 0)
        return result;
    return swr_init(converter);
}

// Needs the opened context, which supplies the format and frame size. Those fields and the channel
// layout must be set before av_frame_get_buffer, which sizes the planes from them.
int make_frame(audio_encoder &encoder) {
    AVCodecContext *context = encoder.context.get();
    encoder.frame.reset(av_frame_alloc());
    encoder.packet.reset(av_packet_alloc());
    if (!encoder.frame || !encoder.packet)
        return AVERROR(ENOMEM);
    AVFrame *frame = encoder.frame.get();
    frame->format = context->sample_fmt;
    frame->sample_rate = context->sample_rate;
    frame->nb_samples = context->frame_size;
    int result = av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    if (result < 0)
        return result;
    return av_frame_get_buffer(frame, 0);
}

} // namespace

// Leaves `context` empty on every failure, so a non-null context is an opened one with a fixed
// frame size.
int audio_encoder_context_open(const audio_settings &settings, codec_context_ptr &context) {
    context.reset();
    if (!settings.codec || settings.sample_rate <= 0 || settings.channels <= 0 ||
        settings.channels > 8 || settings.bit_rate <= 0)
        return AVERROR(EINVAL);
    const AVCodec *codec = avcodec_find_encoder_by_name(settings.codec->encoder);
    if (!codec || !codec->sample_fmts)
        return AVERROR_ENCODER_NOT_FOUND;
    context.reset(avcodec_alloc_context3(codec));
    if (!context)
        return AVERROR(ENOMEM);
    // The encoder's first listed format is taken; make_converter bridges the gap from 16-bit
    // input.
    context->sample_fmt = codec->sample_fmts[0];
    context->sample_rate = settings.sample_rate;
    av_channel_layout_default(&context->ch_layout, settings.channels);
    context->bit_rate = settings.bit_rate;
    context->time_base = AVRational{1, settings.sample_rate};
    // Asks for the codec's setup data in the context's extradata instead of in the packets.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(context.get(), codec, nullptr);
    // A codec without fixed frames would need another framing than this.
    if (result >= 0 && context->frame_size <= 0)
        result = AVERROR(ENOSYS);
    if (result < 0)
        context.reset();
    return result;
}

// Two bytes for each channel's 16-bit sample: stereo gives 4.
size_t audio_input_block_align(const audio_settings &settings) {
    return static_cast<size_t>(settings.channels) * 2;
}

// Builds into `made` and hands it over only when complete, so `encoder` is null after a failure.
// The context comes first because the later parts take their format and frame size from it.
int audio_encoder_open(const audio_settings &settings, std::unique_ptr<audio_encoder> &encoder) {
    encoder.reset();
    auto made = std::make_unique<audio_encoder>();
    made->settings = settings;
    int result = audio_encoder_context_open(settings, made->context);
    if (result < 0)
        return result;
    result = make_converter(*made);
    if (result < 0)
        return result;
    // Two frames are enough: the most ever queued is the leading silence plus one full step of
    // PCM.
    made->pending.reset(av_audio_fifo_alloc(made->context->sample_fmt, settings.channels,
                                            made->context->frame_size * 2));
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
    if (length % block_align != 0)
        return AVERROR(EINVAL);
    // Returns before `started` is set, so an empty buffer does not fix the time of the stream.
    if (length == 0)
        return 0;
    // Only the first buffer's time is kept. If queuing the silence fails, `started` stays false.
    if (!encoder.started) {
        int result = add_leading_silence(encoder);
        if (result < 0)
            return result;
        encoder.started = true;
        encoder.first_time = time;
    }
    size_t remaining = length / block_align;
    int step = encoder.context->frame_size;
    // Steps of at most one frame fit the scratch planes. With a frame size of 2048, a first buffer
    // of 5000 goes in as 2048, 2048 and 904; three frames are sent, the silence among them, and
    // 904 samples stay pending.
    while (remaining > 0) {
        int count = static_cast<int>(std::min<size_t>(remaining, static_cast<size_t>(step)));
        int result = convert_into_pending(encoder, pcm, count);
        if (result < 0)
            return result;
        result = send_whole_frames(encoder, sink);
        if (result < 0)
            return result;
        pcm += static_cast<size_t>(count) * block_align;
        remaining -= static_cast<size_t>(count);
    }
    return 0;
}

// Without any PCM there is nothing to end: no silence was queued, and the sink gets no packets.
int audio_flush(audio_encoder &encoder, const packet_sink &sink) {
    if (!encoder.started)
        return 0;
    int left = av_audio_fifo_size(encoder.pending.get());
    if (left > 0) {
        int result = send_frame(encoder, left, sink);
        if (result < 0)
            return result;
    }
    // A null frame starts draining. AVERROR_EOF means that has already happened, so a second flush
    // is no error.
    int result = avcodec_send_frame(encoder.context.get(), nullptr);
    if (result < 0 && result != AVERROR_EOF)
        return result;
    return receive_packets(encoder, sink);
}

} // namespace ffrt

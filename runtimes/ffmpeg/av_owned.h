// Owning pointers for the records FFmpeg allocates in this runtime, so
// that every path out of a function frees them.
#ifndef TESSRA_FFMPEG_AV_OWNED_H
#define TESSRA_FFMPEG_AV_OWNED_H

#include "clock.h"
#include "ffmpeg.h"

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include <memory>

namespace ffrt {

struct av_deleter {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
    void operator()(SwsContext *scaler) const { sws_freeContext(scaler); }
    void operator()(SwrContext *resampler) const { swr_free(&resampler); }
    void operator()(AVAudioFifo *fifo) const { av_audio_fifo_free(fifo); }
    // A custom I/O context frees its buffer first (FFmpeg may have
    // replaced the one it was given).
    void operator()(AVIOContext *io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

// An opened input: closing it is not freeing a muxer's context.
struct av_input_closer {
    void operator()(AVFormatContext *fmt_ctx) const { avformat_close_input(&fmt_ctx); }
};

using codec_context_ptr = std::unique_ptr<AVCodecContext, av_deleter>;
using frame_ptr = std::unique_ptr<AVFrame, av_deleter>;
using packet_ptr = std::unique_ptr<AVPacket, av_deleter>;
using scaler_ptr = std::unique_ptr<SwsContext, av_deleter>;
using resampler_ptr = std::unique_ptr<SwrContext, av_deleter>;
using audio_fifo_ptr = std::unique_ptr<AVAudioFifo, av_deleter>;
using io_context_ptr = std::unique_ptr<AVIOContext, av_deleter>;
using format_input_ptr = std::unique_ptr<AVFormatContext, av_input_closer>;

// Where an encoder hands each packet it makes; the packet belongs to the
// caller again when take returns. A negative result (an AVERROR) stops
// the encoder's work and is passed back.
struct packet_sink {
    int (*take)(void *context, AVPacket *packet);
    void *context;
};

} // namespace ffrt

#endif

// Owning pointers for the records FFmpeg allocates on the writing side,
// so that every path out of a function frees them.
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
};

using codec_context_ptr = std::unique_ptr<AVCodecContext, av_deleter>;
using frame_ptr = std::unique_ptr<AVFrame, av_deleter>;
using packet_ptr = std::unique_ptr<AVPacket, av_deleter>;
using scaler_ptr = std::unique_ptr<SwsContext, av_deleter>;
using resampler_ptr = std::unique_ptr<SwrContext, av_deleter>;
using audio_fifo_ptr = std::unique_ptr<AVAudioFifo, av_deleter>;

// Where an encoder hands each packet it makes; the packet belongs to the
// caller again when take returns. A negative result (an AVERROR) stops
// the encoder's work and is passed back.
struct packet_sink {
    int (*take)(void *context, AVPacket *packet);
    void *context;
};

} // namespace ffrt

#endif

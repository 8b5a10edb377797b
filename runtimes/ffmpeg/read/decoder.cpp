#include "read/decoder.h"

namespace ffrt {

bool can_decode(const AVStream *stream) {
    return stream && avcodec_find_decoder(stream->codecpar->codec_id) != nullptr;
}

AVCodecContext *open_decoder(const AVStream *stream) {
    if (!stream)
        return nullptr;
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext *context = avcodec_alloc_context3(codec);
    if (!context)
        return nullptr;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    context->pkt_timebase = stream->time_base;
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

} // namespace ffrt

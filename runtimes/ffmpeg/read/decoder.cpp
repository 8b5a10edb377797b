/*
 * Finds FFmpeg's decoder by the stream's codec id and opens it on a single thread, handing the
 * context over only after every step has succeeded.
 */
#include "read/decoder.h"

namespace ffrt {

bool can_decode(const AVStream *stream) {
    return stream && avcodec_find_decoder(stream->codecpar->codec_id) != nullptr;
}

int open_decoder(const AVStream *stream, codec_context_ptr &out) {
    if (!stream)
        return AVERROR(EINVAL);
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return AVERROR_DECODER_NOT_FOUND;
    codec_context_ptr dec_ctx(avcodec_alloc_context3(codec));
    if (!dec_ctx)
        return AVERROR(ENOMEM);
    int result = avcodec_parameters_to_context(dec_ctx.get(), stream->codecpar);
    if (result < 0)
        return result;
    // The decoder needs the unit of the packets' timestamps, which the codec parameters copied
    // above do not carry.
    dec_ctx->pkt_timebase = stream->time_base;
    dec_ctx->thread_count = 1;
    result = avcodec_open2(dec_ctx.get(), codec, nullptr);
    if (result < 0)
        return result;
    out = std::move(dec_ctx);
    return 0;
}

} // namespace ffrt

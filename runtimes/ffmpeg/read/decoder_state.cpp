/*
 * Answers questions about FFmpeg decoding from codec ids, extra data and raw samples alone;
 * nothing is kept between calls, so the functions can be called in any order.
 */
#include "read/decoder_state.h"

#include <cstring>

namespace ffrt {

// The loop filter follows 5 + 11 + 1 = 17 bits, so it is the second highest bit of byte 2, hence
// the mask 0x40. Null parameters or extra data under 4 bytes give false.
bool carries_state_across_key_frames(const AVCodecParameters *parameters) {
    // WMV2's extra data begins with 32 bits, most significant first: the
    // frame rate (5), bit rate (11), mspel (1), loop filter (1), ... Only
    // the loop filter reads the macroblock types an intra picture leaves.
    return parameters && parameters->codec_id == AV_CODEC_ID_WMV2 &&
           parameters->extradata_size >= 4 && (parameters->extradata[2] & 0x40) != 0;
}

bool gives_pictures_it_leaves_alone(enum AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
    case AV_CODEC_ID_WMV3:
    case AV_CODEC_ID_VC1:
    case AV_CODEC_ID_MSMPEG4V1:
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_MPEG4:
        return true;
    default:
        return false;
    }
}

bool same_picture(const AVFrame *a, const AVFrame *b) {
    if (a->format != b->format || a->width != b->width || a->height != b->height)
        return false;
    const AVPixFmtDescriptor *format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(a->format));
    if (!format)
        return false;
    int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(a->format));
    for (int p = 0; p < planes; p++) {
        // Only visible bytes count: the two frames may pad their rows differently, so each is
        // stepped by its own linesize below.
        int bytes = av_image_get_linesize(static_cast<AVPixelFormat>(a->format), a->width, p);
        bool chroma = (p == 1 || p == 2) && !(format->flags & AV_PIX_FMT_FLAG_RGB);
        // Subsampled chroma rounds up: 5 luma rows with a shift of 1 have 3 chroma rows, and
        // rounding down would skip the last.
        int rows = chroma ? AV_CEIL_RSHIFT(a->height, format->log2_chroma_h) : a->height;
        if (bytes <= 0 || !a->data[p] || !b->data[p])
            return false;
        for (int y = 0; y < rows; y++)
            if (std::memcmp(a->data[p] + static_cast<ptrdiff_t>(y) * a->linesize[p],
                            b->data[p] + static_cast<ptrdiff_t>(y) * b->linesize[p],
                            static_cast<size_t>(bytes)) != 0)
                return false;
    }
    return true;
}

} // namespace ffrt

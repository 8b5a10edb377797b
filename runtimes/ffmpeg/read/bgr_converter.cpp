/*
 * Turns a decoded picture of whatever size and pixel format into a BGR24 image of fixed size,
 * stored bottom row first with rows padded to four bytes. convert calls prepare for each picture,
 * which keeps a bicubic libswscale context fitting the source and an intermediate frame; the
 * picture is scaled into that frame and then copied out row by row, flipped. Both are reused from
 * picture to picture, so a converter holds state between calls. A picture that cannot be prepared
 * gives an image of zeros.
 */
#include "read/bgr_converter.h"

#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

namespace ffrt {
namespace {

// A bicubic scaler to BGR24 at `width` x `height` for pictures like
// `picture`, on `threads` threads (more than 1), set up as
// sws_getCachedContext sets one up with the thread count it cannot take;
// null when libswscale refuses it.
scaler_ptr threaded_scaler(const AVFrame *picture, int width, int height, int threads) {
    scaler_ptr scaler(sws_alloc_context());
    if (!scaler)
        return nullptr;
    SwsContext *s = scaler.get();
    // The options have to be in place before sws_init_context, which builds the scaler from them;
    // on a failure the scaler_ptr frees the half-made context.
    if (av_opt_set_int(s, "srcw", picture->width, 0) < 0 ||
        av_opt_set_int(s, "srch", picture->height, 0) < 0 ||
        av_opt_set_int(s, "src_format", picture->format, 0) < 0 ||
        av_opt_set_int(s, "dstw", width, 0) < 0 || av_opt_set_int(s, "dsth", height, 0) < 0 ||
        av_opt_set_int(s, "dst_format", AV_PIX_FMT_BGR24, 0) < 0 ||
        av_opt_set_int(s, "sws_flags", SWS_BICUBIC, 0) < 0 ||
        av_opt_set_int(s, "threads", threads, 0) < 0 || sws_init_context(s, nullptr, nullptr) < 0)
        return nullptr;
    return scaler;
}

} // namespace

// The stride rounds a row up to a multiple of four: width 5 gives 15 bytes, (15 + 3) & ~3 = 16,
// while width 4 stays at 12. A thread count below 1 counts as 1.
bgr_converter::bgr_converter(int width, int height, int threads)
    : width_(width), height_(height), stride_((width * 3 + 3) & ~3),
      threads_(threads > 1 ? threads : 1) {}

bool bgr_converter::prepare(const AVFrame *picture) {
    if (!picture || picture->width <= 0 || picture->height <= 0 || width_ <= 0 || height_ <= 0)
        return false;
    if (threads_ == 1) {
        // Ownership passes through the call: libswscale returns the old context if it still fits,
        // or frees it and makes another, hence release and not get.
        scaler_.reset(sws_getCachedContext(scaler_.release(), picture->width, picture->height,
                                           static_cast<AVPixelFormat>(picture->format), width_,
                                           height_, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr,
                                           nullptr));
    } else if (!scaler_ || picture->width != source_width_ || picture->height != source_height_ ||
               picture->format != source_format_) {
        scaler_.reset();
        scaler_ = threaded_scaler(picture, width_, height_, threads_);
        // Recorded even when the scaler could not be made; the empty scaler_ alone makes the next
        // picture try again.
        source_width_ = picture->width;
        source_height_ = picture->height;
        source_format_ = picture->format;
    }
    if (!scaler_)
        return false;
    // The pixel format need not tell full range from limited, so the frame's flag is carried over;
    // the other settings go back as they were read.
    if (picture->color_range == AVCOL_RANGE_JPEG) {
        int *inverse = nullptr, *table = nullptr, source_range = 0, range = 0, brightness = 0,
            contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(scaler_.get(), &inverse, &source_range, &table, &range,
                                     &brightness, &contrast, &saturation) >= 0 &&
            source_range != 1)
            sws_setColorspaceDetails(scaler_.get(), inverse, 1, table, range, brightness, contrast,
                                     saturation);
    }
    // Depends only on the target size, so one allocation serves all later pictures.
    if (!converted_) {
        frame_ptr frame(av_frame_alloc());
        if (!frame)
            return false;
        frame->format = AV_PIX_FMT_BGR24;
        frame->width = width_;
        frame->height = height_;
        // Alignment 0: the one FFmpeg chooses for this machine, as for the
        // ffmpeg command's frames.
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return false;
        converted_ = std::move(frame);
    }
    return true;
}

void bgr_converter::convert(const AVFrame *picture, uint8_t *image) {
    if (!prepare(picture)) {
        std::memset(image, 0, image_size());
        return;
    }
    AVFrame *out = converted_.get();
    // Only the frame call hands the rows to libswscale's threads.
    if (threads_ > 1) {
        if (sws_scale_frame(scaler_.get(), out, picture) < 0) {
            std::memset(image, 0, image_size());
            return;
        }
    } else {
        sws_scale(scaler_.get(), picture->data, picture->linesize, 0, picture->height, out->data,
                  out->linesize);
    }
    const size_t row = static_cast<size_t>(width_) * 3;
    const size_t padding = static_cast<size_t>(stride_) - row;
    for (int y = 0; y < height_; y++) {
        // With height 3, source row 0 lands at 2 * stride_ and row 2 at 0. Rows go singly because
        // linesize may exceed the row's bytes.
        uint8_t *to = image + static_cast<size_t>(height_ - 1 - y) * stride_;
        std::memcpy(to, out->data[0] + static_cast<ptrdiff_t>(y) * out->linesize[0], row);
        std::memset(to + row, 0, padding);
    }
}

} // namespace ffrt

/*
 * Scales and converts a decoded picture to BGR24 and writes it bottom-up into the caller's buffer.
 * convert first calls prepare, which refreshes the scaler for the picture's present size and
 * format and makes the intermediate frame once. sws_scale then fills that frame, and its rows are
 * copied out in reverse order. Scaler and frame are reused from picture to picture, so one object
 * must not convert two pictures at the same time.
 */
#include "read/bgr_converter.h"

#include <cstring>

namespace ffrt {

bgr_converter::bgr_converter(int width, int height)
    : width_(width), height_(height), stride_((width * 3 + 3) & ~3) {}

bool bgr_converter::prepare(const AVFrame *picture) {
    if (!picture || picture->width <= 0 || picture->height <= 0 || width_ <= 0 || height_ <= 0)
        return false;
    // sws_getCachedContext returns the old context when the parameters still match and otherwise
    // frees it and makes another, so ownership is released to it first; keeping it in scaler_
    // would free it twice.
    scaler_.reset(sws_getCachedContext(scaler_.release(), picture->width, picture->height,
                                       static_cast<AVPixelFormat>(picture->format), width_, height_,
                                       AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler_)
        return false;
    if (picture->color_range == AVCOL_RANGE_JPEG) {
        int *inverse = nullptr, *table = nullptr, source_range = 0, range = 0, brightness = 0,
            contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(scaler_.get(), &inverse, &source_range, &table, &range,
                                     &brightness, &contrast, &saturation) >= 0 &&
            source_range != 1)
            sws_setColorspaceDetails(scaler_.get(), inverse, 1, table, range, brightness, contrast,
                                     saturation);
    }
    // Depends on the target size alone, so one frame serves every picture. It is stored only once
    // it has its buffer, so a failed allocation is tried again with the next picture.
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
    sws_scale(scaler_.get(), picture->data, picture->linesize, 0, picture->height, out->data,
              out->linesize);
    const size_t row = static_cast<size_t>(width_) * 3;
    const size_t padding = static_cast<size_t>(stride_) - row;
    for (int y = 0; y < height_; y++) {
        // With a height of 4, y = 0 goes to row 3 of the image and y = 3 to row 0.
        uint8_t *to = image + static_cast<size_t>(height_ - 1 - y) * stride_;
        std::memcpy(to, out->data[0] + static_cast<ptrdiff_t>(y) * out->linesize[0], row);
        std::memset(to + row, 0, padding);
    }
}

} // namespace ffrt

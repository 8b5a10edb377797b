// Decoded pictures as a Windows runtime hands them out: BGR24, bottom-up,
// rows padded to 4 bytes. libswscale converts each picture (bicubic, as the
// ffmpeg command sets its scaler up) into a frame of its own with the
// alignment the ffmpeg command's frames have, and the rows are copied from
// there into the image, last row first. Converting straight into the
// image's tight rows would not give the same pixels: where a row's width
// rounded up to the converter's vector is longer than the image's row, its
// vector code stops a vector short and leaves the right edge unwritten.
//
// With more than one thread, libswscale converts bands of rows on threads
// of its own, as the ffmpeg command's scale filter has it do: every row is
// computed as on one thread, so the pixels are the same.
#ifndef TESSRA_FFMPEG_BGR_CONVERTER_H
#define TESSRA_FFMPEG_BGR_CONVERTER_H

#include "av_owned.h"

#include <cstddef>
#include <cstdint>

namespace ffrt {

class bgr_converter {
  public:
    bgr_converter() = default;
    // Pictures of `width` x `height` (both above 0), converted on
    // `threads` threads (1: on the caller's).
    bgr_converter(int width, int height, int threads = 1);

    int width() const { return width_; }
    int height() const { return height_; }
    // Bytes of one row (a multiple of 4) and of one image.
    int stride() const { return stride_; }
    size_t image_size() const { return static_cast<size_t>(stride_) * height_; }

    // Converts `picture` into `image` (image_size bytes), scaled to the
    // image's size where the decoder's picture has another. No picture, or
    // one that cannot be converted, gives a black image.
    void convert(const AVFrame *picture, uint8_t *image);

  private:
    bool prepare(const AVFrame *picture);

    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    int threads_ = 1;
    // What the scaler was made for.
    int source_width_ = 0;
    int source_height_ = 0;
    int source_format_ = -1;
    scaler_ptr scaler_;
    frame_ptr converted_; // the aligned picture the scaler writes
};

} // namespace ffrt

#endif

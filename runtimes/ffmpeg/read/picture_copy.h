// Copies of decoded pictures for another thread to read. A picture handed
// from the thread that decodes to the one that converts by a reference
// stays the decoder's buffer: the decoder writes its next pictures into the
// buffers the converting core has just read, and where the two cores share
// no cache (a virtual machine's vCPUs may sit anywhere on its host, and
// move), every line it writes first waits for the other core to give it
// up, which made the decoding a quarter slower. A copy written past the
// caches (streaming stores, on x86) leaves the decoder's buffers to the
// decoding core alone.
#ifndef TESSRA_FFMPEG_PICTURE_COPY_H
#define TESSRA_FFMPEG_PICTURE_COPY_H

#include "av_owned.h"

namespace ffrt {

// Buffers for copies of pictures of one format and size, reused as the
// copies are released (from any thread). A picture of another format or
// size starts a new set; the buffers of the old one are freed as their
// copies are released.
class picture_pool {
  public:
    picture_pool() = default;
    ~picture_pool();
    picture_pool(const picture_pool &) = delete;
    picture_pool &operator=(const picture_pool &) = delete;

    // Makes `copy` (unreferenced) a copy of `picture`: its pixels and
    // properties in a buffer of the pool's. False, with `copy` left
    // unreferenced, where the format cannot be copied plane by plane
    // (palettes, hardware frames) or memory runs out.
    bool copy(const AVFrame *picture, AVFrame *copy);

  private:
    bool prepare(const AVFrame *picture);

    AVBufferPool *pool_ = nullptr;
    int format_ = -1;
    int width_ = 0;
    int height_ = 0;
    int linesize_[4] = {};
    size_t offset_[4] = {};
    int planes_ = 0;
};

} // namespace ffrt

#endif

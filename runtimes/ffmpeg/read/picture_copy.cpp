/*
 * Copies decoded pictures into pooled, aligned buffers. Each copy first has prepare settle the
 * plane layout and the pool, which are kept while format and size stay the same, then takes a
 * buffer, writes the planes row by row, fences the stores and copies the frame's properties last.
 * The layout fields describe the current pool, so they are valid only after prepare has succeeded.
 */
#include "read/picture_copy.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ffrt {
namespace {

// Rows start on this boundary in a copy, so that streaming stores may be
// aligned.
constexpr size_t row_alignment = 64;

// Rounds up to a multiple of 64: 1 gives 64, 64 stays, 65 gives 128. The mask works because the
// alignment is a power of two.
size_t aligned(size_t bytes) {
    return (bytes + row_alignment - 1) & ~(row_alignment - 1);
}

// One row, past the caches where the CPU has streaming stores: `to` is
// aligned to 16 bytes.
void copy_row(uint8_t *to, const uint8_t *from, size_t bytes) {
    size_t done = 0;
#if defined(__SSE2__)
    // Whole 16-byte blocks only; memcpy takes the rest. A row of 100 bytes is six stores and a
    // tail of 4.
    for (; done + 16 <= bytes; done += 16)
        _mm_stream_si128(reinterpret_cast<__m128i *>(to + done),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + done)));
#endif
    std::memcpy(to + done, from + done, bytes - done);
}

// The stores above are ordered before the copy is handed on.
void finish_copy() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

void free_pool(AVBufferPool *&pool) {
    av_buffer_pool_uninit(&pool); // its buffers go as their copies are released
}

} // namespace

picture_pool::~picture_pool() {
    free_pool(pool_);
}

bool picture_pool::prepare(const AVFrame *picture) {
    if (pool_ && picture->format == format_ && picture->width == width_ &&
        picture->height == height_)
        return true;
    free_pool(pool_);
    // A failure below leaves neither pool nor format, so the next call works the layout out
    // afresh.
    format_ = -1;
    AVPixelFormat format = static_cast<AVPixelFormat>(picture->format);
    const AVPixFmtDescriptor *description = av_pix_fmt_desc_get(format);
    if (!description || picture->width <= 0 || picture->height <= 0 ||
        (description->flags &
         (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)))
        return false;
    int planes = av_pix_fmt_count_planes(format);
    if (planes <= 0 || planes > 4)
        return false;
    // Planes lie one after another. For 720x480 YUV 4:2:0, luma rows of 720 bytes become 768 and
    // chroma rows of 360 become 384, giving offsets 0, 368640 and 460800 and a size of 552960.
    size_t size = 0;
    for (int p = 0; p < planes; p++) {
        int bytes = av_image_get_linesize(format, picture->width, p);
        if (bytes <= 0)
            return false;
        bool chroma = p == 1 || p == 2;
        // Subsampled heights round up, so that an odd last row keeps its chroma: 5 rows at a shift
        // of 1 give 3.
        int rows =
            chroma ? AV_CEIL_RSHIFT(picture->height, description->log2_chroma_h) : picture->height;
        size_t linesize = aligned(static_cast<size_t>(bytes));
        if (linesize > static_cast<size_t>(INT32_MAX))
            return false;
        linesize_[p] = static_cast<int>(linesize);
        offset_[p] = size;
        size += linesize * static_cast<size_t>(rows);
    }
    // room to align the buffer's start
    pool_ = av_buffer_pool_init(size + row_alignment, av_buffer_alloc);
    if (!pool_)
        return false;
    planes_ = planes;
    format_ = picture->format;
    width_ = picture->width;
    height_ = picture->height;
    return true;
}

bool picture_pool::copy(const AVFrame *picture, AVFrame *copy) {
    if (!prepare(picture))
        return false;
    const AVPixFmtDescriptor *description =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format_));
    for (int p = 0; p < planes_; p++) {
        int bytes = av_image_get_linesize(static_cast<AVPixelFormat>(format_), width_, p);
        // Also refuses negative line sizes (rows stored bottom-up). Checked before a buffer is
        // taken, so `copy` is still untouched on this return.
        if (!picture->data[p] || picture->linesize[p] < bytes)
            return false; // not the rows a decoder hands out
    }
    AVBufferRef *buffer = av_buffer_pool_get(pool_);
    if (!buffer)
        return false;
    // The one reference that owns the memory of all planes: unreferencing the frame gives the
    // buffer back to the pool.
    copy->buf[0] = buffer;
    uintptr_t start = reinterpret_cast<uintptr_t>(buffer->data);
    // Skips at most 63 bytes, which the extra row_alignment in the pool's buffer size covers.
    uint8_t *base = buffer->data + (aligned(start) - start);
    for (int p = 0; p < planes_; p++) {
        int bytes = av_image_get_linesize(static_cast<AVPixelFormat>(format_), width_, p);
        bool chroma = p == 1 || p == 2;
        int rows = chroma ? AV_CEIL_RSHIFT(height_, description->log2_chroma_h) : height_;
        copy->data[p] = base + offset_[p];
        copy->linesize[p] = linesize_[p];
        for (int y = 0; y < rows; y++)
            copy_row(copy->data[p] + static_cast<ptrdiff_t>(y) * linesize_[p],
                     picture->data[p] + static_cast<ptrdiff_t>(y) * picture->linesize[p],
                     static_cast<size_t>(bytes));
    }
    finish_copy();
    copy->format = format_;
    copy->width = width_;
    copy->height = height_;
    if (av_frame_copy_props(copy, picture) < 0) {
        av_frame_unref(copy);
        return false;
    }
    return true;
}

} // namespace ffrt

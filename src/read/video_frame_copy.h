// The layout of a delivered video frame and the copy of a decoded sample
// into it.
#ifndef TESSRA_READ_VIDEO_FRAME_COPY_H
#define TESSRA_READ_VIDEO_FRAME_COPY_H

#include "lifecycle/wm_handle.h"

#include <cstddef>

struct video_frame_layout {
    size_t row_bytes;   // width x bytes_per_pixel
    size_t rows;        // |height|
    size_t frame_bytes; // rows x row_bytes
    bool bottom_up;     // a positive height: the decoder's rows come bottom row first
};

// The layout of the handle's frames; false when its size cannot be
// represented in the host's 32-bit signed arithmetic (or the width is
// negative), so that no read computes a small or negative size from the
// file's geometry.
bool video_frame_layout_of(const wm_handle *handle, video_frame_layout *layout);

// Writes the frame into `frame`, top row first and rows back to back: from
// a bottom-up sample the last row becomes the first, a top-down one keeps
// its order. A sample of exactly its rows padded to 4 bytes each is read
// with that padding. Only the `length` bytes the sample holds are
// read; what they do not cover is zero.
void video_frame_copy(const video_frame_layout &layout, const BYTE *data, DWORD length,
                      BYTE *frame);

#endif

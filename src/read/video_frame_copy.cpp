#include "read/video_frame_copy.h"

#include <cstdint>
#include <cstring>

bool video_frame_layout_of(const wm_handle *handle, video_frame_layout *layout) {
    const int64_t limit = INT32_MAX;
    int64_t row = static_cast<int64_t>(handle->video.width) * handle->video.bytes_per_pixel;
    int64_t rows = handle->video.height < 0 ? -static_cast<int64_t>(handle->video.height)
                                            : handle->video.height;
    if (row < 0 || row > limit || rows > limit || row * rows > limit)
        return false;
    layout->row_bytes = static_cast<size_t>(row);
    layout->rows = static_cast<size_t>(rows);
    layout->frame_bytes = static_cast<size_t>(row * rows);
    layout->bottom_up = handle->video.height > 0;
    return true;
}

void video_frame_copy(const video_frame_layout &layout, const BYTE *data, DWORD length,
                      BYTE *frame) {
    if (!data)
        length = 0;
    // Uncompressed outputs may lay their rows out as bitmaps do, each padded
    // to a multiple of 4 bytes. Only a sample of exactly that size is read
    // so: a packed sample with a few bytes after its rows is still packed,
    // and reading it padded would shear the picture.
    size_t stride = layout.row_bytes;
    size_t padded = (layout.row_bytes + 3) & ~static_cast<size_t>(3);
    if (padded != layout.row_bytes && layout.rows && length % padded == 0 &&
        length / padded == layout.rows)
        stride = padded;
    for (size_t i = 0; i < layout.rows; i++) {
        size_t source_row = layout.bottom_up ? layout.rows - 1 - i : i;
        size_t offset = source_row * stride;
        size_t held = 0;
        if (offset < length)
            held = length - offset < layout.row_bytes ? length - offset : layout.row_bytes;
        BYTE *target = frame + i * layout.row_bytes;
        if (held)
            std::memcpy(target, data + offset, held);
        std::memset(target + held, 0, layout.row_bytes - held);
    }
}

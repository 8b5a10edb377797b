// The samples the writer hands out for its user to fill.
#ifndef TESSRA_FFMPEG_WRITE_BUFFER_H
#define TESSRA_FFMPEG_WRITE_BUFFER_H

#include "wmsdk/wmsdk.h"

#include <cstddef>

namespace ffrt {

// How far past a frame libswscale may read when it converts the frame: it
// reads rows in whole vectors, beyond the end of a narrow frame's last row.
constexpr size_t scaler_overread = 256;

// A sample of `size` bytes for the writer's user to fill (its length set
// to `size`), with scaler_overread bytes more behind it; null when memory
// runs out.
INSSBuffer *make_write_buffer(DWORD size);

} // namespace ffrt

#endif

// What the writer is made of besides its session: the samples it hands
// out, the check of its output path, and the reading of a profile's
// streams as encoder settings.
#ifndef TESSRA_FFMPEG_WRITE_PARTS_H
#define TESSRA_FFMPEG_WRITE_PARTS_H

#include "write_profile.h"
#include "write_session.h"

#include <string>
#include <vector>

namespace ffrt {

// How far past a frame libswscale may read when it converts the frame: it
// reads rows in whole vectors, beyond the end of a narrow frame's last row.
constexpr size_t scaler_overread = 256;

// A sample of `size` bytes for the writer's user to fill (its length set
// to `size`), with scaler_overread bytes more behind it; null when memory
// runs out.
INSSBuffer *make_write_buffer(DWORD size);

// Whether a file can be written at `path` without creating it: a file
// that may be replaced, or a name in a directory that takes new files.
HRESULT check_output_path(const std::string &path);

// The encoder settings of each stream; false when a stream names no codec
// of the catalogue or no usable geometry, frame time or format.
bool plan_streams(const std::vector<stream_record> &streams, std::vector<stream_plan> &plans);

} // namespace ffrt

#endif

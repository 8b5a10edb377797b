// What the writer is made of besides its session: the samples it hands
// out, the check of its output path, and the reading of a profile's
// streams as encoder settings.
#ifndef TESSRA_FFMPEG_WRITE_PARTS_H
#define TESSRA_FFMPEG_WRITE_PARTS_H

#include "write/write_profile.h"
#include "write/write_session.h"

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

// The type an input takes until its user sets another: RGB of the
// video's geometry, or the audio PCM the plan holds.
wmrt::media_type default_input_type(const stream_plan &plan);
// An input's properties, holding that type; null when memory runs out.
IWMInputMediaProps *make_input_props(const stream_plan &plan);
// Takes the type `props` holds (this runtime's input properties only) as
// the input's: for video only RGB of the stream's geometry, for audio
// integer PCM that the encoder can convert (plan.audio's input fields
// then hold it). NS_E_INVALID_INPUT_FORMAT, the plan unchanged, for any
// other type.
HRESULT set_input_type(stream_plan &plan, IWMInputMediaProps *props);

} // namespace ffrt

#endif

// The writer's inputs: the type each takes and its properties object.
#ifndef TESSRA_FFMPEG_WRITE_INPUTS_H
#define TESSRA_FFMPEG_WRITE_INPUTS_H

#include "media_type.h"
#include "write/write_session.h"

namespace ffrt {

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

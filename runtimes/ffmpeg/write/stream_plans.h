// A profile's streams read as encoder settings.
#ifndef TESSRA_FFMPEG_STREAM_PLANS_H
#define TESSRA_FFMPEG_STREAM_PLANS_H

#include "write/write_profile.h"
#include "write/write_session.h"

#include <vector>

namespace ffrt {

// The encoder settings of each stream; false when a stream names no codec
// of the catalogue or no usable geometry, frame time or format.
bool plan_streams(const std::vector<stream_record> &streams, std::vector<stream_plan> &plans);

} // namespace ffrt

#endif

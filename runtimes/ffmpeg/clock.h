// The runtime's clock: 100-ns units, the clock every Windows Media time is
// on, and the one value that means "no time" (FFmpeg's AV_NOPTS_VALUE, used
// for the runtime's own unknown times too).
#ifndef TESSRA_FFMPEG_CLOCK_H
#define TESSRA_FFMPEG_CLOCK_H

#include "ffmpeg.h"

#include <cstdint>

namespace ffrt {

// Units of the clock in one second.
constexpr int64_t clock_rate = 10000000;

// The clock as FFmpeg's time base; encoders hand their packets over stamped
// in it.
constexpr AVRational runtime_time_base = {1, static_cast<int>(clock_rate)};

constexpr int64_t no_time = AV_NOPTS_VALUE;
static_assert(no_time == INT64_MIN, "no time lies below every time");

} // namespace ffrt

#endif

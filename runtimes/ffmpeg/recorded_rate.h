// The video frame rate a written file records in its header. FFmpeg's ASF
// muxer writes no Extended Stream Properties, so a stream of one or two
// frames would carry no rate that a reader can find again; the writer
// records it as a header attribute and the reader falls back to it.
#ifndef TESSRA_FFMPEG_RECORDED_RATE_H
#define TESSRA_FFMPEG_RECORDED_RATE_H

#include "ffmpeg.h"

#include <cstdint>
#include <string>

namespace ffrt {

// The attribute's name.
extern const char *const recorded_rate_key;

// The rate as the attribute's text: "25", or "30000/1001" where it is not
// whole.
std::string recorded_rate_text(AVRational rate);

// The rate `metadata` records, or {0, 1} when it records none that is a
// positive finite rate.
AVRational recorded_rate(const AVDictionary *metadata);

// The rate of frames `time_per_frame` (100 ns units) apart, as Extended
// Stream Properties give it, or {0, 1} when that is no rate a writer
// records.
AVRational frame_time_rate(uint64_t time_per_frame);

} // namespace ffrt

#endif

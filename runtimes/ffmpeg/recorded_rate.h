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

// The attribute's name: one of this runtime's own, as text. In Windows
// Media "WM/VideoFrameRate" is a DWORD, and FFmpeg's muxer writes texts
// only; files that earlier writers made record the rate as text under
// that name, and are read by it too.
extern const char *const recorded_rate_key;
extern const char *const earlier_recorded_rate_key;

// The rate of frames `frame_duration` apart (100 ns units, above 0): the
// whole rate, else the n/1001 rate, whose frame time is within one unit
// of it (the frame time a host's 30000/1001 or 29.97 truncates to gives
// 30000/1001); else the nearest rate of terms up to 65535.
AVRational rate_of_frame_duration(int64_t frame_duration);

// The rate as the attribute's text: "25", or "30000/1001" where it is not
// whole.
std::string recorded_rate_text(AVRational rate);

// The rate `metadata` records under either name (this runtime's first),
// or {0, 1} when it records none that a writer could have meant: a
// positive rate from one frame a minute to 1,000 a second.
AVRational recorded_rate(const AVDictionary *metadata);

// The rate of frames `time_per_frame` (100 ns units) apart, as Extended
// Stream Properties give it, or {0, 1} when that is no rate a writer
// records.
AVRational frame_time_rate(uint64_t time_per_frame);

} // namespace ffrt

#endif

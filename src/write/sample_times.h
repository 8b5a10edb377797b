// The timestamps of written samples, derived from the counts written so
// far on each stream; the host never passes a time.
#ifndef TESSRA_WRITE_SAMPLE_TIMES_H
#define TESSRA_WRITE_SAMPLE_TIMES_H

#include <cstdint>

// Time of video frame `frame` (from 0) in 100-ns units: frame x 10^7 /
// frame_rate, truncated. Beyond 64 bits it stays at the largest time.
uint64_t video_frame_time(uint32_t frame, double frame_rate);

// Time of the sample frame `position` in 100-ns units: position x 10^7 /
// sample_rate in integers, the remainder dropped.
uint64_t audio_frame_time(uint32_t position, uint32_t sample_rate);

#endif

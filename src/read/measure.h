// Measuring an accepted stream by decoding a few of its samples: whether it
// is usable, and the counts and times through which frame and sample
// indices become reader times.
#ifndef TESSRA_READ_MEASURE_H
#define TESSRA_READ_MEASURE_H

#include "lifecycle/wm_handle.h"

// Needs video_stream, frame_rate (0: the detector gave none) and
// video_duration set. Sets frame_rate, video_always_seek, frame_count,
// video_duration and frame_duration, and video_output = output when the
// stream is usable. Leaves the reader's range where it stopped.
void measure_video_stream(wm_handle *handle, DWORD output);

// Needs audio_stream, sample_rate, block_align and audio_duration set.
// Sets sample_count and audio_duration, and audio_output = output when the
// stream is usable. Leaves the reader's range where it stopped.
void measure_audio_stream(wm_handle *handle, DWORD output);

#endif

// The audio step of wm_create: choosing, among the formats of every audio
// codec, the best match with the requested format tag, and adding it
// unchanged to the profile.
#ifndef TESSRA_WRITE_AUDIO_STREAM_H
#define TESSRA_WRITE_AUDIO_STREAM_H

#include "lifecycle/wm_handle.h"

// Fills block_align and wave_format from the handle's stored request and
// audio_bitrate (0: 128,000 bits per second), then adds the stream. 1 on
// success (has_audio and audio_stream are then set), 0 on failure, with
// every object of the step released either way. On success *chosen
// receives the chosen format's WAVEFORMATEX.
int32_t add_audio_stream(wm_handle *handle, uint32_t audio_bitrate, WAVEFORMATEX *chosen);

#endif

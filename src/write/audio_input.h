// The writer's input for the audio stream. Its default input is PCM in
// the chosen codec format's rate, channels and bits; when that format
// differs from the PCM the host said it would pass, the input is set to
// the host's PCM, so that the writer converts it rather than taking it
// for sound in the format's own terms.
#ifndef TESSRA_WRITE_AUDIO_INPUT_H
#define TESSRA_WRITE_AUDIO_INPUT_H

#include "lifecycle/wm_handle.h"

// Whether the host's PCM (the handle's sample_rate, channels and
// bits_per_sample) differs from `chosen`. A channel or bit count of 0
// asks for nothing, so it never differs.
int32_t audio_input_differs(const wm_handle *handle, const WAVEFORMATEX &chosen);

// Sets the writer's input audio_stream (the profile already given to the
// writer) to the host's PCM: GetInputProps, SetMediaType on the input's
// properties, SetInputProps. The input's properties are released before
// returning. The first failing call's result, else S_OK.
HRESULT set_audio_input(wm_handle *handle);

#endif

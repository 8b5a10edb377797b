/*
 * Tells whether the codec format chosen for the audio stream departs from the host's PCM, and
 * describes that PCM to the writer when it does. The description is built on the stack from the
 * handle's audio fields and travels through the writer's own input properties object. Both
 * block_align and audio_stream must already be set, which add_audio_stream does.
 */
#include "write/audio_input.h"

#include "lifecycle/module_state.h"

namespace {

// A media type as the writer reads it: the WM_MEDIA_TYPE with its
// WAVEFORMATEX right behind it.
struct pcm_media_type {
    WM_MEDIA_TYPE type;
    WAVEFORMATEX wave;
};

void fill_pcm_type(const wm_handle *handle, pcm_media_type &pcm) {
    WAVEFORMATEX &wave = pcm.wave;
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = static_cast<WORD>(handle->audio.channels);
    wave.nSamplesPerSec = handle->audio.sample_rate;
    wave.nBlockAlign = static_cast<WORD>(handle->audio.block_align);
    // Bytes in one second of sound: 44100 samples with a block_align of 4 give 176400.
    wave.nAvgBytesPerSec = handle->audio.sample_rate * handle->audio.block_align;
    wave.wBitsPerSample = static_cast<WORD>(handle->audio.bits_per_sample);
    wave.cbSize = 0;
    WM_MEDIA_TYPE &type = pcm.type;
    type.majortype = WMMEDIATYPE_Audio;
    type.subtype = WMMEDIASUBTYPE_PCM;
    type.bFixedSizeSamples = TRUE;
    type.bTemporalCompression = FALSE;
    type.lSampleSize = handle->audio.block_align;
    type.formattype = WMFORMAT_WaveFormatEx;
    type.pUnk = nullptr;
    type.cbFormat = sizeof(WAVEFORMATEX);
    // This points into pcm itself, so a copy of pcm would still refer to the original's wave.
    type.pbFormat = reinterpret_cast<BYTE *>(&pcm.wave);
}

} // namespace

int32_t audio_input_differs(const wm_handle *handle, const WAVEFORMATEX &chosen) {
    // No exception for 0 here: wm_create adds audio only for a nonzero rate.
    if (chosen.nSamplesPerSec != handle->audio.sample_rate)
        return 1;
    if (handle->audio.channels != 0 && chosen.nChannels != handle->audio.channels)
        return 1;
    return handle->audio.bits_per_sample != 0 &&
           chosen.wBitsPerSample != handle->audio.bits_per_sample;
}

HRESULT set_audio_input(wm_handle *handle) {
    IWMInputMediaProps *input = nullptr;
    HRESULT hr = handle->writer->GetInputProps(handle->audio.audio_stream, &input);
    if (SUCCEEDED(hr)) {
        pcm_media_type pcm = {};
        fill_pcm_type(handle, pcm);
        hr = input->SetMediaType(&pcm.type);
    }
    // SetMediaType alters only the properties object; the writer takes the change through
    // SetInputProps.
    if (SUCCEEDED(hr))
        hr = handle->writer->SetInputProps(handle->audio.audio_stream, input);
    release_interface(input);
    return hr;
}

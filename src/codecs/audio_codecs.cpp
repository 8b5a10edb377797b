// The audio codec catalogue: every installed audio codec with a 44,100 Hz,
// stereo, 16-bit format, built once per process.
#include "codecs/codec_enumeration.h"
#include "codecs/codec_table.h"
#include "tessra.h"
#include "write/fetch_audio_format.h"

#include <cstring>

namespace {

int32_t lists_codec(const WAVEFORMATEX &format) {
    return format.nSamplesPerSec == 44100 && format.nChannels == 2 && format.wBitsPerSample == 16;
}

// Looks through the formats of codec `codec` for the first one that lists
// it, storing each format's tag in the entry on the way; *listed is 1 when
// one was found. A format that is not a WAVEFORMATEX fails the fetch, and
// with it the enumeration.
HRESULT scan_audio_codec(codec_enumeration &run, DWORD codec, codec_entry &entry, int32_t *listed) {
    *listed = 0;
    DWORD format_count = 0;
    HRESULT hr = run.codec_info->GetCodecFormatCount(WMMEDIATYPE_Audio, codec, &format_count);
    if (FAILED(hr))
        return hr;
    for (DWORD format = 0; format < format_count; format++) {
        heap_free(run.block);
        hr = fetch_audio_format(run.codec_info, codec, format, &run.stream_config, &run.props,
                                &run.block);
        if (FAILED(hr))
            return hr;
        WAVEFORMATEX wave;
        std::memcpy(&wave, run.block->pbFormat, sizeof wave);
        entry.codec_id = wave.wFormatTag;
        release_interface(run.stream_config);
        if (lists_codec(wave)) {
            *listed = 1;
            return S_OK;
        }
    }
    return S_OK;
}

} // namespace

int32_t WM_CALL wm_codecs_audio_init(void) {
    return codec_catalogue_init(audio_codecs, WMMEDIATYPE_Audio, scan_audio_codec);
}

const char *WM_CALL wm_codecs_audio_get_name(int32_t index) {
    const codec_entry *entry = codec_table_entry(audio_codecs, index);
    return entry ? entry->name : nullptr;
}

uint32_t WM_CALL wm_codecs_audio_get_codec_id(int32_t index) {
    const codec_entry *entry = codec_table_entry(audio_codecs, index);
    return entry ? entry->codec_id : 0;
}

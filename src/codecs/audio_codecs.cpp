// The audio codec catalogue: every installed audio codec with a 44,100 Hz,
// stereo, 16-bit format, built once per process.
#include "../frame/com.h"
#include "../write/fetch_audio_format.h"
#include "codec_table.h"
#include "tessra.h"

#include <cstring>

namespace {

// What the enumeration holds at any moment; each member is released or
// freed at its end if it was obtained.
struct audio_enumeration {
    IWMProfileManager *manager;
    IWMCodecInfo *codec_info;
    IWMStreamConfig *stream_config;
    IWMMediaProps *props;
    WM_MEDIA_TYPE *block;
};

int32_t lists_codec(const WAVEFORMATEX &format) {
    return format.nSamplesPerSec == 44100 && format.nChannels == 2 && format.wBitsPerSample == 16;
}

// Looks through the formats of codec `codec` for the first one that lists
// it, storing each format's tag in the entry on the way; *listed is 1 when
// one was found. A format that is not a WAVEFORMATEX fails the fetch, and
// with it the enumeration.
HRESULT scan_audio_codec(audio_enumeration &run, DWORD codec, codec_entry &entry, int32_t *listed) {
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

// Lists the codecs into the table, the runtime's last codec first. The
// table is built once the codec count is known; a later failure keeps
// the entries counted so far.
int32_t enumerate_audio_codecs(audio_enumeration &run) {
    if (FAILED(platform_binding.create_profile_manager(&run.manager)))
        return 0;
    if (FAILED(run.manager->QueryInterface(IID_IWMCodecInfo,
                                           reinterpret_cast<void **>(&run.codec_info))))
        return 0;
    DWORD codec_count = 0;
    if (FAILED(run.codec_info->GetCodecInfoCount(WMMEDIATYPE_Audio, &codec_count)))
        return 0;
    if (!codec_table_build(audio_codecs, codec_count))
        return 0;
    for (DWORD codec = codec_count; codec-- > 0;) {
        codec_entry &entry = audio_codecs.entries[audio_codecs.count];
        if (FAILED(codec_name_fetch(run.codec_info, WMMEDIATYPE_Audio, codec, entry)))
            return 0;
        int32_t listed = 0;
        if (FAILED(scan_audio_codec(run, codec, entry, &listed)))
            return 0;
        audio_codecs.count += listed;
    }
    return audio_codecs.count;
}

} // namespace

int32_t WM_CALL wm_codecs_audio_init(void) {
    if (audio_codecs.entries)
        return audio_codecs.count;
    if (!com_ensure())
        return 0;
    audio_enumeration run = {};
    int32_t count = enumerate_audio_codecs(run);
    heap_free(run.block);
    release_interface(run.codec_info);
    // A fetch that failed after getting the format's configuration hands
    // it over all the same.
    release_interface(run.stream_config);
    release_interface(run.props);
    release_interface(run.manager);
    return count;
}

const char *WM_CALL wm_codecs_audio_get_name(int32_t index) {
    const codec_entry *entry = codec_table_entry(audio_codecs, index);
    return entry ? entry->name : nullptr;
}

uint32_t WM_CALL wm_codecs_audio_get_codec_id(int32_t index) {
    const codec_entry *entry = codec_table_entry(audio_codecs, index);
    return entry ? entry->codec_id : 0;
}

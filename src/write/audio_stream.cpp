/*
 * Turns the host's audio request into a stream of the writer's profile. The request is first
 * written into the handle as a WAVEFORMATEX, then the listed codec formats are scored against it
 * and the winner is fetched again and added to the profile. One audio_search carries the
 * interfaces and the current media type block through these steps, and add_audio_stream alone
 * cleans it up at the end, so the helpers can return at the first failure.
 */
#include "write/audio_stream.h"

#include "lifecycle/module_state.h"
#include "write/fetch_audio_format.h"
#include "write/format_score.h"
#include "write/register_stream.h"

#include <cstring>

namespace {

// What the step holds at any moment; each member is released or freed at
// the end of the step if it was obtained.
struct audio_search {
    IWMProfileManager *manager;
    IWMCodecInfo *codec_info;
    IWMStreamConfig *stream_config;
    IWMMediaProps *props;
    WM_MEDIA_TYPE *block;
};

// Frees the previous block and replaces props, but overwrites stream_config without releasing it,
// so the caller must have released that one before fetching again.
HRESULT fetch(audio_search &search, DWORD codec, DWORD format) {
    heap_free(search.block);
    search.block = nullptr;
    return fetch_audio_format(search.codec_info, codec, format, &search.stream_config,
                              &search.props, &search.block);
}

// fetch_audio_format has made sure the WAVEFORMATEX lies inside the block.
WAVEFORMATEX wave_format_of(const audio_search &search) {
    // Copied out bytewise, so the result needs no alignment of pbFormat and outlives the block,
    // which the next fetch frees.
    WAVEFORMATEX format;
    std::memcpy(&format, search.block->pbFormat, sizeof format);
    return format;
}

void fill_request(wm_handle *handle, uint32_t audio_bitrate) {
    handle->audio.block_align = (handle->audio.bits_per_sample >> 3) * handle->audio.channels;
    WAVEFORMATEX &request = handle->audio.wave_format;
    request.nChannels = static_cast<WORD>(handle->audio.channels);
    request.wBitsPerSample = static_cast<WORD>(handle->audio.bits_per_sample);
    request.nSamplesPerSec = handle->audio.sample_rate;
    // The field counts bytes, hence the shift: 128000 bits per second become 16000, the same value
    // a bitrate of 0 gets.
    request.nAvgBytesPerSec = audio_bitrate ? audio_bitrate >> 3 : 16000;
    request.nBlockAlign = static_cast<WORD>(handle->audio.block_align);
}

// Scores every format of every codec, lowest indices first; on equal
// scores the first one met stays chosen. Any failing call, a format that
// is not a WAVEFORMATEX included, ends the search.
HRESULT choose_format(audio_search &search, const wm_handle *handle, DWORD *chosen_codec,
                      DWORD *chosen_format) {
    DWORD codec_count = 0;
    HRESULT hr = search.codec_info->GetCodecInfoCount(WMMEDIATYPE_Audio, &codec_count);
    if (FAILED(hr))
        return hr;
    if (codec_count == 0)
        return E_FAIL;
    int32_t best_score = -1;
    for (DWORD codec = 0; codec < codec_count; codec++) {
        DWORD format_count = 0;
        hr = search.codec_info->GetCodecFormatCount(WMMEDIATYPE_Audio, codec, &format_count);
        if (FAILED(hr))
            return hr;
        for (DWORD format = 0; format < format_count; format++) {
            hr = fetch(search, codec, format);
            if (FAILED(hr))
                return hr;
            WAVEFORMATEX offered = wave_format_of(search);
            // An exact match scores (100 + 80 + 75) * 256 + 255 = 65535. Offering 44100 for a
            // wanted 48000 costs one point of the rate term, giving 65279; the bit rate adds at
            // most 255, so it only decides between formats whose other terms are equal.
            int32_t score = format_score(offered, handle->audio.wave_format);
            if (score > best_score && offered.wFormatTag == handle->write.audio_codec) {
                best_score = score;
                *chosen_codec = codec;
                *chosen_format = format;
            }
            release_interface(search.stream_config);
        }
    }
    // Still -1 when no format carried the requested tag.
    return best_score < 1 ? E_FAIL : S_OK;
}

HRESULT build_audio_stream(audio_search &search, wm_handle *handle, WAVEFORMATEX *chosen) {
    HRESULT hr = platform_binding.create_profile_manager(&search.manager);
    if (FAILED(hr))
        return hr;
    hr = search.manager->QueryInterface(IID_IWMCodecInfo,
                                        reinterpret_cast<void **>(&search.codec_info));
    if (FAILED(hr))
        return hr;
    DWORD codec = 0, format = 0;
    hr = choose_format(search, handle, &codec, &format);
    if (FAILED(hr))
        return hr;
    // The scan released its configurations and left the block of the last format it visited, so
    // the chosen one has to be fetched anew.
    hr = fetch(search, codec, format);
    if (FAILED(hr))
        return hr;
    // The stream takes the codec's format as listed, with its own bit rate.
    *chosen = wave_format_of(search);
    DWORD bitrate = chosen->nAvgBytesPerSec * 8;
    hr = register_stream(search.stream_config, handle->write.profile, WTEXT("Audio Stream"),
                         WTEXT("Audio"), bitrate, search.block);
    if (FAILED(hr))
        return hr;
    return add_registered_stream(handle->write.profile, search.stream_config,
                                 handle->write.audio_connection);
}

} // namespace

int32_t add_audio_stream(wm_handle *handle, uint32_t audio_bitrate, WAVEFORMATEX *chosen) {
    fill_request(handle, audio_bitrate);
    if (!handle->write.profile)
        return 0;
    // Null marks what was not obtained, so the same cleanup serves whichever step failed.
    audio_search search = {};
    HRESULT hr = build_audio_stream(search, handle, chosen);
    release_interface(search.stream_config);
    release_interface(search.props);
    release_interface(search.codec_info);
    release_interface(search.manager);
    heap_free(search.block);
    if (FAILED(hr))
        return 0;
    handle->write.has_audio = 1;
    // The audio input comes after the video one, so build_writer has to add video first;
    // set_audio_input later uses this number.
    handle->audio.audio_stream = handle->write.has_video ? 1 : 0;
    return 1;
}

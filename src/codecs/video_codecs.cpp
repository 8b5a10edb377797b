// The video codec catalogue: every installed video codec with a format of
// 24 or more bits per pixel, built once per process.
#include "codecs/codec_enumeration.h"
#include "codecs/codec_table.h"
#include "tessra.h"
#include "write/media_type_block.h"

#include <cstring>

namespace {

// Fetches format `format` of codec `codec` into the enumeration, with its
// media type in a new block that replaces the previous format's.
HRESULT fetch_video_format(codec_enumeration &run, DWORD codec, DWORD format) {
    HRESULT hr =
        run.codec_info->GetCodecFormat(WMMEDIATYPE_Video, codec, format, &run.stream_config);
    if (FAILED(hr))
        return hr;
    release_interface(run.props);
    IWMVideoMediaProps *video_props = nullptr;
    hr = run.stream_config->QueryInterface(IID_IWMVideoMediaProps,
                                           reinterpret_cast<void **>(&video_props));
    if (FAILED(hr))
        return hr;
    run.props = video_props;
    return media_type_fetch(run.props, &run.block, &run.block_size);
}

// Looks through the formats of codec `codec` for the first one that lists
// it, storing each VIDEOINFOHEADER format's values in the entry on the way;
// *listed is 1 when one was found.
HRESULT scan_video_codec(codec_enumeration &run, DWORD codec, codec_entry &entry, int32_t *listed) {
    *listed = 0;
    DWORD format_count = 0;
    HRESULT hr = run.codec_info->GetCodecFormatCount(WMMEDIATYPE_Video, codec, &format_count);
    if (FAILED(hr))
        return hr;
    for (DWORD format = 0; format < format_count; format++) {
        hr = fetch_video_format(run, codec, format);
        if (FAILED(hr))
            return hr;
        // Other format types are passed over, and so is a header that does
        // not lie whole inside its block.
        const BYTE *info_bytes = nullptr;
        if (media_type_has_format(run.block, run.block_size, WMFORMAT_VideoInfo))
            info_bytes = media_type_format(run.block, run.block_size, sizeof(VIDEOINFOHEADER));
        release_interface(run.stream_config);
        if (!info_bytes)
            continue;
        VIDEOINFOHEADER info;
        std::memcpy(&info, info_bytes, sizeof info);
        entry.codec_id = info.bmiHeader.biCompression;
        entry.bpp = info.bmiHeader.biBitCount;
        if (info.bmiHeader.biBitCount > 23) {
            *listed = 1;
            return S_OK;
        }
    }
    return S_OK;
}

} // namespace

int32_t WM_CALL wm_codecs_video_init(void) {
    return codec_catalogue_init(video_codecs, WMMEDIATYPE_Video, scan_video_codec);
}

const char *WM_CALL wm_codecs_video_get_name(int32_t index) {
    const codec_entry *entry = codec_table_entry(video_codecs, index);
    return entry ? entry->name : nullptr;
}

uint32_t WM_CALL wm_codecs_video_get_codec_id(int32_t index) {
    const codec_entry *entry = codec_table_entry(video_codecs, index);
    return entry ? entry->codec_id : 0;
}

uint32_t WM_CALL wm_codecs_video_get_bpp(int32_t index) {
    const codec_entry *entry = codec_table_entry(video_codecs, index);
    return entry ? entry->bpp : 0;
}

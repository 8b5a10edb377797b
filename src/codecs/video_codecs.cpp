// The video codec catalogue: every installed video codec with a format of
// 24 or more bits per pixel, built once per process.
#include "../frame/com.h"
#include "../write/media_type_block.h"
#include "codec_table.h"
#include "tessra.h"

#include <cstring>

namespace {

// What the enumeration holds at any moment; each member is released or
// freed at its end if it was obtained.
struct video_enumeration {
    IWMProfileManager *manager;
    IWMCodecInfo *codec_info;
    IWMStreamConfig *stream_config;
    IWMVideoMediaProps *props;
    WM_MEDIA_TYPE *block;
    DWORD block_size;
};

// Fetches format `format` of codec `codec` into the enumeration, with its
// media type in a new block.
HRESULT fetch_video_format(video_enumeration &run, DWORD codec, DWORD format) {
    HRESULT hr =
        run.codec_info->GetCodecFormat(WMMEDIATYPE_Video, codec, format, &run.stream_config);
    if (FAILED(hr))
        return hr;
    release_interface(run.props);
    hr = run.stream_config->QueryInterface(IID_IWMVideoMediaProps,
                                           reinterpret_cast<void **>(&run.props));
    if (FAILED(hr))
        return hr;
    heap_free(run.block);
    return media_type_fetch(run.props, &run.block, &run.block_size);
}

// Looks through the formats of codec `codec` for the first one that lists
// it, storing each VIDEOINFOHEADER format's values in the entry on the way;
// *listed is 1 when one was found.
HRESULT scan_video_codec(video_enumeration &run, DWORD codec, codec_entry &entry, int32_t *listed) {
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

// Lists the codecs into the table, the runtime's last codec first. The
// table is built once the codec count is known; a later failure keeps
// the entries counted so far.
int32_t enumerate_video_codecs(video_enumeration &run) {
    if (FAILED(platform_binding.create_profile_manager(&run.manager)))
        return 0;
    if (FAILED(run.manager->QueryInterface(IID_IWMCodecInfo,
                                           reinterpret_cast<void **>(&run.codec_info))))
        return 0;
    DWORD codec_count = 0;
    if (FAILED(run.codec_info->GetCodecInfoCount(WMMEDIATYPE_Video, &codec_count)))
        return 0;
    if (!codec_table_build(video_codecs, codec_count))
        return 0;
    for (DWORD codec = codec_count; codec-- > 0;) {
        codec_entry &entry = video_codecs.entries[video_codecs.count];
        if (FAILED(codec_name_fetch(run.codec_info, WMMEDIATYPE_Video, codec, entry)))
            return 0;
        int32_t listed = 0;
        if (FAILED(scan_video_codec(run, codec, entry, &listed)))
            return 0;
        video_codecs.count += listed;
    }
    return video_codecs.count;
}

} // namespace

int32_t WM_CALL wm_codecs_video_init(void) {
    if (video_codecs.entries)
        return video_codecs.count;
    if (!com_ensure())
        return 0;
    video_enumeration run = {};
    int32_t count = enumerate_video_codecs(run);
    heap_free(run.block);
    release_interface(run.codec_info);
    release_interface(run.stream_config);
    release_interface(run.props);
    release_interface(run.manager);
    return count;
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

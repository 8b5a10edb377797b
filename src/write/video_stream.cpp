#include "write/video_stream.h"

#include "lifecycle/clock.h"
#include "lifecycle/module_state.h"
#include "write/media_type_block.h"
#include "write/register_stream.h"

#include <cmath>
#include <cstring>

namespace {

enum : DWORD { video_quality = 50 };
const LONGLONG key_frame_spacing = 50000000; // a key frame at least every 5 s

// What the codec search holds at any moment; each member is released or
// freed at the end of the step if it was obtained.
struct video_search {
    IWMProfileManager *manager;
    IWMCodecInfo *codec_info;
    IWMStreamConfig *stream_config;
    IWMVideoMediaProps *props;
    WM_MEDIA_TYPE *block;
    DWORD block_size;
};

void drop_format(video_search &search) {
    release_interface(search.stream_config);
    release_interface(search.props);
    heap_free(search.block);
    search.block = nullptr;
    search.block_size = 0;
}

// The format's VIDEOINFOHEADER when the format is one and lies inside
// its block, else null.
BYTE *video_info_of(const video_search &search) {
    if (!media_type_has_format(search.block, search.block_size, WMFORMAT_VideoInfo))
        return nullptr;
    return media_type_format(search.block, search.block_size, sizeof(VIDEOINFOHEADER));
}

// Fetches format format_index of codec codec_index into the search;
// *matches is 1 when it is a VIDEOINFOHEADER of the requested FOURCC.
HRESULT try_format(video_search &search, DWORD codec_index, DWORD format_index, DWORD fourcc,
                   int32_t *matches) {
    *matches = 0;
    HRESULT hr = search.codec_info->GetCodecFormat(WMMEDIATYPE_Video, codec_index, format_index,
                                                   &search.stream_config);
    if (FAILED(hr))
        return hr;
    hr = search.stream_config->QueryInterface(IID_IWMVideoMediaProps,
                                              reinterpret_cast<void **>(&search.props));
    if (FAILED(hr))
        return hr;
    hr = media_type_fetch(search.props, &search.block, &search.block_size);
    if (FAILED(hr))
        return hr;
    const BYTE *format = video_info_of(search);
    if (format) {
        VIDEOINFOHEADER info;
        std::memcpy(&info, format, sizeof info);
        *matches = info.bmiHeader.biCompression == fourcc;
    }
    return S_OK;
}

// The highest codec index that offers the FOURCC wins, and within it the
// lowest format index. Any failing call ends the search.
HRESULT find_format(video_search &search, DWORD fourcc) {
    DWORD codec_count = 0;
    HRESULT hr = search.codec_info->GetCodecInfoCount(WMMEDIATYPE_Video, &codec_count);
    if (FAILED(hr))
        return hr;
    for (DWORD codec = codec_count; codec-- > 0;) {
        DWORD format_count = 0;
        hr = search.codec_info->GetCodecFormatCount(WMMEDIATYPE_Video, codec, &format_count);
        if (FAILED(hr))
            return hr;
        for (DWORD format = 0; format < format_count; format++) {
            int32_t matches = 0;
            hr = try_format(search, codec, format, fourcc, &matches);
            if (FAILED(hr))
                return hr;
            if (matches)
                return S_OK;
            drop_format(search);
        }
    }
    return E_FAIL;
}

// Fits the chosen format to the host's frames; the rest stays as the codec
// reported it.
void rewrite_video_info(video_search &search, const wm_handle *handle) {
    BYTE *format = video_info_of(search);
    VIDEOINFOHEADER info;
    std::memcpy(&info, format, sizeof info);
    RECT frame = {0, 0, handle->video.width, handle->video.height};
    info.rcSource = frame;
    info.rcTarget = frame;
    info.dwBitRate = handle->write.video_bitrate;
    video_frame_duration(handle->video.frame_rate, &info.AvgTimePerFrame);
    info.bmiHeader.biWidth = handle->video.width;
    info.bmiHeader.biHeight = handle->video.height;
    std::memcpy(format, &info, sizeof info);
}

HRESULT build_video_stream(video_search &search, wm_handle *handle) {
    HRESULT hr = platform_binding.create_profile_manager(&search.manager);
    if (FAILED(hr))
        return hr;
    hr = search.manager->QueryInterface(IID_IWMCodecInfo,
                                        reinterpret_cast<void **>(&search.codec_info));
    if (FAILED(hr))
        return hr;
    hr = find_format(search, handle->write.video_codec);
    if (FAILED(hr))
        return hr;
    rewrite_video_info(search, handle);
    hr = search.props->SetQuality(video_quality);
    if (FAILED(hr))
        return hr;
    hr = search.props->SetMaxKeyFrameSpacing(key_frame_spacing);
    if (FAILED(hr))
        return hr;
    hr = register_stream(search.stream_config, handle->write.profile, WTEXT("Video Stream"),
                         WTEXT("Video"), handle->write.video_bitrate, search.block);
    if (FAILED(hr))
        return hr;
    return add_registered_stream(handle->write.profile, search.stream_config,
                                 handle->write.video_connection);
}

} // namespace

uint32_t video_frame_size(int32_t width, int32_t height, int32_t bits_per_pixel) {
    uint32_t bytes_per_pixel = (static_cast<uint32_t>(bits_per_pixel) + 7) >> 3;
    return static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * bytes_per_pixel;
}

int32_t video_frame_duration(double frame_rate, int64_t *duration) {
    // An infinite rate would stamp every frame 0; a NaN fails both tests.
    if (!(frame_rate > 0) || std::isinf(frame_rate))
        return 0;
    double quotient = static_cast<double>(clock_units_per_second) / frame_rate;
    if (!(quotient < 9223372036854775808.0)) // 2^63
        return 0;
    *duration = static_cast<int64_t>(quotient);
    return 1;
}

int32_t add_video_stream(wm_handle *handle, uint32_t video_bitrate) {
    handle->write.video_frame_size =
        video_frame_size(handle->video.width, handle->video.height, handle->video.bits_per_pixel);
    handle->write.video_bitrate = video_bitrate ? video_bitrate : 1000000;
    // A rate without a frame duration would give the format and every
    // frame an undefined time: the stream is refused before any platform
    // object is made.
    int64_t duration = 0;
    if (!video_frame_duration(handle->video.frame_rate, &duration))
        return 0;
    video_search search = {};
    HRESULT hr = build_video_stream(search, handle);
    release_interface(search.stream_config);
    release_interface(search.props);
    release_interface(search.codec_info);
    release_interface(search.manager);
    heap_free(search.block);
    if (FAILED(hr))
        return 0;
    handle->write.has_video = 1;
    return 1;
}

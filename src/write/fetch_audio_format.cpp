#include "write/fetch_audio_format.h"

#include "write/media_type_block.h"

HRESULT fetch_audio_format(IWMCodecInfo *codec_info, DWORD codec_index, DWORD format_index,
                           IWMStreamConfig **stream_config, IWMMediaProps **media_props,
                           WM_MEDIA_TYPE **media_type) {
    // The caller has freed the previous block; clearing the slot keeps it
    // from freeing it twice when this fetch fails before allocating.
    *media_type = nullptr;
    *stream_config = nullptr;
    HRESULT hr =
        codec_info->GetCodecFormat(WMMEDIATYPE_Audio, codec_index, format_index, stream_config);
    if (FAILED(hr))
        return hr;
    release_interface(*media_props);
    hr =
        (*stream_config)->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void **>(media_props));
    if (FAILED(hr))
        return hr;
    DWORD size = 0;
    hr = media_type_fetch(*media_props, media_type, &size);
    if (FAILED(hr))
        return hr;
    if (!media_type_has_format(*media_type, size, WMFORMAT_WaveFormatEx))
        return E_FAIL;
    // Callers read the WAVEFORMATEX behind pbFormat: it must be there.
    if (!media_type_format(*media_type, size, sizeof(WAVEFORMATEX)))
        return E_FAIL;
    return S_OK;
}

// Fetching one format of one audio codec with its media type, for the audio
// step of wm_create and for the audio codec catalogue.
#ifndef TESSRA_WRITE_FETCH_AUDIO_FORMAT_H
#define TESSRA_WRITE_FETCH_AUDIO_FORMAT_H

#include "platform/platform.h"

// Fetches format format_index of audio codec codec_index. stream_config
// receives the format's configuration (the caller releases it). media_props
// holds the previous fetch's interface or null: it is released and replaced
// by the new one, which the caller releases in the end. media_type receives
// a new heap_alloc block with the WM_MEDIA_TYPE and its WAVEFORMATEX; it is
// overwritten unread, and the caller frees it with heap_free, also after a
// failure. E_FAIL when the format type is not WMFORMAT_WaveFormatEx (by
// its first byte) or the WAVEFORMATEX does not lie whole inside the block,
// so that after S_OK the caller may read it at pbFormat; E_OUTOFMEMORY
// when the block cannot be allocated; a failing call's own result else.
HRESULT fetch_audio_format(IWMCodecInfo *codec_info, DWORD codec_index, DWORD format_index,
                           IWMStreamConfig **stream_config, IWMMediaProps **media_props,
                           WM_MEDIA_TYPE **media_type);

#endif

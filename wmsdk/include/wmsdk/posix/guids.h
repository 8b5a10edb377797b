// Interface, class, media type and format identifiers, for systems without
// the Windows SDK.
#ifndef TESSRA_PLATFORM_POSIX_GUIDS_H
#define TESSRA_PLATFORM_POSIX_GUIDS_H

#include "win_types.h"

// Declares the identifiers with external linkage, so that one definition of each serves the whole
// program. The IID names go to QueryInterface or object creation, the CLSID names a class to
// create, and the others fill the type fields of a WM_MEDIA_TYPE. They compare by value, through
// GUID's operator==.
extern const IID IID_IUnknown;
extern const IID IID_INSSBuffer;
extern const IID IID_IWMMediaProps;
extern const IID IID_IWMVideoMediaProps;
extern const IID IID_IWMOutputMediaProps;
extern const IID IID_IWMInputMediaProps;
extern const IID IID_IWMStreamConfig;
extern const IID IID_IWMProfile;
extern const IID IID_IWMProfileManager;
extern const IID IID_IWMCodecInfo;
extern const IID IID_IWMCodecInfo2;
extern const IID IID_IWMHeaderInfo;
extern const IID IID_IWMHeaderInfo3;
extern const IID IID_IWMSyncReader;
extern const IID IID_IWMWriter;
extern const IID IID_IMediaDet;
extern const CLSID CLSID_MediaDet;

extern const GUID WMMEDIATYPE_Video;
extern const GUID WMMEDIATYPE_Audio;
extern const GUID MEDIATYPE_Video;
extern const GUID MEDIATYPE_Audio;
extern const GUID WMMEDIASUBTYPE_PCM;
extern const GUID WMFORMAT_VideoInfo;
extern const GUID WMFORMAT_WaveFormatEx;

#endif

// The toolchain's SDK headers, and our own declarations of what they lack.
#ifndef TESSRA_WMSDK_WINDOWS_SDK_H
#define TESSRA_WMSDK_WINDOWS_SDK_H

#include <windows.h>

#include <mmreg.h>
#include <nserror.h>
#include <qedit.h>
#include <wmsdk.h>
// After the DirectShow types it builds on: VIDEOINFOHEADER.
#include <amvideo.h>

// The video media properties of a stream configuration; the SDK headers of
// the toolchain do not declare them. Methods in their published order,
// after those of IWMMediaProps.
struct IWMVideoMediaProps : public IWMMediaProps {
    virtual HRESULT STDMETHODCALLTYPE GetMaxKeyFrameSpacing(LONGLONG *pllTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMaxKeyFrameSpacing(LONGLONG llTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetQuality(DWORD *pdwQuality) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetQuality(DWORD dwQuality) = 0;
};

extern "C" const IID IID_IWMVideoMediaProps;
extern "C" const GUID WMFORMAT_VideoInfo;
extern "C" const GUID WMFORMAT_WaveFormatEx;
// The detector's major types; defined with the rest of uuids.h in guids.cpp.
extern "C" const GUID MEDIATYPE_Video;
extern "C" const GUID MEDIATYPE_Audio;

#endif

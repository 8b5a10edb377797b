#include "read/open_steps.h"

#include <cmath>

namespace {

// A value the detector gives is kept only when it is a finite number, so
// that nothing later divides or converts a NaN or an infinity.
void keep_finite(double value, double *field) {
    if (std::isfinite(value))
        *field = value;
}

// Takes what one detector stream says about its kind of stream.
void read_detector_stream(wm_handle *handle, IMediaDet *detector, const AM_MEDIA_TYPE &type) {
    double value = 0;
    if (IsEqualGUID(type.majortype, MEDIATYPE_Video)) {
        if (SUCCEEDED(detector->get_FrameRate(&value)))
            keep_finite(value, &handle->video.frame_rate);
        if (SUCCEEDED(detector->get_StreamLength(&value)))
            keep_finite(value, &handle->video.video_duration);
    } else if (IsEqualGUID(type.majortype, MEDIATYPE_Audio)) {
        if (SUCCEEDED(detector->get_StreamLength(&value)))
            keep_finite(value, &handle->audio.audio_duration);
    }
}

void free_media_type_contents(AM_MEDIA_TYPE *type) {
    if (type->cbFormat != 0)
        CoTaskMemFree(type->pbFormat);
    if (type->pUnk)
        type->pUnk->Release();
}

// The copy is handed over as it came: a null BSTR is the empty string,
// which the detector refuses.
bool name_file(IMediaDet *detector, const WCHAR *path) {
    BSTR name = SysAllocString(path);
    HRESULT hr = detector->put_Filename(name);
    SysFreeString(name);
    return SUCCEEDED(hr);
}

} // namespace

void ask_media_detector(wm_handle *handle, const WCHAR *path) {
    IMediaDet *detector = nullptr;
    if (FAILED(CoCreateInstance(CLSID_MediaDet, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaDet,
                                reinterpret_cast<void **>(&detector))) ||
        !detector)
        return;
    LONG count = 0;
    if (name_file(detector, path) && SUCCEEDED(detector->get_OutputStreams(&count))) {
        // Every stream is asked: a later one of the same kind overrides.
        for (LONG i = 0; i < count; i++) {
            AM_MEDIA_TYPE type = {};
            if (FAILED(detector->put_CurrentStream(i)) ||
                FAILED(detector->get_StreamMediaType(&type)))
                break;
            read_detector_stream(handle, detector, type);
            free_media_type_contents(&type);
        }
    }
    detector->Release();
}

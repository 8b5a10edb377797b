/*
 * Fills in a stream configuration and then adds it to a profile, in two steps on the same object.
 * register_stream gives it the number that a throwaway stream shows to be next, then the names,
 * bit rate and media type; add_registered_stream adds it and renames its connection after the
 * number it carries. A failing call stops the calls after it, and what was set before it stays
 * set.
 */
#include "write/register_stream.h"

#include <cstdio>

namespace {

// The profile numbers streams as they are added; a scratch configuration
// that is never added tells which number the next one gets.
HRESULT next_stream_number(IWMProfile *profile, REFGUID stream_type, WORD *number) {
    IWMStreamConfig *scratch = nullptr;
    HRESULT hr = profile->CreateNewStream(stream_type, &scratch);
    if (FAILED(hr))
        return hr;
    hr = scratch->GetStreamNumber(number);
    // Released on failure too; hr still holds the result of GetStreamNumber.
    release_interface(scratch);
    return hr;
}

HRESULT set_media_type(IWMStreamConfig *stream_config, WM_MEDIA_TYPE *media_type) {
    IWMMediaProps *props = nullptr;
    HRESULT hr =
        stream_config->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void **>(&props));
    if (FAILED(hr))
        return hr;
    hr = props->SetMediaType(media_type);
    release_interface(props);
    return hr;
}

} // namespace

HRESULT register_stream(IWMStreamConfig *stream_config, IWMProfile *profile,
                        const WCHAR *stream_name, const WCHAR *connection_name, DWORD bitrate,
                        WM_MEDIA_TYPE *media_type) {
    if (!profile || !stream_config || !media_type)
        return E_INVALIDARG;
    WORD number = 0;
    HRESULT hr = next_stream_number(profile, media_type->majortype, &number);
    if (SUCCEEDED(hr))
        hr = stream_config->SetStreamNumber(number);
    if (SUCCEEDED(hr))
        hr = stream_config->SetStreamName(stream_name);
    if (SUCCEEDED(hr))
        hr = stream_config->SetConnectionName(connection_name);
    if (SUCCEEDED(hr))
        hr = stream_config->SetBitrate(bitrate);
    if (SUCCEEDED(hr))
        hr = set_media_type(stream_config, media_type);
    return hr;
}

HRESULT add_registered_stream(IWMProfile *profile, IWMStreamConfig *stream_config,
                              WCHAR (&connection_field)[connection_units]) {
    HRESULT hr = profile->AddStream(stream_config);
    if (FAILED(hr))
        return hr;
    WORD number = 0;
    hr = stream_config->GetStreamNumber(&number);
    if (FAILED(hr))
        return hr;
    if (number > 127)
        return E_FAIL;
    // Stream 3 gives "tessra3"; the longest name, "tessra127", takes 9 characters and the
    // terminating null.
    char name[connection_units];
    std::snprintf(name, sizeof name, "%s%d", "tessra", static_cast<int>(number));
    // The length of -1 converts the terminating null as well, so the field holds a complete
    // string.
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, connection_field, connection_units) == 0)
        return E_FAIL;
    hr = stream_config->SetConnectionName(connection_field);
    if (FAILED(hr))
        return hr;
    // The connection name changed after AddStream, and the profile takes over such a change only
    // through ReconfigStream.
    return profile->ReconfigStream(stream_config);
}

// Text for the log: arguments, identifiers by name, UTF-16 as UTF-8.
#include "internal.h"

#include <cstdio>

namespace sim::detail {

// Compares by value down the table and returns the first match; a GUID not listed comes out as
// braced hex. enter_query builds operation names from this text, so changing a name here changes
// what a test must pass to fail().
std::string guid_name(const GUID &guid) {
    struct named {
        const GUID *guid;
        const char *name;
    };
    // Media types share their values with the WMMEDIATYPE_ names; the
    // runtime's names come first.
    static const named names[] = {
        {&IID_IUnknown, "IUnknown"},
        {&IID_INSSBuffer, "INSSBuffer"},
        {&IID_IWMMediaProps, "IWMMediaProps"},
        {&IID_IWMVideoMediaProps, "IWMVideoMediaProps"},
        {&IID_IWMOutputMediaProps, "IWMOutputMediaProps"},
        {&IID_IWMInputMediaProps, "IWMInputMediaProps"},
        {&IID_IWMStreamConfig, "IWMStreamConfig"},
        {&IID_IWMProfile, "IWMProfile"},
        {&IID_IWMProfileManager, "IWMProfileManager"},
        {&IID_IWMCodecInfo, "IWMCodecInfo"},
        {&IID_IWMCodecInfo2, "IWMCodecInfo2"},
        {&IID_IWMHeaderInfo, "IWMHeaderInfo"},
        {&IID_IWMHeaderInfo3, "IWMHeaderInfo3"},
        {&IID_IWMSyncReader, "IWMSyncReader"},
        {&IID_IWMWriter, "IWMWriter"},
        {&IID_IMediaDet, "IMediaDet"},
        {&CLSID_MediaDet, "CLSID_MediaDet"},
        {&WMMEDIATYPE_Video, "WMMEDIATYPE_Video"},
        {&WMMEDIATYPE_Audio, "WMMEDIATYPE_Audio"},
        {&WMFORMAT_VideoInfo, "WMFORMAT_VideoInfo"},
        {&WMFORMAT_WaveFormatEx, "WMFORMAT_WaveFormatEx"},
    };
    for (const named &n : names)
        if (*n.guid == guid)
            return n.name;
    // The braced form has 32 hex digits, 4 hyphens and 2 braces, 38 characters; with the
    // terminator it takes 39 of the 40 bytes.
    char text[40];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

std::string render(const GUID &guid) {
    return guid_name(guid);
}

// Quotes keep a null pointer apart from a string: null shows as null, the text null as "null".
std::string render(const WCHAR *text) {
    return text ? "\"" + utf8(text) + "\"" : "null";
}

std::string render(const char *text) {
    return text ? "\"" + std::string(text) + "\"" : "null";
}

// Leaves the address out, as it could differ from run to run and make log texts impossible to
// compare.
std::string render(const void *pointer) {
    return pointer ? "ptr" : "null";
}

// 17 significant digits are enough to tell two different doubles apart, at the price of texts such
// as 0.10000000000000001 for 0.1.
std::string render(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

bool is_video(const GUID &majortype) {
    return majortype == WMMEDIATYPE_Video;
}

bool is_audio(const GUID &majortype) {
    return majortype == WMMEDIATYPE_Audio;
}

} // namespace sim::detail

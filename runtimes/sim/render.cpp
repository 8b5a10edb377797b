// Text for the log: arguments, identifiers by name, UTF-16 as UTF-8.
#include "internal.h"

#include <cstdio>

namespace sim::detail {

std::string utf8(const std::u16string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string utf16_of(const WCHAR *text) {
    std::u16string out;
    if (text)
        while (*text)
            out += *text++;
    return out;
}

std::string utf8(const WCHAR *text) {
    return utf8(utf16_of(text));
}

std::u16string utf16_of(const std::string &text) {
    std::u16string out;
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        char32_t c = s[i];
        int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        if (c >= 0x80 && i + length <= n) {
            c &= length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07;
            for (int k = 1; k < length; k++)
                c = (c << 6) | (s[i + k] & 0x3F);
        } else if (c >= 0x80) {
            c = 0xFFFD;
            length = 1;
        }
        i += length;
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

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
    char text[40];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

std::string render(const GUID &guid) {
    return guid_name(guid);
}

std::string render(const WCHAR *text) {
    return text ? "\"" + utf8(text) + "\"" : "null";
}

std::string render(const char *text) {
    return text ? "\"" + std::string(text) + "\"" : "null";
}

std::string render(const void *pointer) {
    return pointer ? "ptr" : "null";
}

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

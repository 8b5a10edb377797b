// The file-level attributes that the reader's IWMHeaderInfo gives, by
// their ASF names. "Duration" and "Seekable" come from the File Properties
// Object; texts from FFmpeg's metadata, under the key its ASF demuxer
// files them by.
#include "read/header_info.h"

#include "utf.h"
#include "wmsdk/results.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace ffrt {
namespace {

// FFmpeg's ASF demuxer renames these ASF attributes to its own keys (its
// ASF metadata conversion); the Content Description Object's fields come
// as "title", "author", "copyright" and "comment" and are renamed the same
// way. Every other attribute keeps its ASF name ("WM/Year" among them).
struct renamed {
    const char *asf;
    const char *ffmpeg;
};
const renamed renames[] = {
    {"Title", "title"},
    {"Author", "artist"},
    {"Copyright", "copyright"},
    {"Description", "comment"},
    {"WM/AlbumArtist", "album_artist"},
    {"WM/AlbumTitle", "album"},
    {"WM/Composer", "composer"},
    {"WM/EncodedBy", "encoded_by"},
    {"WM/EncodingSettings", "encoder"},
    {"WM/Genre", "genre"},
    {"WM/Language", "language"},
    {"WM/OriginalFilename", "filename"},
    {"WM/PartOfSet", "disc"},
    {"WM/Publisher", "publisher"},
    {"WM/Tool", "encoder"},
    {"WM/TrackNumber", "track"},
    {"WM/MediaStationCallSign", "service_provider"},
    {"WM/MediaStationName", "service_name"},
};

const char *ffmpeg_key(const std::string &asf_name) {
    for (const renamed &r : renames)
        if (strcasecmp(r.asf, asf_name.c_str()) == 0)
            return r.ffmpeg;
    return asf_name.c_str();
}

// The two-call protocol: with no value buffer the length, with one the
// value (ASF_E_BUFFERTOOSMALL, and the length needed, when it is short).
HRESULT answer(const std::vector<BYTE> &bytes, WMT_ATTR_DATATYPE kind, WMT_ATTR_DATATYPE *type,
               BYTE *value, WORD *length) {
    WORD needed = static_cast<WORD>(bytes.size());
    *type = kind;
    if (!value) {
        *length = needed;
        return S_OK;
    }
    if (*length < needed) {
        *length = needed;
        return wmrt::ASF_E_BUFFERTOOSMALL;
    }
    std::memcpy(value, bytes.data(), needed);
    *length = needed;
    return S_OK;
}

// A text as WMT_TYPE_STRING: UTF-16 with its terminator, cut (on a whole
// character) to what a 16-bit length in bytes can hold.
std::vector<BYTE> string_value(const char *utf8_text) {
    std::u16string text = wmrt::utf16_of(std::string(utf8_text));
    const size_t max_units = 0xFFFF / 2 - 1;
    if (text.size() > max_units) {
        size_t cut = max_units;
        if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF)
            cut--;
        text.resize(cut);
    }
    std::vector<BYTE> bytes((text.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
}

template <typename T> std::vector<BYTE> bytes_of(T value) {
    std::vector<BYTE> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

} // namespace

HRESULT file_attribute(const media_file *file, WORD *stream, LPCWSTR name, WMT_ATTR_DATATYPE *type,
                       BYTE *value, WORD *length) {
    if (!stream || !name || !type || !length)
        return E_POINTER;
    if (!file)
        return wmrt::NS_E_INVALID_REQUEST;
    if (*stream != 0)
        return wmrt::ASF_E_NOTFOUND;
    std::string wanted = wmrt::utf8(name);
    const media_file &f = *file;
    if (wanted == "Duration") {
        QWORD duration = f.have_properties ? duration_without_preroll(f.properties)
                                           : static_cast<QWORD>(f.duration);
        return answer(bytes_of(duration), WMT_TYPE_QWORD, type, value, length);
    }
    if (wanted == "Seekable") {
        // What this reader can do: it seeks by packets and needs no
        // index, so a complete file of fixed-size packets is seekable
        // whatever its flag says (asf_header.h).
        BOOL seekable = f.have_properties && can_seek(f.properties) ? TRUE : FALSE;
        return answer(bytes_of(seekable), WMT_TYPE_BOOL, type, value, length);
    }
    const AVDictionaryEntry *entry = av_dict_get(f.metadata, ffmpeg_key(wanted), nullptr, 0);
    if (!entry)
        entry = av_dict_get(f.metadata, wanted.c_str(), nullptr, 0);
    if (!entry || !entry->value)
        return wmrt::ASF_E_NOTFOUND;
    return answer(string_value(entry->value), WMT_TYPE_STRING, type, value, length);
}

} // namespace ffrt

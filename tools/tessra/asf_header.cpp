/*
 * Reads a file's ASF header through the asf library, reducing the parser's status to true or to
 * false with a reason, and names codecs by number. The name lookups are independent of the parse
 * and give null for a number they do not list.
 */
#include "asf_header.h"

#include "asf_file.h"

bool read_asf_header(const char *path, asf_header &header, std::string &error) {
    // Cleared before the open, so that a file that cannot be opened leaves nothing from an earlier
    // call.
    header = asf_header{};
    asf_file file(path);
    if (!file.open()) {
        error = "cannot be opened";
        return false;
    }
    switch (asf::read_header(file.reader(), file.size(), header)) {
    case asf::header_status::ok:
    // A header larger than the parser reads shows what its first bytes hold.
    case asf::header_status::too_large:
        return true;
    case asf::header_status::not_asf:
        error = "not a Windows Media file";
        break;
    case asf::header_status::cut_short:
        error = "the file's header is cut short";
        break;
    }
    // Drops whatever a failed parse filled in, so a false return always comes with a default
    // header.
    header = asf_header{};
    return false;
}

const char *known_video_codec(uint32_t fourcc) {
    struct name {
        const char text[5];
        const char *codec;
    };
    static const name names[] = {
        {"WMV1", "Windows Media Video 7"},
        {"WMV2", "Windows Media Video 8"},
        {"WMV3", "Windows Media Video 9"},
        {"WMVA", "Windows Media Video 9 Advanced Profile"},
        {"WVC1", "Windows Media Video 9 Advanced Profile (VC-1)"},
        {"WMVP", "Windows Media Video 9 Image"},
        {"WVP2", "Windows Media Video 9.1 Image"},
        {"MSS1", "Windows Media Screen 7"},
        {"MSS2", "Windows Media Screen 9"},
        {"MP43", "Microsoft MPEG-4 Video Codec V3"},
        {"MP42", "Microsoft MPEG-4 Video Codec V2"},
        {"MPG4", "Microsoft MPEG-4 Video Codec V1"},
    };
    for (const name &n : names) {
        // The first letter goes into the lowest byte: "WMV2" becomes 0x32564D57. Setting bit 0x20
        // in each byte folds letters to lower case and leaves digits alone, so "wmv2" (0x32766D77)
        // matches too.
        uint32_t code = 0;
        for (int i = 0; i < 4; i++)
            code |= static_cast<uint32_t>(static_cast<unsigned char>(n.text[i])) << (8 * i);
        // FOURCCs match whatever the case of their letters.
        if ((code | 0x20202020u) == (fourcc | 0x20202020u))
            return n.codec;
    }
    return nullptr;
}

const char *known_audio_codec(uint16_t tag) {
    switch (tag) {
    case 0x0001:
        return "PCM";
    case 0x000A:
        return "Windows Media Audio Voice";
    case 0x0160:
        return "Windows Media Audio V1";
    case 0x0161:
        return "Windows Media Audio V2";
    case 0x0162:
        return "Windows Media Audio Professional";
    case 0x0163:
        return "Windows Media Audio Lossless";
    case 0x0055:
        return "MPEG Layer-3";
    }
    return nullptr;
}

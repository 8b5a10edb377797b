#include "asf_header.h"

#include "asf_cursor.h"

#include <cstdio>
#include <cstring>

namespace {

// GUIDs as ASF stores them: the first three fields little-endian.
const guid header_object = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const guid file_properties_object = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                     0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const guid stream_properties_object = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                       0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const guid header_extension_object = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                      0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const guid codec_list_object = {0x40, 0x52, 0xD1, 0x86, 0x1D, 0x31, 0xD0, 0x11,
                                0xA3, 0xA4, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};
const guid stream_bitrate_object = {0xCE, 0x75, 0xF8, 0x7B, 0x8D, 0x46, 0xD1, 0x11,
                                    0x8D, 0x82, 0x00, 0x60, 0x97, 0xC9, 0xA2, 0xB2};
const guid extended_stream_object = {0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6, 0x32, 0x43,
                                     0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A};

const guid content_description_object = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const guid extended_content_description_object = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                                  0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
const guid metadata_object = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48,
                              0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
const guid metadata_library_object = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                                      0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};
const guid content_encryption_object = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                        0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
const guid extended_content_encryption_object = {0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C,
                                                 0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};

struct stream_type {
    guid id;
    asf_stream_kind kind;
};
const stream_type stream_types[] = {
    {{0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11, 0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44,
      0x2B},
     asf_stream_kind::audio},
    {{0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11, 0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44,
      0x2B},
     asf_stream_kind::video},
    {{0xC0, 0xCF, 0xDA, 0x59, 0xE6, 0x59, 0xD0, 0x11, 0xA3, 0xAC, 0x00, 0xA0, 0xC9, 0x03, 0x48,
      0xF6},
     asf_stream_kind::command},
    {{0x00, 0xE1, 0x1B, 0xB6, 0x4E, 0x5B, 0xCF, 0x11, 0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44,
      0x2B},
     asf_stream_kind::image},
    {{0xE0, 0x7D, 0x90, 0x35, 0x15, 0xE4, 0xCF, 0x11, 0xA9, 0x17, 0x00, 0x80, 0x5F, 0x5C, 0x44,
      0x2B},
     asf_stream_kind::image},
    {{0x2C, 0x22, 0xBD, 0x91, 0x1C, 0xF2, 0x7A, 0x49, 0x8B, 0x6D, 0x5A, 0xA8, 0x6B, 0xFC, 0x01,
      0x85},
     asf_stream_kind::file_transfer},
    {{0xE2, 0x65, 0xFB, 0x3A, 0xEF, 0x47, 0xF2, 0x40, 0xAC, 0x2C, 0x70, 0xA9, 0x0D, 0x71, 0xD3,
      0x43},
     asf_stream_kind::binary},
};

// Limits on what a header may make the parser hold or walk.
const size_t max_streams = 127;
const size_t max_codecs = 256;
const size_t max_objects = 4096;
const size_t max_attributes = 4096;
const uint64_t max_header_bytes = 64u << 20;

// One object: its GUID, and its data after the 24-byte object header.
struct object_view {
    const uint8_t *id;
    cursor data;
};

// The next object of the cursor, moving past it; false when none is whole.
bool next_object(cursor &objects, object_view &object) {
    if (!objects.ok || objects.left < 24)
        return false;
    const uint8_t *start = objects.at;
    cursor header(start + 16, 8);
    uint64_t size = header.u64();
    if (size < 24 || size > objects.left)
        return false;
    object = {start, cursor(start + 24, static_cast<size_t>(size - 24))};
    objects.skip(size);
    return true;
}

bool same_id(const uint8_t *id, const guid &known) {
    return std::memcmp(id, known, 16) == 0;
}

std::string utf16_to_utf8(cursor &c, size_t units) {
    std::string text;
    for (size_t i = 0; i < units && c.ok; i++) {
        uint32_t code = c.u16();
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units) {
            uint32_t low = c.u16();
            i++;
            code = low >= 0xDC00 && low < 0xE000
                       ? 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00)
                       : 0xFFFD;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        if (code == 0)
            continue; // the terminating null (or any null) is not text
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | code >> 6);
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xE0 | code >> 12);
            text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | code >> 18);
            text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
}

asf_stream *stream_numbered(asf_header &header, uint16_t number) {
    for (asf_stream &stream : header.streams)
        if (stream.number == number)
            return &stream;
    return nullptr;
}

void parse_file_properties(cursor c, asf_header &header) {
    c.skip(16); // file id
    uint64_t file_size = c.u64();
    c.skip(8); // creation date
    uint64_t data_packets = c.u64();
    uint64_t play_duration = c.u64();
    c.skip(8); // send duration
    uint64_t preroll = c.u64();
    uint32_t flags = c.u32();
    uint32_t min_packet_size = c.u32();
    uint32_t max_packet_size = c.u32();
    uint32_t max_bitrate = c.u32();
    if (!c.ok)
        return;
    header.has_file_properties = true;
    header.data_packets = data_packets;
    header.broadcast = (flags & 1) != 0;
    header.seekable = (flags & 2) != 0;
    // Packets are of one size when the two agree; else the walker has none.
    header.packet_size = min_packet_size == max_packet_size ? min_packet_size : 0;
    header.file_size = file_size;
    header.play_duration = play_duration;
    header.preroll = preroll;
    header.max_bitrate = max_bitrate;
}

void parse_stream_properties(cursor c, asf_header &header) {
    if (c.left < 16)
        return;
    asf_stream stream;
    for (const stream_type &type : stream_types)
        if (c.is(type.id))
            stream.kind = type.kind;
    c.skip(16 + 16 + 8); // type, error correction type, time offset
    uint32_t specific_bytes = c.u32();
    c.u32(); // error correction data length
    stream.number = c.u16() & 0x7F;
    c.u32(); // reserved
    if (!c.ok || stream.number == 0 || specific_bytes > c.left)
        return;
    cursor specific(c.at, specific_bytes);
    if (stream.kind == asf_stream_kind::audio) {
        stream.format_tag = specific.u16();
        stream.channels = specific.u16();
        stream.sample_rate = specific.u32();
        stream.bytes_per_second = specific.u32();
        specific.u16(); // block align
        stream.bits_per_sample = specific.u16();
    } else if (stream.kind == asf_stream_kind::video) {
        specific.skip(4 + 4 + 1 + 2); // encoded size, flags, format data size
        specific.u32();               // the bitmap header's size
        stream.width = static_cast<int32_t>(specific.u32());
        stream.height = static_cast<int32_t>(specific.u32());
        specific.u16(); // planes
        stream.bits_per_pixel = specific.u16();
        stream.fourcc = specific.u32();
    }
    // A second description of one stream: the first one holds.
    if (!stream_numbered(header, stream.number) && header.streams.size() < max_streams)
        header.streams.push_back(stream);
}

void parse_bitrates(cursor c, asf_header &header) {
    uint16_t count = c.u16();
    for (uint16_t i = 0; i < count && c.ok; i++) {
        uint16_t number = c.u16() & 0x7F;
        uint32_t bitrate = c.u32();
        if (!c.ok)
            return;
        if (asf_stream *stream = stream_numbered(header, number))
            stream->bitrate = bitrate;
    }
}

void parse_codec_list(cursor c, asf_header &header) {
    c.skip(16);
    uint32_t count = c.u32();
    for (uint32_t i = 0; i < count && c.ok && header.codecs.size() < max_codecs; i++) {
        asf_codec codec;
        codec.type = c.u16();
        codec.name = utf16_to_utf8(c, c.u16());
        codec.description = utf16_to_utf8(c, c.u16());
        c.skip(c.u16()); // codec information
        if (c.ok)
            header.codecs.push_back(codec);
    }
}

// Extended stream properties: the bit rate and frame time of a stream,
// and sometimes the stream's own properties object inside. It may come
// before the stream's own object: the inner object is taken in the first
// pass, the values in the second, when every stream is known.
void parse_extended_stream(cursor c, asf_header &header, int pass) {
    c.skip(8 + 8); // start and end times
    uint32_t bitrate = c.u32();
    c.skip(4 * 7); // buffer and alternate fields, maximum object size, flags
    uint16_t number = c.u16() & 0x7F;
    c.u16(); // language index
    uint64_t time_per_frame = c.u64();
    uint16_t names = c.u16();
    uint16_t extensions = c.u16();
    for (uint16_t i = 0; i < names && c.ok; i++) {
        c.u16();
        c.skip(c.u16());
    }
    for (uint16_t i = 0; i < extensions && c.ok; i++) {
        c.skip(16 + 2);
        c.skip(c.u32());
    }
    if (!c.ok)
        return;
    object_view inner{nullptr, cursor(nullptr, 0)};
    if (pass == 0) {
        if (next_object(c, inner) && same_id(inner.id, stream_properties_object))
            parse_stream_properties(inner.data, header);
        return;
    }
    if (asf_stream *stream = stream_numbered(header, number)) {
        if (!stream->bitrate)
            stream->bitrate = bitrate;
        stream->time_per_frame = time_per_frame;
    }
}

void add_attribute(asf_header &header, uint16_t stream, std::string name, std::string value) {
    if (header.attributes.size() < max_attributes)
        header.attributes.push_back({stream, std::move(name), std::move(value)});
}

// The five texts of the content description, in their fixed order.
void parse_content_description(cursor c, asf_header &header) {
    static const char *const names[] = {"Title", "Author", "Copyright", "Description", "Rating"};
    uint16_t lengths[5];
    for (uint16_t &length : lengths)
        length = c.u16();
    for (int i = 0; i < 5 && c.ok; i++) {
        std::string text = utf16_to_utf8(c, lengths[i] / 2u);
        c.skip(lengths[i] % 2u);
        if (c.ok && lengths[i] > 0)
            add_attribute(header, 0, names[i], text);
    }
}

// An attribute's value as text: strings as they are, numbers in decimal,
// other data by its size.
std::string attribute_value(cursor &c, uint16_t type, uint32_t length) {
    if (length > c.left) {
        c.skip(length);
        return "";
    }
    cursor value(c.at, length);
    c.skip(length);
    switch (type) {
    case 0:
        return utf16_to_utf8(value, length / 2u);
    case 2: // BOOL: 4 bytes, or 2 in the metadata objects
        return value.number(length >= 4 ? 4 : length) ? "true" : "false";
    case 3:
    case 4:
    case 5:
        if (length == 2 || length == 4 || length == 8)
            return std::to_string(value.number(length));
        break;
    case 6:
        if (length == 16) {
            char text[40];
            const uint8_t *g = value.at;
            std::snprintf(text, sizeof text,
                          "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                          g[3], g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11],
                          g[12], g[13], g[14], g[15]);
            return text;
        }
        break;
    }
    return "(" + std::to_string(length) + " bytes)";
}

void parse_extended_content_description(cursor c, asf_header &header) {
    uint16_t count = c.u16();
    for (uint16_t i = 0; i < count && c.ok; i++) {
        uint16_t name_length = c.u16();
        std::string name = utf16_to_utf8(c, name_length / 2u);
        c.skip(name_length % 2u);
        uint16_t type = c.u16();
        uint16_t length = c.u16();
        std::string value = attribute_value(c, type, length);
        if (c.ok)
            add_attribute(header, 0, name, value);
    }
}

// The metadata and metadata library objects: attributes of the file
// (stream 0) or of one stream.
void parse_metadata(cursor c, asf_header &header) {
    uint16_t count = c.u16();
    for (uint16_t i = 0; i < count && c.ok; i++) {
        c.u16(); // language list index (reserved in the metadata object)
        uint16_t stream = c.u16() & 0x7F;
        uint16_t name_length = c.u16();
        uint16_t type = c.u16();
        uint32_t length = c.u32();
        std::string name = utf16_to_utf8(c, name_length / 2u);
        c.skip(name_length % 2u);
        std::string value = attribute_value(c, type, length);
        if (c.ok)
            add_attribute(header, stream, name, value);
    }
}

// Objects in the order that lets later ones refer to streams: stream
// properties first, then what describes them.
void parse_objects(cursor objects, asf_header &header, bool extension, int pass) {
    object_view object{nullptr, cursor(nullptr, 0)};
    for (size_t n = 0; n < max_objects && next_object(objects, object); n++) {
        if (extension && same_id(object.id, extended_stream_object))
            parse_extended_stream(object.data, header, pass);
        if (pass == 0) {
            if (same_id(object.id, stream_properties_object))
                parse_stream_properties(object.data, header);
            else if (!extension && same_id(object.id, file_properties_object))
                parse_file_properties(object.data, header);
            else if (!extension && same_id(object.id, codec_list_object))
                parse_codec_list(object.data, header);
            else if (!extension && same_id(object.id, content_description_object))
                parse_content_description(object.data, header);
            else if (!extension && same_id(object.id, extended_content_description_object))
                parse_extended_content_description(object.data, header);
            else if (extension && (same_id(object.id, metadata_object) ||
                                   same_id(object.id, metadata_library_object)))
                parse_metadata(object.data, header);
            else if (same_id(object.id, content_encryption_object) ||
                     same_id(object.id, extended_content_encryption_object))
                header.encrypted = true;
        } else if (same_id(object.id, stream_bitrate_object)) {
            parse_bitrates(object.data, header);
        }
        if (!extension && same_id(object.id, header_extension_object)) {
            cursor inner = object.data;
            inner.skip(16 + 2);
            uint32_t size = inner.u32();
            if (inner.ok && size <= inner.left)
                parse_objects(cursor(inner.at, size), header, true, pass);
        }
    }
}

} // namespace

double asf_header::duration() const {
    // In whole 100 ns units first, so that 2 s reads as 2.
    const uint64_t preroll_units = preroll < UINT64_MAX / 10000 ? preroll * 10000 : UINT64_MAX;
    return play_duration > preroll_units ? static_cast<double>(play_duration - preroll_units) / 1e7
                                         : 0;
}

bool is_asf_start(const uint8_t *data, size_t size) {
    return size >= 16 && same_id(data, header_object);
}

bool parse_asf_header(const uint8_t *data, size_t size, asf_header &header, std::string &error) {
    header = asf_header{};
    cursor c(data, size);
    if (!is_asf_start(data, size)) {
        error = "not a Windows Media file";
        return false;
    }
    object_view object{nullptr, cursor(nullptr, 0)};
    if (!next_object(c, object)) {
        error = "the file's header is cut short";
        return false;
    }
    header.header_size = size - c.left;
    object.data.skip(4 + 2); // object count, reserved
    if (!object.data.ok) {
        error = "the file's header is cut short";
        return false;
    }
    // Bit rates refer to streams that may come after them: two passes.
    parse_objects(object.data, header, false, 0);
    parse_objects(object.data, header, false, 1);
    return true;
}

bool read_asf_header(const char *path, asf_header &header, std::string &error) {
    header = asf_header{};
    std::FILE *file = std::fopen(path, "rb");
    if (!file) {
        error = "cannot be opened";
        return false;
    }
    uint8_t start[30] = {};
    size_t got = std::fread(start, 1, sizeof start, file);
    bool parsed = false;
    if (!is_asf_start(start, got)) {
        error = "not a Windows Media file";
    } else if (got < 24) {
        error = "the file's header is cut short";
    } else {
        cursor size_field(start + 16, 8);
        uint64_t size = size_field.u64();
        // The file's own length, so that a header's size is not taken on
        // trust beyond it.
        long length = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
        std::fseek(file, static_cast<long>(got), SEEK_SET);
        if (size < 30 || size > max_header_bytes) {
            error = size < 30 ? "the file's header is cut short" : "the file's header is too large";
        } else if (length >= 0 && static_cast<uint64_t>(length) < size) {
            error = "the file's header is cut short";
        } else {
            std::vector<uint8_t> bytes(static_cast<size_t>(size));
            std::memcpy(bytes.data(), start, got);
            size_t rest = std::fread(bytes.data() + got, 1, bytes.size() - got, file);
            if (got + rest < bytes.size())
                error = "the file's header is cut short";
            else
                parsed = parse_asf_header(bytes.data(), bytes.size(), header, error);
        }
    }
    std::fclose(file);
    return parsed;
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

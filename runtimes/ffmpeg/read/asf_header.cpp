#include "read/asf_header.h"

#include "read/input_file.h"

#include <algorithm>
#include <cstring>

namespace ffrt {
namespace {

using guid = uint8_t[16];

const guid header_object = {0x30, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11,
                            0xa6, 0xd9, 0x00, 0xaa, 0x00, 0x62, 0xce, 0x6c};
const guid data_object = {0x36, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11,
                          0xa6, 0xd9, 0x00, 0xaa, 0x00, 0x62, 0xce, 0x6c};
const guid file_properties_object = {0xa1, 0xdc, 0xab, 0x8c, 0x47, 0xa9, 0xcf, 0x11,
                                     0x8e, 0xe4, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65};
const guid stream_properties_object = {0x91, 0x07, 0xdc, 0xb7, 0xb7, 0xa9, 0xcf, 0x11,
                                       0x8e, 0xe6, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65};
const guid header_extension_object = {0xb5, 0x03, 0xbf, 0x5f, 0x2e, 0xa9, 0xcf, 0x11,
                                      0x8e, 0xe3, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65};
const guid extended_stream_properties_object = {0xcb, 0xa5, 0xe6, 0x14, 0x72, 0xc6, 0x32, 0x43,
                                                0x83, 0x99, 0xa9, 0x69, 0x52, 0x06, 0x5b, 0x5a};
const guid content_encryption_object = {0xfb, 0xb3, 0x11, 0x22, 0x23, 0xbd, 0xd2, 0x11,
                                        0xb4, 0xb7, 0x00, 0xa0, 0xc9, 0x55, 0xfc, 0x6e};
const guid extended_content_encryption_object = {0x14, 0xe6, 0x8a, 0x29, 0x22, 0x26, 0x17, 0x4c,
                                                 0xb9, 0x35, 0xda, 0xe0, 0x7e, 0xe9, 0x28, 0x9c};

constexpr uint64_t object_head_size = 24; // GUID and size
constexpr uint64_t top_size = 30;         // the header object's head and object count
// Header objects larger than this are not searched further.
constexpr uint64_t max_header_bytes = 16u << 20;
// Bodies: the File Properties Object's up to its bit rate; the Stream
// Properties Object's up to its reserved field; the Extended Stream
// Properties Object's fixed fields; the Header Extension Object's fields
// before its objects; the Data Object's head.
constexpr size_t file_properties_body = 80;
constexpr size_t stream_properties_body = 54;
constexpr size_t extended_stream_properties_body = 64;
constexpr uint64_t header_extension_body = 22;
constexpr uint64_t data_object_size = 50;

uint64_t le64(const uint8_t *p) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; i--)
        value = value << 8 | p[i];
    return value;
}

uint32_t le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool is(const uint8_t *id, const guid &wanted) {
    return std::memcmp(id, wanted, sizeof wanted) == 0;
}

// The file read at given offsets, through the descriptor its readers
// share; every read stays within what it holds.
struct header_file {
    std::shared_ptr<const input_file> file;
    uint64_t size = 0;

    bool read(uint64_t at, void *into, uint64_t length) const {
        if (at > size || length > size - at)
            return false;
        auto *to = static_cast<uint8_t *>(into);
        while (length > 0) {
            int chunk = static_cast<int>(std::min<uint64_t>(length, 1 << 20));
            int got = file->read_at(to, chunk, static_cast<int64_t>(at));
            if (got <= 0)
                return false;
            to += got;
            at += static_cast<uint64_t>(got);
            length -= static_cast<uint64_t>(got);
        }
        return true;
    }
};

// Calls visit(id, at, size) for each object from `at` to `end` whose size
// fits what is left; stops at the first that does not.
template <typename Visit>
void each_object(const header_file &f, uint64_t at, uint64_t end, Visit visit) {
    uint8_t head[object_head_size];
    while (at <= end && end - at >= object_head_size && f.read(at, head, sizeof head)) {
        uint64_t size = le64(head + 16);
        if (size < object_head_size || size > end - at)
            break;
        visit(head, at, size);
        at += size;
    }
}

header_stream &stream_record(asf_header &header, int number) {
    for (header_stream &s : header.streams)
        if (s.number == number)
            return s;
    header.streams.push_back(header_stream{});
    header.streams.back().number = number;
    return header.streams.back();
}

void read_file_properties_object(const header_file &f, uint64_t at, uint64_t size,
                                 asf_header &header) {
    uint8_t body[file_properties_body];
    if (size < object_head_size + sizeof body || !f.read(at + object_head_size, body, sizeof body))
        return;
    file_properties &p = header.properties;
    p.data_packets = le64(body + 32);
    p.play_duration = le64(body + 40);
    p.preroll = le64(body + 56);
    uint32_t flags = le32(body + 64);
    p.broadcast = (flags & 1) != 0;
    p.seekable = (flags & 2) != 0;
    p.min_packet_size = le32(body + 68);
    p.max_packet_size = le32(body + 72);
    header.have_properties = true;
}

void read_stream_properties_object(const header_file &f, uint64_t at, uint64_t size,
                                   asf_header &header) {
    uint8_t body[stream_properties_body];
    if (size < object_head_size + sizeof body || !f.read(at + object_head_size, body, sizeof body))
        return;
    uint16_t flags = le16(body + 48);
    int number = flags & 0x7f;
    if (number == 0)
        return;
    header_stream &s = stream_record(header, number);
    if (flags & 0x8000)
        s.encrypted = true;
}

// The fixed fields, then stream names and payload extension systems of
// sizes given by the file, then, for a stream the header lists nowhere
// else, its Stream Properties Object.
void read_extended_stream_properties_object(const header_file &f, uint64_t at, uint64_t size,
                                            asf_header &header) {
    uint8_t body[extended_stream_properties_body];
    if (size < object_head_size + sizeof body || !f.read(at + object_head_size, body, sizeof body))
        return;
    int number = le16(body + 48) & 0x7f;
    if (number == 0)
        return;
    stream_record(header, number).time_per_frame = le64(body + 52);
    uint16_t names = le16(body + 60), systems = le16(body + 62);
    uint64_t end = at + size;
    uint64_t next = at + object_head_size + sizeof body;
    uint8_t field[22];
    for (uint16_t i = 0; i < names; i++) {
        if (end - next < 4 || !f.read(next, field, 4) || end - next - 4 < le16(field + 2))
            return;
        next += 4 + le16(field + 2);
    }
    for (uint16_t i = 0; i < systems; i++) {
        if (end - next < 22 || !f.read(next, field, 22) || end - next - 22 < le32(field + 18))
            return;
        next += 22 + le32(field + 18);
    }
    each_object(f, next, end, [&](const uint8_t *id, uint64_t object_at, uint64_t object_size) {
        if (is(id, stream_properties_object))
            read_stream_properties_object(f, object_at, object_size, header);
    });
}

void read_header_extension_object(const header_file &f, uint64_t at, uint64_t size,
                                  asf_header &header) {
    uint8_t body[header_extension_body];
    if (size < object_head_size + sizeof body || !f.read(at + object_head_size, body, sizeof body))
        return;
    uint64_t first = at + object_head_size + sizeof body;
    uint64_t end = at + size;
    uint32_t data_size = le32(body + 18);
    if (data_size < end - first)
        end = first + data_size;
    each_object(f, first, end, [&](const uint8_t *id, uint64_t object_at, uint64_t object_size) {
        if (is(id, extended_stream_properties_object))
            read_extended_stream_properties_object(f, object_at, object_size, header);
    });
}

// Whether anything follows the head of the Data Object that follows the
// header at `at`: FFmpeg reads even a packet the file cuts short. Unknown,
// with no Data Object there, counts as yes.
bool data_packets_follow(const header_file &f, uint64_t at) {
    uint8_t head[16];
    if (!f.read(at, head, sizeof head) || !is(head, data_object))
        return true;
    return f.size - at > data_object_size;
}

} // namespace

bool read_asf_header(const std::string &path, asf_header &header) {
    header = asf_header{};
    header_file f;
    f.file = input_file::open(path);
    if (!f.file)
        return false;
    uint8_t top[top_size];
    bool found = false;
    int64_t size = f.file->size();
    f.size = size > 0 ? static_cast<uint64_t>(size) : 0;
    if (f.read(0, top, sizeof top) && is(top, header_object)) {
        found = true;
        uint64_t header_size = le64(top + 16);
        uint64_t end = header_size < max_header_bytes ? header_size : max_header_bytes;
        each_object(f, top_size, end, [&](const uint8_t *id, uint64_t at, uint64_t size) {
            if (is(id, file_properties_object))
                read_file_properties_object(f, at, size, header);
            else if (is(id, stream_properties_object))
                read_stream_properties_object(f, at, size, header);
            else if (is(id, header_extension_object))
                read_header_extension_object(f, at, size, header);
            else if (is(id, content_encryption_object) ||
                     is(id, extended_content_encryption_object))
                header.content_encrypted = true;
        });
        header.has_packets = data_packets_follow(f, header_size);
    }
    return found;
}

bool read_file_properties(const std::string &path, file_properties &properties) {
    asf_header header;
    if (!read_asf_header(path, header) || !header.have_properties)
        return false;
    properties = header.properties;
    return true;
}

const header_stream *find_header_stream(const asf_header &header, int number) {
    for (const header_stream &s : header.streams)
        if (s.number == number)
            return &s;
    return nullptr;
}

bool can_seek(const file_properties &properties) {
    if (properties.broadcast)
        return false;
    bool packets_found = properties.min_packet_size > 0 &&
                         properties.min_packet_size == properties.max_packet_size &&
                         properties.data_packets > 0;
    return properties.seekable || packets_found;
}

uint64_t duration_without_preroll(const file_properties &properties) {
    uint64_t preroll =
        properties.preroll <= UINT64_MAX / 10000 ? properties.preroll * 10000 : UINT64_MAX;
    return properties.play_duration > preroll ? properties.play_duration - preroll : 0;
}

} // namespace ffrt

/*
 * Walks an ASF file held in memory and records where its packets and payloads lie, with the header
 * figures that describe them. read_asf_layout checks the header, takes the file properties from
 * the header's objects, then steps through the data object by the fixed packet size those
 * properties gave, handing each packet to read_packet. All reads go through a cursor, whose sticky
 * failure flag turns a truncated field into a rejected layout. set_presentation_ms later writes to
 * a position that read_packet noted.
 */
#include "asf_layout.h"

#include <algorithm>
#include <cstring>

namespace media {
namespace {

const uint8_t header_guid[16] = {0x30, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11,
                                 0xa6, 0xd9, 0x00, 0xaa, 0x00, 0x62, 0xce, 0x6c};
const uint8_t file_properties_guid[16] = {0xa1, 0xdc, 0xab, 0x8c, 0x47, 0xa9, 0xcf, 0x11,
                                          0x8e, 0xe4, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65};
const uint8_t data_guid[16] = {0x36, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11,
                               0xa6, 0xd9, 0x00, 0xaa, 0x00, 0x62, 0xce, 0x6c};

// Reads little-endian fields within `end`; `failed` once one does not fit.
struct cursor {
    // Held by reference, so the vector must outlive the cursor.
    const std::vector<uint8_t> &bytes;
    size_t at;
    size_t end;
    bool failed = false;

    // After a failure this returns 0 and stays put, so a caller can read a run of fields and test
    // `failed` once at the end.
    uint64_t field(int size) {
        if (failed || size < 0 || end < at || end - at < static_cast<size_t>(size)) {
            failed = true;
            return 0;
        }
        uint64_t value = 0;
        // From the last byte down, the first ends up lowest: 34 12 gives 0x1234.
        for (int i = size - 1; i >= 0; i--)
            value = value << 8 | bytes[at + static_cast<size_t>(i)];
        at += static_cast<size_t>(size);
        return value;
    }
    // A field whose size a two-bit length type gives: none, 1, 2 or 4 bytes.
    uint64_t typed(int type) {
        // Only the low two bits count, so callers just shift. Properties 0x5d give a 1-byte object
        // number (>> 4), a 4-byte offset (>> 2) and a 1-byte replicated length.
        static const int sizes[] = {0, 1, 2, 4};
        return field(sizes[type & 3]);
    }
    void skip(uint64_t size) {
        if (failed || end < at || end - at < size)
            failed = true;
        else
            at += static_cast<size_t>(size);
    }
};

bool is(const std::vector<uint8_t> &bytes, size_t at, const uint8_t (&guid)[16]) {
    return bytes.size() >= 16 && at <= bytes.size() - 16 &&
           std::memcmp(bytes.data() + at, guid, 16) == 0;
}

// The caller must ensure that `size` bytes from `at` lie in the file, as the cursor's end is not
// checked against the vector. On false the packet may be partly filled.
bool read_packet(const std::vector<uint8_t> &file, size_t at, uint32_t size, asf_packet &packet) {
    cursor c{file, at, at + size};
    packet.at = at;
    uint8_t flags = static_cast<uint8_t>(c.field(1));
    if (flags & 0x80)
        c.skip(flags & 0x0f); // error correction data
    else
        c.at--; // no error correction data: that byte was the length type flags
    uint8_t length_types = static_cast<uint8_t>(c.field(1));
    uint8_t properties = static_cast<uint8_t>(c.field(1));
    c.typed(length_types >> 5); // packet length
    c.typed(length_types >> 1); // sequence
    uint64_t padding = c.typed(length_types >> 3);
    packet.send_ms = static_cast<uint32_t>(c.field(4));
    packet.duration_ms = static_cast<uint16_t>(c.field(2));
    const bool multiple = length_types & 1;
    int count = 1, length_type = 0;
    if (multiple) {
        uint8_t payload_flags = static_cast<uint8_t>(c.field(1));
        // Flags 0x82 mean two payloads, each with a 2-byte length.
        count = payload_flags & 0x3f;
        length_type = payload_flags >> 6;
    }
    for (int i = 0; i < count && !c.failed; i++) {
        asf_payload p;
        uint8_t number = static_cast<uint8_t>(c.field(1));
        p.stream = number & 0x7f;
        p.key = (number & 0x80) != 0;
        p.object = static_cast<uint32_t>(c.typed(properties >> 4));
        p.offset = static_cast<uint32_t>(c.typed(properties >> 2));
        uint64_t replicated = c.typed(properties);
        if (replicated == 1) {
            // Compressed payloads: the offset field is their presentation time.
            p.presentation_ms = p.offset;
            p.offset = 0;
            c.skip(1); // presentation time delta
        } else if (replicated >= 8) {
            c.skip(4); // media object size
            // Noted so that set_presentation_ms can overwrite the time in place.
            p.presentation_at = c.at;
            p.presentation_ms = static_cast<uint32_t>(c.field(4));
            c.skip(replicated - 8);
        } else {
            c.skip(replicated);
        }
        // A single payload stores no length: it fills the packet up to the padding.
        uint64_t length = 0;
        if (multiple)
            length = c.typed(length_type);
        else if (c.end - c.at >= padding)
            length = c.end - c.at - padding;
        c.skip(length);
        packet.payloads.push_back(p);
    }
    return !c.failed;
}

} // namespace

asf_layout read_asf_layout(const std::vector<uint8_t> &file) {
    asf_layout layout;
    if (!is(file, 0, header_guid))
        return layout;
    cursor top{file, 16, file.size()};
    uint64_t header_size = top.field(8);
    if (top.failed || header_size > file.size() || header_size < 30)
        return layout;
    bool have_properties = false;
    for (size_t at = 30; at + 24 <= header_size;) {
        cursor object{file, at + 16, static_cast<size_t>(header_size)};
        uint64_t size = object.field(8);
        // Below 24 the walk could stall or misread; comparing with what remains avoids overflow in
        // `at + size`.
        if (size < 24 || size > header_size - at)
            return layout;
        if (is(file, at, file_properties_guid) && size >= 104) {
            // Past the object's 24-byte head and the 16-byte file ID.
            cursor p{file, at + 40, at + static_cast<size_t>(size)};
            layout.file_size = p.field(8);
            p.skip(8); // creation date
            layout.packet_count = p.field(8);
            layout.play_duration = p.field(8);
            layout.send_duration = p.field(8);
            layout.preroll_ms = p.field(8);
            p.skip(4); // flags
            layout.packet_size = static_cast<uint32_t>(p.field(4));
            have_properties = !p.failed;
        }
        at += static_cast<size_t>(size);
    }
    const size_t data = static_cast<size_t>(header_size);
    if (!have_properties || layout.packet_size == 0 || !is(file, data, data_guid) ||
        file.size() - data < 50)
        return layout;
    cursor head{file, data + 16, file.size()};
    uint64_t data_size = head.field(8);
    layout.data_start = data + 50;
    size_t end = file.size();
    // A data size that does not fit the file is ignored, and packets are read to the file's end.
    if (data_size >= 50 && data_size <= file.size() - data)
        end = data + static_cast<size_t>(data_size);
    // A partial packet at the end is left out: 1300 bytes of 500-byte packets give two. `end` is
    // at least `data_start`, so the subtraction cannot wrap.
    for (size_t at = layout.data_start; end - at >= layout.packet_size; at += layout.packet_size) {
        asf_packet packet;
        if (!read_packet(file, at, layout.packet_size, packet))
            return layout;
        layout.packets.push_back(packet);
    }
    layout.ok = true;
    return layout;
}

// Position 0 counts as no stored time, since the file's first bytes are the header's GUID. Then,
// or when the four bytes would not fit, the file stays unchanged.
void set_presentation_ms(std::vector<uint8_t> &file, const asf_payload &payload, uint32_t ms) {
    if (payload.presentation_at == 0 || payload.presentation_at + 4 > file.size())
        return;
    for (int i = 0; i < 4; i++)
        file[payload.presentation_at + static_cast<size_t>(i)] =
            static_cast<uint8_t>(ms >> (8 * i));
}

} // namespace media

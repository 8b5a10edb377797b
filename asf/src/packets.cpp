/*
 * Parses data packets within their own bounds. parse_head decodes the flag bytes and the fields
 * whose widths they choose; parse_packet then narrows a cursor to the bytes between head and
 * padding and hands the payloads in it to the visitor in turn. Payloads point into the packet's
 * buffer, and walk_packets reuses one buffer, so there neither bytes nor payloads outlast the
 * visit.
 */
#include "asf/packets.h"

#include "asf/cursor.h"

#include <vector>

namespace asf {
namespace {

// The error correction data and the length and property flags; false when
// they do not parse (error correction of a length type other than 0).
bool parse_head(cursor &c, packet &head, uint8_t &property_flags) {
    // A set high bit marks error correction data: 0x82 means two bytes of it to pass before the
    // length flags.
    uint8_t first = c.u8();
    if (first & 0x80) {
        if (first & 0x60)
            return false;
        c.skip(first & 0x0F);
        first = c.u8();
    }
    property_flags = c.u8();
    head.multiple_payloads = (first & 1) != 0;
    // The fields lie in the order length, sequence, padding, though their width bits do not. Flags
    // of 0x10 give only a 2-byte padding field.
    head.length = sized_field(c, (first >> 5) & 3);
    head.sequence = sized_field(c, (first >> 1) & 3);
    head.padding = sized_field(c, (first >> 3) & 3);
    head.send_time = c.u32();
    head.duration = c.u16();
    return c.ok;
}

bool parse_payload(cursor &payloads, uint8_t property_flags, bool multiple, unsigned length_type,
                   payload &p) {
    uint8_t number = payloads.u8();
    p.stream = number & 0x7F;
    p.key_frame = (number & 0x80) != 0;
    p.media_object = sized_field(payloads, (property_flags >> 4) & 3);
    p.offset = sized_field(payloads, (property_flags >> 2) & 3);
    p.replicated_size = sized_field(payloads, property_flags & 3);
    p.replicated = payloads.at;
    cursor replicated = payloads.part(p.replicated_size);
    // Sizes of 0 and 2 to 7 leave the object size and time at 0.
    if (p.replicated_size == 1) {
        p.compressed = true;
        p.time_delta = replicated.u8();
        p.presentation_time = p.offset;
    } else if (p.replicated_size >= 8) {
        p.media_object_size = replicated.u32();
        p.presentation_time = replicated.u32();
    }
    uint64_t length = multiple ? sized_field(payloads, length_type) : payloads.left;
    p.data = payloads.at;
    p.size = static_cast<size_t>(length);
    // Also false if an earlier read failed, as a failed cursor refuses even a skip of 0 bytes.
    return payloads.skip(length);
}

} // namespace

bool parse_packet_head(const uint8_t *data, size_t size, packet &head) {
    head = packet{};
    cursor c(data, size);
    uint8_t property_flags = 0;
    return parse_head(c, head, property_flags);
}

bool parse_packet(const uint8_t *data, size_t size, packet &head,
                  const std::function<void(const payload &)> &visit) {
    head = packet{};
    cursor c(data, size);
    uint8_t property_flags = 0;
    if (!parse_head(c, head, property_flags))
        return false;
    const size_t length = head.length == 0 || head.length > size ? size : head.length;
    const size_t used = size - c.left;
    // The first test keeps length - used from wrapping. A 3200-byte packet with no length, a
    // 14-byte head and 100 bytes of padding leaves 3086 for payloads.
    if (used > length || head.padding > length - used)
        return false;
    // The payloads end where the padding starts.
    cursor payloads(c.at, length - head.padding - used);
    unsigned count = 1, length_type = 0;
    if (head.multiple_payloads) {
        uint8_t flags = payloads.u8();
        count = flags & 0x3F;
        length_type = flags >> 6;
    }
    for (unsigned i = 0; i < count; i++) {
        payload p;
        if (!parse_payload(payloads, property_flags, head.multiple_payloads, length_type, p))
            return false;
        visit(p);
    }
    return payloads.ok;
}

bool walk_packets(const read_function &read, const header &h,
                  const std::function<void(const uint8_t *, size_t)> &visit) {
    if (h.packet_size == 0 || h.packet_size > max_packet_bytes || !h.has_data_object)
        return false;
    std::vector<uint8_t> bytes(h.packet_size);
    uint64_t at = h.header_size + data_object_head;
    for (uint64_t n = 0; n < h.data_object_packets; n++, at += h.packet_size) {
        // A short or failed read ends the walk, yet the result stays true.
        if (read(at, bytes.data(), bytes.size()) != static_cast<long long>(bytes.size()))
            break;
        visit(bytes.data(), bytes.size());
    }
    return true;
}

} // namespace asf

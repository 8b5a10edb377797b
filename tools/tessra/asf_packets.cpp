#include "asf_packets.h"

#include "asf_cursor.h"

#include <cstdio>
#include <vector>

namespace {

const guid data_object = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

const size_t data_object_head = 50; // GUID, size, file id, packet count, reserved
const uint32_t max_packet_size = 1u << 20;

} // namespace

void count_packet_payloads(const uint8_t *packet, size_t size, stream_bytes &counts) {
    cursor c(packet, size);
    uint8_t first = static_cast<uint8_t>(c.number(1));
    if (first & 0x80) {
        // Error correction data; its own length type must be 0.
        if (first & 0x60)
            return;
        c.skip(first & 0x0F);
        first = static_cast<uint8_t>(c.number(1));
    }
    const uint8_t length_flags = first;
    const uint8_t property_flags = static_cast<uint8_t>(c.number(1));
    uint32_t packet_length = sized_field(c, (length_flags >> 5) & 3);
    sized_field(c, (length_flags >> 1) & 3); // sequence
    uint32_t padding = sized_field(c, (length_flags >> 3) & 3);
    c.skip(4 + 2); // send time, duration
    if (!c.ok)
        return;
    if (packet_length == 0 || packet_length > size)
        packet_length = static_cast<uint32_t>(size);
    const size_t used = size - c.left;
    if (used + padding > packet_length)
        return;
    // The payloads end where the padding starts.
    cursor payloads(c.at, packet_length - padding - used);
    const bool multiple = length_flags & 1;
    unsigned count = 1, payload_length_type = 0;
    if (multiple) {
        uint8_t flags = static_cast<uint8_t>(payloads.number(1));
        count = flags & 0x3F;
        payload_length_type = flags >> 6;
    }
    for (unsigned i = 0; i < count && payloads.ok; i++) {
        unsigned stream = static_cast<unsigned>(payloads.number(1)) & 0x7F;
        sized_field(payloads, (property_flags >> 4) & 3); // media object number
        sized_field(payloads, (property_flags >> 2) & 3); // offset or presentation time
        uint32_t replicated = sized_field(payloads, property_flags & 3);
        // Replicated length 1: compressed payloads, a time delta byte.
        payloads.skip(replicated == 1 ? 1 : replicated);
        uint64_t length = multiple ? sized_field(payloads, payload_length_type) : payloads.left;
        if (!payloads.skip(length))
            return;
        counts.bytes[stream] += length;
    }
}

bool count_stream_bytes(const char *path, const asf_header &header, stream_bytes &counts) {
    counts = stream_bytes{};
    if (header.packet_size == 0 || header.packet_size > max_packet_size)
        return false;
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    uint8_t head[data_object_head] = {};
    bool found = std::fseek(file, static_cast<long>(header.header_size), SEEK_SET) == 0 &&
                 std::fread(head, 1, sizeof head, file) == sizeof head &&
                 std::memcmp(head, data_object, 16) == 0;
    if (found) {
        cursor fields(head + 40, 8);
        uint64_t packets = fields.u64();
        std::vector<uint8_t> packet(header.packet_size);
        // As many packets as the data object says, or as the file holds.
        while (counts.packets < packets &&
               std::fread(packet.data(), 1, packet.size(), file) == packet.size()) {
            count_packet_payloads(packet.data(), packet.size(), counts);
            counts.packets++;
        }
    }
    std::fclose(file);
    return found;
}

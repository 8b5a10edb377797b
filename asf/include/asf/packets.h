// The Data Object's packets: each packet's head and its payloads (stream,
// media object, offset or time, key frame, replicated data), every one
// bounded by the packet it lies in.
#ifndef TESSRA_ASF_PACKETS_H
#define TESSRA_ASF_PACKETS_H

#include "asf/header.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace asf {

// Packets larger than this are not walked.
constexpr uint32_t max_packet_bytes = 1u << 20;

struct packet {
    uint32_t length = 0; // as the packet gives it, else the packet's size
    uint32_t sequence = 0;
    uint32_t padding = 0;
    uint32_t send_time = 0; // milliseconds
    uint16_t duration = 0;  // milliseconds
    bool multiple_payloads = false;
};

struct payload {
    uint8_t stream = 0; // 1 to 127 (0 is no stream)
    bool key_frame = false;
    uint32_t media_object = 0;
    // The payload's offset in its media object; for compressed payloads
    // the first one's presentation time (milliseconds).
    uint32_t offset = 0;
    // Compressed payloads: data holds sub-payloads, each a length byte and
    // its bytes; time_delta is the presentation time between them.
    bool compressed = false;
    uint8_t time_delta = 0;
    // From the replicated data when it holds them (8 bytes or more).
    uint32_t media_object_size = 0;
    uint32_t presentation_time = 0; // milliseconds; compressed: offset
    const uint8_t *replicated = nullptr;
    uint32_t replicated_size = 0;
    const uint8_t *data = nullptr;
    size_t size = 0;
};

// Parses the head of the packet of `size` bytes at `data` (its error
// correction data, length and property flags, sizes and times). False
// when it does not parse.
bool parse_packet_head(const uint8_t *data, size_t size, packet &head);

// Parses the packet of `size` bytes at `data`: its head into `head`, then
// `visit` for each payload in order. False when the head does not parse
// or a payload runs past the packet's payload bytes (those before it were
// visited).
bool parse_packet(const uint8_t *data, size_t size, packet &head,
                  const std::function<void(const payload &)> &visit);

// Reads the data packets of the file whose header is given, one at a
// time, as many as its Data Object says or as the file holds, and calls
// `visit` with each packet's bytes. False when the header gives no single
// packet size (or one above max_packet_bytes) or has no Data Object.
bool walk_packets(const read_function &read, const header &h,
                  const std::function<void(const uint8_t *packet, size_t size)> &visit);

} // namespace asf

#endif

// The payload bytes each stream has in a file's data packets: the bit
// rate of a stream whose header gives none (FFmpeg's muxer records none
// for video). A walker of bounded, checked reads, as the header's parser.
#ifndef TESSRA_TOOL_ASF_PACKETS_H
#define TESSRA_TOOL_ASF_PACKETS_H

#include "asf_header.h"

#include <cstddef>
#include <cstdint>

// Payload bytes by stream number (1 to 127; 0 unused).
struct stream_bytes {
    uint64_t bytes[128] = {};
    uint64_t packets = 0; // packets walked
};

// Adds the payloads of one packet of `size` bytes; a packet that does not
// parse adds what came before the fault.
void count_packet_payloads(const uint8_t *packet, size_t size, stream_bytes &counts);

// Walks the data packets of the file, whose header is given. False when
// the header gives no packet size or the data object is missing.
bool count_stream_bytes(const char *path, const asf_header &header, stream_bytes &counts);

#endif

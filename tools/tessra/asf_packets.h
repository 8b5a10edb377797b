// The payload bytes each stream has in a file's data packets: the bit
// rate of a stream whose header gives none (FFmpeg's muxer records none
// for video), from the ASF library's packet walk.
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

// Walks the data packets of the file, whose header is given. False when
// the header gives no packet size or the data object is missing.
bool count_stream_bytes(const char *path, const asf_header &header, stream_bytes &counts);

#endif

#include "asf_packets.h"

#include "asf_file.h"

#include <asf/packets.h>

bool count_stream_bytes(const char *path, const asf_header &header, stream_bytes &counts) {
    counts = stream_bytes{};
    asf_file file(path);
    if (!file.open())
        return false;
    // A packet that does not parse counts what came before the fault.
    return asf::walk_packets(file.reader(), header, [&](const uint8_t *packet, size_t size) {
        asf::packet head;
        asf::parse_packet(packet, size, head,
                          [&](const asf::payload &p) { counts.bytes[p.stream] += p.size; });
        counts.packets++;
    });
}

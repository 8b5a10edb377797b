// The tessra command's parser of ASF header objects, on any bytes: it must
// read nothing outside the input and hold no more than its bounds, and
// what it gives must be what a header can say.
#include "asf_header.h"
#include "asf_packets.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

void require(bool holds, const char *what) {
    if (!holds) {
        std::fprintf(stderr, "host check failed: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    asf_header header;
    std::string error;
    bool parsed = parse_asf_header(data, size, header, error);
    require(parsed == error.empty(), "a refusal comes with its reason, and only a refusal");
    require(parsed || header.streams.empty(), "a refused header holds no streams");
    require(header.streams.size() <= 127, "at most 127 streams");
    require(header.codecs.size() <= 256, "at most 256 codec entries");
    std::set<uint16_t> numbers;
    for (const asf_stream &stream : header.streams) {
        require(stream.number >= 1 && stream.number <= 127, "stream numbers 1 to 127");
        require(numbers.insert(stream.number).second, "each stream number once");
    }
    double seconds = header.duration();
    require(seconds >= 0 && seconds < 2e12, "a duration of 0 or more, within 64 bits of 100 ns");
    for (const asf_attribute &attribute : header.attributes)
        require(attribute.stream <= 127 && attribute.name.size() <= 3 * 65535,
                "attributes of the file or of a stream, names within their counts");
    // The same bytes as one data packet: its payloads lie within it.
    stream_bytes counts;
    count_packet_payloads(data, size, counts);
    uint64_t payloads = 0;
    for (uint64_t bytes : counts.bytes)
        payloads += bytes;
    require(payloads <= size, "payloads within their packet");
    for (const asf_codec &codec : header.codecs)
        require(codec.name.size() <= 3 * 65535 && codec.description.size() <= 3 * 65535,
                "texts no longer than their 16-bit counts allow");
    return 0;
}

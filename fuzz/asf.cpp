// The ASF library (asf/) on any bytes: as a file, through its header
// reader, its packet walk and the reassembly of each stream's media
// objects, and as one data packet. It must read nothing
// outside the input and hold no more than its bounds, and what it gives
// must be what a header can say.
#include <asf/header.h>
#include <asf/media_objects.h>
#include <asf/packets.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

void require(bool holds, const char *what) {
    if (!holds) {
        std::fprintf(stderr, "host check failed: %s\n", what);
        std::abort();
    }
}

void check_packet(const uint8_t *data, size_t size) {
    asf::packet head;
    uint64_t payloads = 0;
    asf::parse_packet(data, size, head, [&](const asf::payload &p) {
        require(p.data >= data && p.size <= size && p.data + p.size <= data + size,
                "a payload within its packet");
        require(p.replicated_size == 0 ||
                    (p.replicated >= data && p.replicated + p.replicated_size <= data + size),
                "replicated data within its packet");
        require(p.stream <= 127, "stream numbers below 128");
        payloads += p.size;
    });
    require(payloads <= size, "payloads within their packet");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int reads = 0;
    asf::read_function read = [&](uint64_t offset, void *into, size_t bytes) -> long long {
        reads++;
        if (offset >= size)
            return 0;
        size_t n = bytes < size - offset ? bytes : size - static_cast<size_t>(offset);
        std::memcpy(into, data + offset, n);
        return static_cast<long long>(n);
    };
    asf::header header;
    asf::header_status status = asf::read_header(read, size, header);
    require(status == header.status, "the status returned is the record's");
    require(reads <= 2, "the header read at most twice");
    require(status != asf::header_status::not_asf ||
                (header.streams.empty() && !header.has_file_properties),
            "nothing from what is no header");
    require(header.streams.size() <= 127, "at most 127 streams");
    require(header.codecs.size() <= asf::max_codecs, "at most 256 codec entries");
    require(header.attributes.size() <= asf::max_attributes, "at most 4096 attributes");
    std::set<uint16_t> numbers;
    for (const asf::stream &stream : header.streams) {
        require(stream.number >= 1 && stream.number <= 127, "stream numbers 1 to 127");
        require(numbers.insert(stream.number).second, "each stream number once");
        require(stream.type_specific.size() <= size, "type-specific data from the input");
    }
    double seconds = header.duration();
    require(seconds >= 0 && seconds < 2e12, "a duration of 0 or more, within 64 bits of 100 ns");
    for (const asf::attribute &attribute : header.attributes)
        require(attribute.stream <= 127 && attribute.name.size() <= 3 * 65535,
                "attributes of the file or of a stream, names within their counts");
    for (const asf::codec &codec : header.codecs)
        require(codec.name.size() <= 3 * 65535 && codec.description.size() <= 3 * 65535,
                "texts no longer than their 16-bit counts allow");
    for (const asf::extension_object &object : header.extension_objects)
        require(object.offset + object.size <= size, "extension objects within the input");
    require(!header.has_file_properties || header.file_properties_offset + 104 <= size,
            "the File Properties Object within the input");
    // The input's own packets, as far as the header's sizes say, and the
    // media objects of its first stream, taken plain or not.
    asf::media_objects objects(header.streams.empty() ? 1 : header.streams[0].number,
                               header.preroll);
    asf::correction kind = asf::correction::unknown;
    bool plain = true;
    asf::walk_packets(read, header, [&](const uint8_t *packet, size_t bytes) {
        require(bytes == header.packet_size, "whole packets only");
        check_packet(packet, bytes);
        asf::packet head;
        bool whole = asf::parse_packet(packet, bytes, head, [&](const asf::payload &p) {
            if (!plain || !objects.take(p)) {
                plain = false;
                return;
            }
            if (objects.ready()) {
                require(objects.size() > 0 && objects.size() < (1u << 24),
                        "an object of the size its payloads declare");
                // Both ends readable: the bytes lie in one piece.
                volatile uint8_t ends = objects.data()[0] ^ objects.data()[objects.size() - 1];
                (void)ends;
                require(objects.time() >= -(int64_t{1} << 31) &&
                            objects.time() < (int64_t{1} << 31),
                        "an object's time within 32 signed bits");
            }
        });
        plain = plain && whole &&
                asf::plain_packet(packet, bytes, head, header.packet_size, header.min_packet_size,
                                  kind);
    });
    // The same bytes as one data packet.
    check_packet(data, size);
    return 0;
}

#include "read/audio_payload_walk.h"

#include <asf/guids.h>
#include <asf/header.h>
#include <asf/packets.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ffrt {
namespace {

// Bytes read at a time: many packets per read, little memory beside the
// index while it is made.
constexpr size_t read_bytes = 1 << 18;

// The demuxer takes fewer bytes than this before a payload's head for the
// packet's end, and drops a media object above this size.
constexpr size_t demuxer_payload_head = 6;
constexpr uint32_t demuxer_object_limit = 1u << 24;

// The demuxer's times wrap at 32 bits; one that could be taken for wrapped
// is left to it.
constexpr int64_t wrap_margin_ms = 60000;

uint64_t le64(const uint8_t *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}

// How a packet's error correction data stands: every packet of a file the
// walk takes has it the same way, so that the demuxer's search for it
// never moves.
enum class correction { unknown, standard, none };

// Whether the packet's length is given (not the packet size by default).
bool plain_head(const uint8_t *packet, size_t size, correction &kind, bool &length_given) {
    if (size < 4)
        return false;
    correction here;
    if (packet[0] == 0x82 && packet[1] == 0 && packet[2] == 0)
        here = correction::standard;
    else if ((packet[0] & 0x80) == 0)
        here = correction::none;
    else
        return false;
    if (kind == correction::unknown)
        kind = here;
    const uint8_t flags = packet[here == correction::standard ? 3 : 0];
    length_given = ((flags >> 5) & 3) != 0;
    return kind == here;
}

struct object_being_read {
    bool open = false;
    uint32_t number = 0, size = 0, filled = 0;
    int64_t pts = 0;
    std::vector<uint8_t> bytes;
};

} // namespace

audio_walk walk_audio_objects(const input_file &file, int number, const audio_object_visit &visit) {
    const int64_t file_size = file.size();
    if (file_size <= 0)
        return audio_walk::unusual;
    asf::read_function read = [&](uint64_t offset, void *into, size_t bytes) -> long long {
        int chunk = static_cast<int>(std::min<size_t>(bytes, read_bytes));
        return file.read_at(static_cast<uint8_t *>(into), chunk, static_cast<int64_t>(offset));
    };
    asf::header h;
    asf::read_header(read, static_cast<uint64_t>(file_size), h);
    const asf::stream *s = h.find_stream(number);
    if (h.status != asf::header_status::ok || !s || s->kind != asf::stream_kind::audio ||
        s->encrypted || s->spread_span > 1 || h.content_encrypted || h.broadcast ||
        !h.has_data_object || h.packet_size == 0 || h.packet_size > asf::max_packet_bytes ||
        h.data_object_packets == 0)
        return audio_walk::unusual;

    // The demuxer reads as far as the Data Object's size: it must hold the
    // packets it counts, all of them in the file.
    uint8_t data_head[asf::data_object_head];
    if (read(h.header_size, data_head, sizeof data_head) !=
        static_cast<long long>(sizeof data_head))
        return audio_walk::unusual;
    const uint64_t packet_bytes = h.data_object_packets * h.packet_size;
    if (packet_bytes / h.packet_size != h.data_object_packets ||
        le64(data_head + 16) != asf::data_object_head + packet_bytes ||
        h.header_size + asf::data_object_head + packet_bytes > static_cast<uint64_t>(file_size))
        return audio_walk::unusual;

    const size_t packets_per_read = std::max<size_t>(1, read_bytes / h.packet_size);
    std::vector<uint8_t> chunk(packets_per_read * h.packet_size);
    const int64_t preroll = static_cast<int64_t>(h.preroll);
    correction kind = correction::unknown;
    object_being_read object;
    int64_t first_pts = 0;
    bool any = false, unusual = false, stopped = false;

    auto take = [&](const asf::payload &p) {
        if (unusual || stopped || p.stream != number)
            return;
        // A payload the demuxer would take for the packet's end.
        if (p.size + p.replicated_size + 1 < demuxer_payload_head || p.compressed ||
            p.replicated_size != 8 || p.media_object_size == 0 ||
            p.media_object_size >= demuxer_object_limit) {
            unusual = true;
            return;
        }
        if (p.offset == 0) {
            if (object.open) {
                unusual = true; // the one before is incomplete
                return;
            }
            object.open = true;
            object.number = p.media_object;
            object.size = p.media_object_size;
            object.filled = 0;
            object.pts = static_cast<int64_t>(p.presentation_time) - preroll;
            object.bytes.resize(object.size);
        } else if (!object.open || p.offset != object.filled || p.media_object != object.number ||
                   p.media_object_size != object.size) {
            unusual = true;
            return;
        }
        if (p.size > object.size - object.filled) {
            unusual = true;
            return;
        }
        std::memcpy(object.bytes.data() + object.filled, p.data, p.size);
        object.filled += static_cast<uint32_t>(p.size);
        if (object.filled < object.size)
            return;
        object.open = false;
        if (!any)
            first_pts = object.pts;
        any = true;
        // Times the demuxer could take for wrapped are left to it.
        if (first_pts >= (int64_t{1} << 29) || object.pts < first_pts - wrap_margin_ms ||
            object.pts >= (int64_t{1} << 31)) {
            unusual = true;
            return;
        }
        if (!visit(object.pts, object.bytes.data(), object.bytes.size()))
            stopped = true;
    };

    uint64_t at = h.header_size + asf::data_object_head;
    for (uint64_t left = h.data_object_packets; left > 0 && !unusual && !stopped;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(left, packets_per_read));
        const size_t bytes = count * h.packet_size;
        size_t got = 0;
        while (got < bytes) {
            int n = file.read_at(chunk.data() + got, static_cast<int>(bytes - got),
                                 static_cast<int64_t>(at + got));
            if (n <= 0)
                return audio_walk::unusual;
            got += static_cast<size_t>(n);
        }
        for (size_t i = 0; i < count && !unusual && !stopped; i++) {
            const uint8_t *packet = chunk.data() + i * h.packet_size;
            asf::packet head;
            bool length_given = false;
            // A length of 0 the demuxer refuses; one short of the packet
            // it pads to the least packet size.
            if (!plain_head(packet, h.packet_size, kind, length_given) ||
                !asf::parse_packet(packet, h.packet_size, head, take) ||
                (length_given && head.length == 0) ||
                (head.length != 0 && head.length < h.packet_size &&
                 h.min_packet_size != h.packet_size))
                unusual = true;
        }
        at += bytes;
        left -= count;
    }
    if (unusual || (object.open && !stopped))
        return audio_walk::unusual;
    return stopped ? audio_walk::stopped : audio_walk::done;
}

} // namespace ffrt

/*
 * Turns the asf library's parse of a file's header into this runtime's own structs and answers
 * questions from them. read_asf_header looks for a parse already attached to the open file, makes
 * and attaches one if there is none, and gives the caller a copy. The seek and duration helpers
 * work on file_properties alone and touch no file.
 */
#include "read/asf_header.h"

#include "read/input_file.h"

#include <asf/header.h>

#include <algorithm>

namespace ffrt {
namespace {

void take_record(const asf::header &record, asf_header &header) {
    header.have_properties = record.has_file_properties;
    file_properties &p = header.properties;
    p.play_duration = record.play_duration;
    p.preroll = record.preroll;
    p.broadcast = record.broadcast;
    p.seekable = record.seekable;
    p.packet_size = record.packet_size;
    p.data_packets = record.data_packets;
    header.content_encrypted = record.content_encrypted;
    header.has_packets = record.has_packets;
    // Appends, so the caller must pass a header whose stream list is empty.
    for (const asf::stream &s : record.streams)
        header.streams.push_back(header_stream{s.number, s.encrypted, s.time_per_frame});
}

// The header as it was read, kept with the open file: every user of the
// file while it is open (the reader, the detector) takes the one parse.
struct kept_header {
    bool found = false;
    asf_header header;
};

const char *const kept_header_key = "asf header";

kept_header parse_file_header(const input_file &file) {
    kept_header kept;
    int64_t size = file.size();
    asf::read_function read = [&](uint64_t offset, void *into, size_t bytes) -> long long {
        // Capped at 1 MiB so that the size fits an int; a larger request gets a short count.
        int chunk = static_cast<int>(std::min<size_t>(bytes, 1 << 20));
        return file.read_at(static_cast<uint8_t *>(into), chunk, static_cast<int64_t>(offset));
    };
    asf::header record;
    asf::read_header(read, size > 0 ? static_cast<uint64_t>(size) : 0, record);
    // A header cut short or larger than is read keeps what was found.
    kept.found = record.status != asf::header_status::not_asf && size >= 30;
    if (kept.found)
        take_record(record, kept.header);
    return kept;
}

} // namespace

bool read_asf_header(const std::string &path, asf_header &header) {
    header = asf_header{};
    std::shared_ptr<const input_file> file = input_file::open(path);
    if (!file)
        return false;
    // The cast is unchecked: nothing but a kept_header may be stored under this key.
    auto kept = std::static_pointer_cast<const kept_header>(file->record(kept_header_key));
    if (!kept) {
        auto parsed = std::make_shared<kept_header>(parse_file_header(*file));
        // Kept even when no ASF header was found, so a later call need not parse again to fail.
        file->keep_record(kept_header_key, parsed);
        kept = parsed;
    }
    header = kept->header;
    return kept->found;
}

bool read_file_properties(const std::string &path, file_properties &properties) {
    asf_header header;
    // On failure the caller's properties stay untouched.
    if (!read_asf_header(path, header) || !header.have_properties)
        return false;
    properties = header.properties;
    return true;
}

// The pointer leads into header.streams and lasts only as long as that vector is unchanged; the
// first match wins.
const header_stream *find_header_stream(const asf_header &header, int number) {
    for (const header_stream &s : header.streams)
        if (s.number == number)
            return &s;
    return nullptr;
}

bool can_seek(const file_properties &properties) {
    if (properties.broadcast)
        return false;
    // Without the seekable flag, 3200-byte packets and a count of 10 suffice; a packet size of 0
    // does not.
    return properties.seekable || (properties.packet_size > 0 && properties.data_packets > 0);
}

uint64_t duration_without_preroll(const file_properties &properties) {
    // The units differ, a preroll of 3000 ms being 30,000,000 units of 100 ns, so the library's
    // record does the arithmetic.
    asf::header record;
    record.play_duration = properties.play_duration;
    record.preroll = properties.preroll;
    return record.duration_units();
}

} // namespace ffrt

// One record of an ASF file's Header Object: everything its readers take
// from it, parsed in one pass over the header's bytes.
#ifndef TESSRA_ASF_HEADER_H
#define TESSRA_ASF_HEADER_H

#include "asf/guids.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace asf {

// Bytes of a header read and parsed at most; objects beyond are not read.
constexpr uint64_t max_header_bytes = 16u << 20;
// The Data Object's own fields: GUID, size, file id, packet count, reserved.
constexpr uint64_t data_object_head = 50;

enum class stream_kind { video, audio, command, image, file_transfer, binary, other };

struct stream {
    uint16_t number = 0; // 1 to 127
    stream_kind kind = stream_kind::other;
    bool encrypted = false; // the Stream Properties Object's flag
    // Audio spread over packets (its error correction): the span, else 0.
    uint8_t spread_span = 0;
    // Video: the bitmap header's compression and geometry.
    uint32_t fourcc = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits_per_pixel = 0;
    // Audio: the wave format.
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t sample_rate = 0;
    uint32_t bytes_per_second = 0;
    uint16_t block_align = 0;
    uint16_t bits_per_sample = 0;
    std::vector<uint8_t> type_specific; // as the file holds it
    // From the Stream Bitrate Properties Object, else the Extended Stream
    // Properties Object's data bit rate (0: unknown).
    uint32_t bitrate = 0;
    // The Extended Stream Properties Object's, wherever it stands.
    bool has_extended_properties = false;
    uint64_t time_per_frame = 0; // AvgTimePerFrame, 100 ns units; 0: not given
};

struct codec {
    uint16_t type = 0; // 1 video, 2 audio, other: unknown
    std::string name;  // UTF-8
    std::string description;
};

// A text attribute of the header, its value as text (numbers in decimal,
// other data as "(N bytes)").
struct attribute {
    uint16_t stream = 0; // 0: the file's
    std::string name;    // UTF-8: "Title", "WM/AlbumTitle", ...
    std::string value;
};

// An object of the Header Extension Object: where it lies in the file.
struct extension_object {
    guid id;
    uint64_t offset = 0; // from the file's start
    uint64_t size = 0;
};

enum class header_status {
    ok,
    not_asf,   // no Header Object at the start
    cut_short, // the file (or the bytes given) ends inside the header
    too_large, // larger than max_header_bytes: only its first bytes are parsed
};

struct header {
    header_status status = header_status::not_asf;
    uint64_t header_size = 0; // as the Header Object declares it: the Data Object follows
    // The File Properties Object.
    bool has_file_properties = false;
    uint64_t file_properties_offset = 0; // where the object starts, from the file's start
    uint64_t file_size = 0;              // as the header records it
    uint64_t data_packets = 0;           // as the header records it
    uint64_t play_duration = 0;          // 100 ns units, the preroll included
    uint64_t send_duration = 0;          // 100 ns units
    uint64_t preroll = 0;                // milliseconds
    bool broadcast = false;
    bool seekable = false;
    uint32_t min_packet_size = 0;
    uint32_t max_packet_size = 0;
    uint32_t packet_size = 0; // bytes; 0 when the two above disagree
    uint32_t max_bitrate = 0;
    // A Content Encryption or Extended Content Encryption Object (DRM):
    // the streams' payloads are encrypted.
    bool content_encrypted = false;
    // The Data Object after the header, as far as it was read.
    bool has_data_object = false;     // its GUID stands at header_size
    uint64_t data_object_packets = 0; // its packet count
    // False only when the Data Object follows the header and the file ends
    // with the Data Object's own fields.
    bool has_packets = true;
    std::vector<stream> streams; // in the order of their Stream Properties Objects
    std::vector<codec> codecs;
    // The content description's texts, the extended content description's
    // and the metadata objects' attributes, in the order of the header.
    std::vector<attribute> attributes;
    std::vector<extension_object> extension_objects;

    // The play duration less the preroll, in 100 ns units (0 when unknown).
    uint64_t duration_units() const;
    // The same in seconds.
    double duration() const;
    // The record of stream `number`, or null.
    const stream *find_stream(int number) const;
};

// Limits on what a header may make the parser hold.
constexpr size_t max_codecs = 256;
constexpr size_t max_attributes = 4096;

// The 16 bytes an ASF file starts with.
bool is_asf_start(const uint8_t *data, size_t size);

// Parses the Header Object at the start of `data` (the whole header or,
// when it is larger than the bytes given, its first bytes) into `out`,
// and returns its status. Objects that do not parse are skipped; what
// was found up to damage is kept. `file_size` (0: unknown) tells a header
// cut short by the file's end from one clipped to its first bytes.
header_status parse_header(const uint8_t *data, size_t size, header &out, uint64_t file_size = 0);

// Reads up to `bytes` at `offset` into `into`: the count read (fewer only
// at the end of the file), or a negative number on failure.
using read_function = std::function<long long(uint64_t offset, void *into, size_t bytes)>;

// Reads the header of a file of `file_size` bytes with two reads (its
// first 30 bytes, then the rest and the Data Object's head, at most
// max_header_bytes in all), parses it, and looks at the Data Object.
header_status read_header(const read_function &read, uint64_t file_size, header &out);

} // namespace asf

#endif

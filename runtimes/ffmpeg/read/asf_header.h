// What the ASF header declares and FFmpeg does not pass on: the File
// Properties Object (play duration, preroll, broadcast and seekable
// flags, packet size and count), each stream's encryption flag and
// average frame time, whether the content is encrypted, and whether the
// Data Object holds a packet. The ASF library (asf/) reads and parses it.
#ifndef TESSRA_FFMPEG_ASF_HEADER_H
#define TESSRA_FFMPEG_ASF_HEADER_H

#include <cstdint>
#include <string>
#include <vector>

namespace ffrt {

struct file_properties {
    uint64_t play_duration = 0; // 100 ns units, preroll included
    uint64_t preroll = 0;       // milliseconds
    bool broadcast = false;
    bool seekable = false;
    uint32_t packet_size = 0;  // bytes; 0 when the packets are of no single size
    uint64_t data_packets = 0; // as the header records it
};

// One stream as its Stream Properties Object and Extended Stream
// Properties Object describe it.
struct header_stream {
    int number = 0;              // 1 to 127
    bool encrypted = false;      // the Stream Properties Object's flag
    uint64_t time_per_frame = 0; // AvgTimePerFrame, 100 ns units; 0: not given
};

struct asf_header {
    file_properties properties;
    bool have_properties = false;
    // A Content Encryption or Extended Content Encryption Object: the
    // streams' payloads are encrypted.
    bool content_encrypted = false;
    // False only when the Data Object follows the header and the file ends
    // with the Data Object's own fields.
    bool has_packets = true;
    std::vector<header_stream> streams; // in the order the header names them
};

// Reads the header object of `path`. False when the file does not start
// with an ASF header object; what was found up to damage is kept.
bool read_asf_header(const std::string &path, asf_header &header);

// The File Properties Object alone. False when there is none.
bool read_file_properties(const std::string &path, file_properties &properties);

// The header's record of stream `number`, or null.
const header_stream *find_header_stream(const asf_header &header, int number);

// Whether a reader can find this file's packets by time: it is no
// broadcast (still being written, its counts not yet valid), and it either
// declares itself seekable or has packets of one fixed size and a count of
// them, which is all a seek by packets needs (no index).
bool can_seek(const file_properties &properties);

// The play duration without the preroll, in 100 ns units.
uint64_t duration_without_preroll(const file_properties &properties);

} // namespace ffrt

#endif

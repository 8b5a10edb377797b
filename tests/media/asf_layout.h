// An ASF file's layout as its bytes hold it, for tests that check what a
// writer put in the header or change a payload's time by hand: the File
// Properties Object's counts and durations, and every data packet with
// its send time, duration and payloads.
#ifndef TESSRA_TESTS_MEDIA_ASF_LAYOUT_H
#define TESSRA_TESTS_MEDIA_ASF_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {

struct asf_payload {
    int stream = 0; // 1 to 127
    bool key = false;
    uint32_t object = 0;          // media object number
    uint32_t offset = 0;          // into the media object
    uint32_t presentation_ms = 0; // from the replicated data, preroll included
    size_t presentation_at = 0;   // where the file holds that time; 0: not held
};

struct asf_packet {
    size_t at = 0; // offset in the file
    uint32_t send_ms = 0;
    uint16_t duration_ms = 0;
    std::vector<asf_payload> payloads;
};

struct asf_layout {
    bool ok = false;        // the header and every packet up to the data's end were read
    size_t data_start = 0;  // the first packet's offset: the header and the Data Object's head
    uint64_t file_size = 0; // as the File Properties Object gives them
    uint64_t packet_count = 0;
    uint64_t play_duration = 0; // 100 ns units, preroll included
    uint64_t send_duration = 0; // 100 ns units
    uint64_t preroll_ms = 0;
    uint32_t packet_size = 0;
    std::vector<asf_packet> packets; // those the file holds whole, up to the data's end
};

// Reads `file`'s header and data packets (packets of one fixed size, as
// every muxer of these tests writes them).
asf_layout read_asf_layout(const std::vector<uint8_t> &file);

// Sets a payload's presentation time in the file's bytes.
void set_presentation_ms(std::vector<uint8_t> &file, const asf_payload &payload, uint32_t ms);

} // namespace media

#endif

// The ASF header objects the library's calls do not report: the file's
// size and duration, every stream with its codec and bit rate (those the
// library does not read as well), and the codec list's names. A small
// parser of bounded, checked reads, written by hand so that every build
// of the command (tessra.exe too) has it.
#ifndef TESSRA_TOOL_ASF_HEADER_H
#define TESSRA_TOOL_ASF_HEADER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class asf_stream_kind { video, audio, command, image, file_transfer, binary, other };

struct asf_stream {
    uint16_t number = 0; // 1 to 127
    asf_stream_kind kind = asf_stream_kind::other;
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
    uint16_t bits_per_sample = 0;
    // From the bit rate object, else the extended properties (0: unknown).
    uint32_t bitrate = 0;
    uint64_t time_per_frame = 0; // 100 ns units; 0: not recorded
};

struct asf_codec {
    uint16_t type = 0; // 1 video, 2 audio, other: unknown
    std::string name;  // UTF-8
    std::string description;
};

// A text attribute of the header, its value as text (numbers in decimal,
// other data as "(N bytes)").
struct asf_attribute {
    uint16_t stream = 0; // 0: the file's
    std::string name;    // UTF-8: "Title", "WM/AlbumTitle", ...
    std::string value;
};

struct asf_header {
    bool has_file_properties = false;
    uint64_t file_size = 0;     // as the header records it
    uint64_t data_packets = 0;  // as the header records it
    uint64_t play_duration = 0; // 100 ns units, the preroll included
    uint64_t preroll = 0;       // milliseconds
    uint32_t max_bitrate = 0;
    uint32_t packet_size = 0; // bytes; 0 when the header gives no single size
    bool seekable = false;
    bool broadcast = false;
    bool encrypted = false;          // a content encryption object (DRM)
    uint64_t header_size = 0;        // bytes of the header object: the data object follows
    std::vector<asf_stream> streams; // in the order of the header
    std::vector<asf_codec> codecs;
    // The content description's texts, the extended content description's
    // and the metadata objects' attributes, in the order of the header.
    std::vector<asf_attribute> attributes;

    // The play duration less the preroll, in seconds (0 when unknown).
    double duration() const;
};

// The 16 bytes an ASF file starts with.
bool is_asf_start(const uint8_t *data, size_t size);

// Parses a whole Header Object (from its GUID on). False with a reason
// when it is no header object or is cut short; objects inside it that do
// not parse are skipped.
bool parse_asf_header(const uint8_t *data, size_t size, asf_header &header, std::string &error);

// Reads and parses the header of the file at path. False with a reason
// ("not a Windows Media file", ...) when it has none that parses.
bool read_asf_header(const char *path, asf_header &header, std::string &error);

// A codec's usual name for a video FOURCC or an audio format tag, or null.
const char *known_video_codec(uint32_t fourcc);
const char *known_audio_codec(uint16_t tag);

#endif

/*
 * Finds one object inside an ASF header by hopping from object to object, and copies a few
 * little-endian fields out of its body. read_file_properties does the file work;
 * duration_without_preroll then works on the filled record alone, bringing its two time units
 * together. The caller's record is written only when the object is found, so after a false result
 * it holds what it held before.
 */
#include "asf_header.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace ffrt {
namespace {

const uint8_t header_object[16] = {0x30, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11,
                                   0xa6, 0xd9, 0x00, 0xaa, 0x00, 0x62, 0xce, 0x6c};
const uint8_t file_properties_object[16] = {0xa1, 0xdc, 0xab, 0x8c, 0x47, 0xa9, 0xcf, 0x11,
                                            0x8e, 0xe4, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65};

// Header objects larger than this are not searched further.
constexpr uint64_t max_header_bytes = 16u << 20;
// The File Properties Object's body: file id, file size, creation date,
// packet count, play and send duration, preroll, flags, packet sizes and
// bit rate.
constexpr size_t file_properties_size = 24 + 80;

uint64_t le64(const uint8_t *p) {
    uint64_t value = 0;
    // Starts at the last byte, the most significant one, so the result does not depend on the
    // host's byte order.
    for (int i = 7; i >= 0; i--)
        value = value << 8 | p[i];
    return value;
}

uint32_t le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

bool read_file_properties(const std::string &path, file_properties &properties) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    uint8_t top[30];
    bool found = false;
    if (std::fread(top, 1, sizeof top, file) == sizeof top &&
        std::memcmp(top, header_object, 16) == 0) {
        uint64_t header_size = le64(top + 16);
        // The declared size comes from the file, so the cap bounds the walk whatever it says.
        uint64_t end = header_size < max_header_bytes ? header_size : max_header_bytes;
        uint64_t at = sizeof top;
        uint8_t object[file_properties_size];
        // Objects are walked by their sizes, each checked against what
        // is left of the header.
        while (!found && at + 24 <= end) {
            // Seeks from the start of the file each time, since the reads below leave the position
            // inside the object.
            if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0 ||
                std::fread(object, 1, 24, file) != 24)
                break;
            uint64_t size = le64(object + 16);
            // A size under 24 could leave the walk standing still. The loop condition keeps at
            // below end, so the subtraction cannot wrap.
            if (size < 24 || size > end - at)
                break;
            if (std::memcmp(object, file_properties_object, 16) == 0 &&
                size >= file_properties_size &&
                std::fread(object + 24, 1, file_properties_size - 24, file) ==
                    file_properties_size - 24) {
                const uint8_t *body = object + 24;
                // Offsets count from after the 24-byte object header: 16 + 8 + 8 + 8 bytes precede
                // the play duration.
                properties.play_duration = le64(body + 40);
                properties.preroll = le64(body + 56);
                uint32_t flags = le32(body + 64);
                properties.broadcast = (flags & 1) != 0;
                properties.seekable = (flags & 2) != 0;
                found = true;
            }
            at += size;
        }
    }
    std::fclose(file);
    return found;
}

uint64_t duration_without_preroll(const file_properties &properties) {
    // Milliseconds become 100 ns units, saturating instead of wrapping. A preroll of 3000 is
    // 30,000,000 units, so a play duration of 50,000,000 leaves 20,000,000; a preroll at least as
    // long as the duration gives 0.
    uint64_t preroll =
        properties.preroll <= UINT64_MAX / 10000 ? properties.preroll * 10000 : UINT64_MAX;
    return properties.play_duration > preroll ? properties.play_duration - preroll : 0;
}

} // namespace ffrt

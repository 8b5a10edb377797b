#include "write/cut_file.h"

#include "ffmpeg.h"

#include <asf/header.h>
#include <asf/packets.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ffrt {
namespace {

constexpr size_t data_object_header_size = asf::data_object_head;
constexpr uint64_t units_per_ms = 10000;

void write_le(uint8_t *at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; i++, value >>= 8)
        at[i] = static_cast<uint8_t>(value);
}

// Where the last packet's times end, in milliseconds of the file's
// clock: its send time and duration. 0 when the packet does not hold them.
uint64_t end_of_packet_ms(const std::vector<uint8_t> &packet) {
    asf::packet head;
    if (!asf::parse_packet_head(packet.data(), packet.size(), head))
        return 0;
    if (head.send_time > INT32_MAX) // a time before 0: the leading silence
        return 0;
    return uint64_t{head.send_time} + head.duration;
}

bool read_at(int fd, std::vector<uint8_t> &bytes, off_t offset) {
    return pread(fd, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
}

// Whether the packet-sized slot at `offset` is a data packet: the muxer
// begins each with its error correction flags and two bytes of it. What
// follows the last one, the index object, begins with its GUID (0x90...).
bool is_data_packet(int fd, off_t offset) {
    std::vector<uint8_t> start(3);
    return read_at(fd, start, offset) && start[0] == 0x82 && start[1] == 0 && start[2] == 0;
}

// The whole data packets of the file: the slots after the header up to the
// first that is not one (a disk that filled while the index was being
// written leaves index bytes behind the data).
uint64_t count_data_packets(int fd, int64_t data_start, int64_t packet_size, int64_t file_size,
                            int64_t known_data_end) {
    if (file_size <= data_start)
        return 0;
    const uint64_t slots = static_cast<uint64_t>((file_size - data_start) / packet_size);
    uint64_t packets = 0;
    if (known_data_end > data_start)
        packets =
            std::min(slots, static_cast<uint64_t>((known_data_end - data_start) / packet_size));
    while (packets < slots &&
           is_data_packet(
               fd, static_cast<off_t>(data_start + static_cast<int64_t>(packets) * packet_size)))
        packets++;
    return packets;
}

int patch_header(int fd, int64_t data_start, int64_t packet_size, uint64_t packets) {
    std::vector<uint8_t> header(static_cast<size_t>(data_start));
    std::vector<uint8_t> last(static_cast<size_t>(packet_size));
    if (!read_at(fd, header, 0) ||
        !read_at(fd, last, static_cast<off_t>(data_start + (packets - 1) * packet_size)))
        return AVERROR(EIO);
    uint8_t *data = header.data() + header.size() - data_object_header_size;
    asf::header record;
    asf::parse_header(header.data(), header.size(), record);
    if (!record.has_data_object || record.header_size + data_object_header_size != header.size() ||
        !record.has_file_properties)
        return AVERROR_INVALIDDATA;
    uint8_t *properties = header.data() + record.file_properties_offset;
    const uint64_t preroll_ms = record.preroll;
    const uint64_t end_ms = end_of_packet_ms(last);
    const uint64_t data_bytes = packets * static_cast<uint64_t>(packet_size);
    write_le(properties + 40, static_cast<uint64_t>(data_start) + data_bytes, 8); // file size
    write_le(properties + 56, packets, 8);
    write_le(properties + 64, (end_ms + preroll_ms) * units_per_ms, 8); // play duration
    write_le(properties + 72, end_ms * units_per_ms, 8);                // send duration
    write_le(data + 16, data_object_header_size + data_bytes, 8);
    write_le(data + 40, packets, 8);
    if (pwrite(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
        return AVERROR(errno);
    return 0;
}

} // namespace

int keep_written_packets(const std::string &path, int64_t data_start, int64_t packet_size,
                         int64_t known_data_end) {
    if (data_start < static_cast<int64_t>(data_object_header_size) || packet_size <= 0)
        return AVERROR(EINVAL);
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return AVERROR(errno);
    struct stat status;
    int result = fstat(fd, &status) == 0 ? 0 : AVERROR(errno);
    uint64_t packets = 0;
    if (result == 0)
        packets = count_data_packets(fd, data_start, packet_size, status.st_size, known_data_end);
    if (result == 0 && packets > 0) {
        off_t kept = static_cast<off_t>(data_start + static_cast<int64_t>(packets) * packet_size);
        result = ftruncate(fd, kept) == 0 ? 0 : AVERROR(errno);
        if (result == 0)
            result = patch_header(fd, data_start, packet_size, packets);
    }
    close(fd);
    if (result == 0 && packets == 0)
        unlink(path.c_str());
    return result;
}

} // namespace ffrt

/*
 * Rewrites times inside an ASF file's raw bytes, keeping its length. Both public functions load
 * the file, find its File Properties Object for the preroll, patch little-endian fields in memory
 * and write back to the same path. For a packet, libavformat first supplies the size and time that
 * then serve as the search pattern.
 */
#include "retime.h"

#include "media_tools.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdint>
#include <vector>

namespace media {
namespace {

const uint8_t file_properties_id[16] = {0xa1, 0xdc, 0xab, 0x8c, 0x47, 0xa9, 0xcf, 0x11,
                                        0x8e, 0xe4, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65};

// The File Properties Object's fields after its head (24 bytes): file id
// (16), file size, creation date and packet count (8 each), then play
// duration, send duration and preroll (8 each, the preroll in ms).
uint8_t *file_properties(std::vector<uint8_t> &bytes) {
    auto at = std::search(bytes.begin(), bytes.end(), file_properties_id, file_properties_id + 16);
    // 64 bytes reach the end of the preroll, the last field read (56 + 8). The pointer returned
    // points into `bytes`, so the vector must not be resized while it is used.
    if (at == bytes.end() || static_cast<size_t>(bytes.end() - at) < 24 + 64)
        return nullptr;
    return &*at + 24;
}

uint64_t le64(const uint8_t *p) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; i--)
        value = value << 8 | p[i];
    return value;
}

void put_le32(uint8_t *p, uint32_t value) {
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The size and the time (ms, preroll left out) of video packet `index`.
bool video_packet(const std::string &path, int index, uint32_t &size, int64_t &ms) {
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return false;
    int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket *packet = av_packet_alloc();
    bool found = false;
    for (int seen = 0; stream >= 0 && packet && !found && av_read_frame(format, packet) >= 0;) {
        // `seen` advances only on packets of the chosen stream, so `index` ignores audio packets
        // in between.
        if (packet->stream_index == stream && seen++ == index) {
            size = static_cast<uint32_t>(packet->size);
            ms = av_rescale_q(packet->dts, format->streams[stream]->time_base, {1, 1000});
            found = packet->dts != AV_NOPTS_VALUE;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return found;
}

} // namespace

bool set_video_packet_time(const std::string &path, int index, double seconds) {
    uint32_t size = 0;
    int64_t ms = 0;
    if (!video_packet(path, index, size, ms))
        return false;
    std::vector<uint8_t> bytes = read_file(path);
    const uint8_t *properties = file_properties(bytes);
    if (!properties)
        return false;
    int64_t preroll = static_cast<int64_t>(le64(properties + 56));
    // Replicated data: the media object's size, then its presentation time.
    uint8_t pattern[8];
    put_le32(pattern, size);
    put_le32(pattern + 4, static_cast<uint32_t>(ms + preroll));
    // Times in the file include the preroll: with 3000 ms of it, a packet at 2000 ms is sought as
    // 5000, and 7.5 seconds is stamped as 10500.
    uint32_t stamped = static_cast<uint32_t>(std::llround(seconds * 1000) + preroll);
    int replaced = 0;
    // A packet split over several payloads repeats the pair in each, so the search goes on after a
    // match, past the 8 bytes just handled.
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), pattern, pattern + 8)) != bytes.end(); at += 8) {
        put_le32(&*at + 4, stamped);
        replaced++;
    }
    return replaced > 0 && write_file(path, bytes);
}

bool set_play_duration(const std::string &path, double seconds) {
    std::vector<uint8_t> bytes = read_file(path);
    uint8_t *properties = file_properties(bytes);
    if (!properties)
        return false;
    // Counted in 100 ns units: 5 seconds with a 3000 ms preroll gives 50000000 + 30000000 =
    // 80000000.
    uint64_t duration =
        static_cast<uint64_t>(std::llround(seconds * 1e7)) + le64(properties + 56) * 10000;
    for (int i = 0; i < 8; i++)
        properties[40 + i] = static_cast<uint8_t>(duration >> (8 * i));
    return write_file(path, bytes);
}

} // namespace media

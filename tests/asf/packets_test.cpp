// The ASF library's packet walk against FFmpeg's demuxer: on every whole
// real file of fixed-size packets, each stream's media objects (their count,
// bytes and key frames) as FFmpeg reassembles them.
#include "windows_files.h"

#include <asf/header.h>
#include <asf/packets.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

struct stream_totals {
    uint64_t objects = 0, bytes = 0, key_objects = 0;
    bool video = false; // walked: the header's stream is video
    // FFmpeg marks every audio packet a key frame and may split audio
    // objects into blocks: audio compares by its bytes.
    bool same_as(const stream_totals &demuxed) const {
        return bytes == demuxed.bytes &&
               (!video || (objects == demuxed.objects && key_objects == demuxed.key_objects));
    }
};

std::ostream &operator<<(std::ostream &out, const stream_totals &t) {
    return out << t.objects << " objects, " << t.bytes << " bytes, " << t.key_objects << " key";
}

// Totals by ASF stream number from the library's walk: a payload at
// offset 0 starts a media object; compressed payloads hold one each.
bool walked_totals(const std::string &path, std::map<int, stream_totals> &totals) {
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"),
                                                          std::fclose);
    if (!file)
        return false;
    std::fseek(file.get(), 0, SEEK_END);
    const uint64_t size = static_cast<uint64_t>(std::ftell(file.get()));
    asf::read_function read = [&](uint64_t offset, void *into, size_t bytes) -> long long {
        if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0)
            return -1;
        return static_cast<long long>(std::fread(into, 1, bytes, file.get()));
    };
    asf::header h;
    // The walk gives whole packets only; FFmpeg reads what a file cut short
    // holds of its last packet, and makes objects of what it holds.
    if (asf::read_header(read, size, h) != asf::header_status::ok ||
        size < h.header_size + asf::data_object_head + h.data_object_packets * h.packet_size)
        return false;
    return asf::walk_packets(read, h, [&](const uint8_t *packet, size_t bytes) {
        asf::packet head;
        asf::parse_packet(packet, bytes, head, [&](const asf::payload &p) {
            stream_totals &t = totals[p.stream];
            const asf::stream *declared = h.find_stream(p.stream);
            t.video = declared && declared->kind == asf::stream_kind::video;
            if (p.compressed) {
                for (size_t at = 0; at < p.size; at += 1u + p.data[at]) {
                    size_t length = std::min<size_t>(p.data[at], p.size - at - 1);
                    t.objects++;
                    t.bytes += length;
                    t.key_objects += p.key_frame;
                }
                return;
            }
            if (p.offset == 0) {
                t.objects++;
                t.key_objects += p.key_frame;
            }
            t.bytes += p.size;
        });
    });
}

// The same from FFmpeg's packets, by stream id (the ASF stream number).
bool demuxed_totals(const std::string &path, std::map<int, stream_totals> &totals) {
    AVFormatContext *ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0)
        return false;
    AVPacket *pkt = av_packet_alloc();
    while (av_read_frame(ctx, pkt) >= 0) {
        const AVStream *stream = ctx->streams[pkt->stream_index];
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            av_packet_unref(pkt);
            continue;
        }
        stream_totals &t = totals[stream->id];
        t.objects++;
        t.bytes += static_cast<uint64_t>(pkt->size);
        t.key_objects += (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ctx);
    return true;
}

TEST(AsfPackets, MediaObjectsAreThoseFFmpegReads) {
    av_log_set_level(AV_LOG_QUIET);
    int compared = 0;
    for (const windows_file &w : windows_files()) {
        if (w.refusal)
            continue;
        const std::string path = windows_media_dir() + "/" + w.name;
        SCOPED_TRACE(w.name);
        std::map<int, stream_totals> walked, demuxed;
        if (!walked_totals(path, walked))
            continue;
        ASSERT_TRUE(demuxed_totals(path, demuxed));
        for (const auto &entry : demuxed)
            EXPECT_TRUE(walked[entry.first].same_as(entry.second))
                << w.name << " stream " << entry.first << ": " << walked[entry.first] << " walked, "
                << entry.second << " demuxed";
        compared++;
    }
    EXPECT_GT(compared, 8);
}

// A packet cut anywhere: its payloads stay within it.
TEST(AsfPackets, EveryCutPacketKeepsItsPayloadsInside) {
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(
        std::fopen((windows_media_dir() + "/audioscan__wmv92-with-audio.wmv").c_str(), "rb"),
        std::fclose);
    ASSERT_TRUE(file);
    std::vector<uint8_t> bytes(1 << 16);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    asf::header h;
    ASSERT_NE(asf::parse_header(bytes.data(), bytes.size(), h), asf::header_status::not_asf);
    ASSERT_GT(h.packet_size, 0u);
    const size_t first = static_cast<size_t>(h.header_size + asf::data_object_head);
    ASSERT_LE(first + h.packet_size, bytes.size());
    for (size_t length = 0; length <= h.packet_size; length++) {
        std::vector<uint8_t> packet(bytes.begin() + first, bytes.begin() + first + length);
        asf::packet head;
        size_t payload_bytes = 0;
        bool whole =
            asf::parse_packet(packet.data(), packet.size(), head, [&](const asf::payload &p) {
                EXPECT_GE(p.data, packet.data());
                EXPECT_LE(p.data + p.size, packet.data() + packet.size());
                payload_bytes += p.size;
            });
        EXPECT_LE(payload_bytes, length);
        if (length == h.packet_size) {
            EXPECT_TRUE(whole);
        }
    }
}

} // namespace

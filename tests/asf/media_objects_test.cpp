// The reassembly of one stream's media objects: made payload sequences
// (whole objects, objects in pieces, the payloads and packets it must not
// take for plain), and every audio stream of the real files it takes,
// against the packets FFmpeg's demuxer hands out (time and bytes).
#include "windows_files.h"

#include <asf/header.h>
#include <asf/media_objects.h>
#include <asf/packets.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// A plain payload: 8 bytes of replicated data (object size, time).
asf::payload piece(int stream, uint32_t object, uint32_t offset, uint32_t object_size,
                   uint32_t time, const std::vector<uint8_t> &bytes, size_t from, size_t size) {
    // The payload points into bytes and copies nothing, so the vector must outlive it. Neither
    // from and size nor the object's declared size is checked against the others, which lets the
    // cases below build payloads that contradict themselves.
    asf::payload p;
    p.stream = static_cast<uint8_t>(stream);
    p.media_object = object;
    p.offset = offset;
    p.media_object_size = object_size;
    p.presentation_time = time;
    p.replicated_size = 8;
    p.data = bytes.data() + from;
    p.size = size;
    return p;
}

// The outcome of one payload sequence: plain turns false at the first refused payload, objects
// holds the time and bytes of each finished object, and open tells whether an object was still
// incomplete when the walk stopped.
struct taken {
    bool plain = true;
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> objects;
    bool open = false;
};

taken take_all(const std::vector<asf::payload> &payloads, uint64_t preroll) {
    taken t;
    // The walk follows stream 2, so payloads made with another stream number stand for foreign
    // ones.
    asf::media_objects objects(2, preroll);
    for (const asf::payload &p : payloads) {
        if (!objects.take(p)) {
            t.plain = false;
            break;
        }
        // Asked after each payload, since one payload can finish an object; its time and bytes are
        // copied out before the next take.
        if (objects.ready())
            t.objects.emplace_back(
                objects.time(),
                std::vector<uint8_t>(objects.data(), objects.data() + objects.size()));
    }
    t.open = objects.open();
    return t;
}

TEST(AsfMediaObjects, ReassemblesPlainPayloadsAndRefusesTheRest) {
    std::vector<uint8_t> b(64);
    // Multiplying by the odd number 7 gives 64 different byte values (1, 8, 15 and so on), so a
    // piece copied from or to the wrong place shows in the comparison.
    for (size_t i = 0; i < b.size(); i++)
        b[i] = static_cast<uint8_t>(i * 7 + 1);
    // What the two objects must hold: bytes 0 to 9, and bytes 10 to 39 put together from pieces of
    // 5, 20 and 5.
    const std::vector<uint8_t> first(b.begin(), b.begin() + 10),
        second(b.begin() + 10, b.begin() + 40);

    // Two objects of stream 2, the second in three pieces, another
    // stream's payload between them: both whole, at their times less the
    // preroll.
    taken t = take_all({piece(2, 1, 0, 10, 3100, b, 0, 10), piece(3, 9, 0, 20, 3100, b, 40, 20),
                        piece(2, 2, 0, 30, 3150, b, 10, 5), piece(2, 2, 5, 30, 3150, b, 15, 20),
                        piece(2, 2, 25, 30, 3150, b, 35, 5)},
                       3000);
    EXPECT_TRUE(t.plain);
    ASSERT_EQ(t.objects.size(), 2u);
    // 3100 - 3000 = 100 here, and 3150 - 3000 = 150 for the second object.
    EXPECT_EQ(t.objects[0], std::make_pair(int64_t(100), first));
    EXPECT_EQ(t.objects[1], std::make_pair(int64_t(150), second));
    EXPECT_FALSE(t.open);

    // The demuxer keeps the preroll's low 32 bits.
    t = take_all({piece(2, 1, 0, 10, 100, b, 0, 10)}, (uint64_t{1} << 32) + 50);
    ASSERT_EQ(t.objects.size(), 1u);
    // The low 32 bits of the preroll are 50, so the time is 100 - 50 = 50; the full preroll would
    // give a large negative time.
    EXPECT_EQ(t.objects[0].first, 50);

    // An object cut short at the end is left open, not handed out.
    t = take_all({piece(2, 1, 0, 30, 0, b, 0, 10)}, 0);
    EXPECT_TRUE(t.plain);
    EXPECT_TRUE(t.objects.empty());
    EXPECT_TRUE(t.open);

    // Both of these belong to stream 3, yet they must end the walk of stream 2: a foreign payload
    // is passed over only when it is plain itself.
    asf::payload compressed = piece(3, 1, 0, 10, 0, b, 0, 10);
    compressed.compressed = true;
    asf::payload bare = piece(3, 1, 0, 10, 0, b, 0, 10);
    bare.replicated_size = 0;
    bare.media_object_size = 0;
    // Only the declared object size is 16 MiB; the payload still carries 10 bytes, so the size
    // alone has to cause the refusal.
    asf::payload huge = piece(2, 1, 0, 1u << 24, 0, b, 0, 10);
    asf::payload tiny = piece(2, 1, 0, 10, 0, b, 0, 0);
    tiny.replicated_size = 4;
    struct refused {
        const char *why;
        std::vector<asf::payload> payloads;
        uint64_t preroll;
    };
    // Where a case has two payloads, the first is acceptable and the second breaks one rule. The
    // wrong offset is 12 where 10 is due, and the piece past the end reaches 10 + 21 = 31 of 30
    // bytes. The early time lies 70000 - 9000 = 61000 ms before the first. The last case gives 0 -
    // (2^31 + 1), one below the smallest signed 32-bit value.
    const refused cases[] = {
        {"another stream's compressed payload", {compressed}, 0},
        {"another stream's payload without replicated data", {bare}, 0},
        {"an object of 16 MiB", {huge}, 0},
        {"a payload the demuxer takes for the packet's end", {tiny}, 0},
        {"a new object before the last is whole",
         {piece(2, 1, 0, 30, 0, b, 0, 10), piece(2, 2, 0, 10, 0, b, 0, 10)},
         0},
        {"a piece at the wrong offset",
         {piece(2, 1, 0, 30, 0, b, 0, 10), piece(2, 1, 12, 30, 0, b, 10, 10)},
         0},
        {"a piece of another object",
         {piece(2, 1, 0, 30, 0, b, 0, 10), piece(2, 5, 10, 30, 0, b, 10, 10)},
         0},
        {"a piece of another size",
         {piece(2, 1, 0, 30, 0, b, 0, 10), piece(2, 1, 10, 31, 0, b, 10, 10)},
         0},
        {"a piece without its start", {piece(2, 1, 10, 30, 0, b, 10, 10)}, 0},
        {"a piece past its object's end",
         {piece(2, 1, 0, 30, 0, b, 0, 10), piece(2, 1, 10, 30, 0, b, 10, 21)},
         0},
        {"a first time a wrap correction could move", {piece(2, 1, 0, 10, 1u << 29, b, 0, 10)}, 0},
        {"a time a minute before the first",
         {piece(2, 1, 0, 10, 70000, b, 0, 10), piece(2, 2, 0, 10, 9000, b, 10, 10)},
         0},
        {"a time below 32 signed bits", {piece(2, 1, 0, 10, 0, b, 0, 10)}, (uint64_t{1} << 31) + 1},
    };
    for (const refused &c : cases) {
        SCOPED_TRACE(c.why);
        // This shows that some payload of the sequence was refused, not which one.
        EXPECT_FALSE(take_all(c.payloads, c.preroll).plain);
    }
}

TEST(AsfMediaObjects, PlainPacketsAreLaidOutOneWay) {
    // Error correction data (0x82 0 0), then length flags 0x01, property
    // flags 0x5D, send time and duration: a packet of one payload whose
    // length is the packet's.
    std::vector<uint8_t> standard = {0x82, 0x00, 0x00, 0x01, 0x5D, 0, 0, 0, 0, 0, 0};
    standard.resize(64);
    // The same packet without its three bytes of error correction data, filled up to 64 bytes
    // again so that only the layout differs.
    std::vector<uint8_t> none(standard.begin() + 3, standard.end());
    none.resize(64);
    // A packet whose length field says 40 of its 64 bytes.
    std::vector<uint8_t> short_length = {0x82, 0x00, 0x00, 0x21, 0x5D, 40, 0, 0, 0, 0, 0};
    short_length.resize(64);
    std::vector<uint8_t> zero_length = short_length;
    // Byte 5 is the packet length field, which follows the two flag bytes.
    zero_length[5] = 0;
    // The packet size is fixed at 64 and only the least size varies. kind is taken by reference,
    // so a layout found by one call binds the next until the test resets it.
    auto plain = [](const std::vector<uint8_t> &packet, uint32_t min_size, asf::correction &kind) {
        asf::packet head;
        EXPECT_TRUE(asf::parse_packet_head(packet.data(), packet.size(), head));
        return asf::plain_packet(packet.data(), packet.size(), head, 64, min_size, kind);
    };
    asf::correction kind = asf::correction::unknown;
    EXPECT_TRUE(plain(standard, 64, kind));
    EXPECT_EQ(kind, asf::correction::standard);
    // kind still says standard from the call before, which is what makes this packet fail; after
    // the reset below the same bytes pass.
    EXPECT_FALSE(plain(none, 64, kind)) << "the layout changes";
    kind = asf::correction::unknown;
    EXPECT_TRUE(plain(none, 64, kind));
    EXPECT_EQ(kind, asf::correction::none);

    kind = asf::correction::unknown;
    EXPECT_TRUE(plain(short_length, 64, kind)) << "padded to the least packet size";
    // These two packets begin with the same correction data as the accepted one, so the kind it
    // left behind is not what refuses them.
    EXPECT_FALSE(plain(short_length, 0, kind)) << "packets of other sizes";
    EXPECT_FALSE(plain(zero_length, 64, kind)) << "a length of 0 given";
}

using objects = std::vector<std::pair<int64_t, std::vector<uint8_t>>>;

// Stream `number`'s objects from the file's packets; false when it is not
// plain.
bool walked_objects(const std::vector<uint8_t> &file, int number, objects &out) {
    asf::header h;
    // The status is not looked at, because the caller has already parsed the same bytes with the
    // result ok.
    asf::parse_header(file.data(), file.size(), h, file.size());
    // The Data Object's head must lie inside the file before its size field is read from it.
    if (h.header_size + asf::data_object_head > file.size())
        return false;
    uint64_t data_size = 0;
    // The size is 64 bits, low byte first, behind the 16-byte GUID. Reading from the highest byte
    // down puts it together: 2C 01 followed by six zeros gives 0x12C, or 300.
    for (int i = 7; i >= 0; i--)
        data_size = data_size << 8 | file[h.header_size + 16 + i];
    if (!asf::plain_stream(h, number, data_size, file.size()))
        return false;
    asf::media_objects walk(number, h.preroll);
    // Kept outside the loop so that the layout of the first packet is required of all later ones.
    asf::correction kind = asf::correction::unknown;
    bool plain = true;
    for (uint64_t n = 0; n < h.data_object_packets && plain; n++) {
        const uint8_t *packet =
            file.data() + h.header_size + asf::data_object_head + n * h.packet_size;
        asf::packet head;
        // The order matters: parse_packet fills head and runs the callback, then plain is read
        // with whatever the callback left in it, and only then does plain_packet use head.
        plain =
            asf::parse_packet(packet, h.packet_size, head,
                              [&](const asf::payload &p) {
                                  // The callback returns nothing, so it cannot report a refusal
                                  // that way; it clears plain, and the packet's remaining payloads
                                  // are skipped.
                                  if (!plain || !walk.take(p)) {
                                      plain = false;
                                      return;
                                  }
                                  if (walk.ready())
                                      out.emplace_back(walk.time(),
                                                       std::vector<uint8_t>(
                                                           walk.data(), walk.data() + walk.size()));
                              }) &&
            plain &&
            asf::plain_packet(packet, h.packet_size, head, h.packet_size, h.min_packet_size, kind);
    }
    // An object still open after the last packet also makes the stream not plain. On a false
    // result out may already hold objects, which the caller drops.
    return plain && !walk.open();
}

// FFmpeg's packets of the stream with the ASF number, the others
// discarded (as the runtime reads one stream).
objects demuxed_objects(const std::string &path, int number) {
    objects out;
    AVFormatContext *ctx = nullptr;
    // A file that cannot be opened gives an empty list, which then fails the comparison of counts
    // if the walk found objects.
    if (avformat_open_input(&ctx, path.c_str(), av_find_input_format("asf"), nullptr) < 0)
        return out;
    int index = -1;
    // FFmpeg's index need not equal the ASF number, so the stream is looked up by its id.
    for (unsigned i = 0; i < ctx->nb_streams; i++) {
        if (ctx->streams[i]->id == number)
            index = static_cast<int>(i);
        else
            ctx->streams[i]->discard = AVDISCARD_ALL;
    }
    AVPacket *pkt = av_packet_alloc();
    // If no stream has the number, index stays -1 and nothing is read.
    while (index >= 0 && av_read_frame(ctx, pkt) >= 0) {
        if (pkt->stream_index == index)
            out.emplace_back(pkt->pts, std::vector<uint8_t>(pkt->data, pkt->data + pkt->size));
        // av_read_frame hands out a new reference each time, so packets of other streams are
        // released here too.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ctx);
    return out;
}

TEST(AsfMediaObjects, EveryPlainAudioStreamOfRealFilesIsWhatFFmpegReads) {
    av_log_set_level(AV_LOG_QUIET);
    std::vector<std::string> paths = media_files_in(windows_media_dir());
    for (const std::string &path : media_files_in(github_media_dir()))
        paths.push_back(path);
    int plain = 0, streams = 0;
    for (const std::string &path : paths) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
        asf::header h;
        // Files whose header does not parse completely are left out and do not count.
        if (asf::parse_header(file.data(), file.size(), h, file.size()) != asf::header_status::ok)
            continue;
        for (const asf::stream &s : h.streams) {
            if (s.kind != asf::stream_kind::audio)
                continue;
            SCOPED_TRACE(path + " stream " + std::to_string(s.number));
            streams++;
            objects walked;
            // A stream that is not plain is no failure; it counts in streams but not in plain.
            if (!walked_objects(file, s.number, walked))
                continue;
            plain++;
            const objects demuxed = demuxed_objects(path, s.number);
            // Stops the test on different counts, which also keeps demuxed[i] below within its
            // bounds.
            ASSERT_EQ(walked.size(), demuxed.size());
            for (size_t i = 0; i < walked.size(); i++)
                ASSERT_TRUE(walked[i] == demuxed[i]) << "object " << i << " at " << walked[i].first
                                                     << " against " << demuxed[i].first;
        }
    }
    std::cout << plain << " of " << streams << " audio streams plain\n";
    // Without a lower bound the test would also pass if no files were found or every stream were
    // refused.
    EXPECT_GE(plain, 10);
}

} // namespace

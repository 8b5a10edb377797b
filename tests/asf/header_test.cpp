// The ASF library's header record: real files from Windows tools, and
// made headers for what a file may do to the parser (objects before the
// streams they describe, a header cut short or too large, a header of
// many small objects read in one go).
#include "windows_files.h"

#include <asf/header.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> file_bytes(const std::string &path) {
    std::vector<uint8_t> bytes;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        uint8_t block[65536];
        size_t got;
        while ((got = std::fread(block, 1, sizeof block, f)) > 0)
            bytes.insert(bytes.end(), block, block + got);
        std::fclose(f);
    }
    return bytes;
}

// A read function over bytes in memory that counts its calls.
struct memory_file {
    std::vector<uint8_t> bytes;
    int reads = 0;
    asf::read_function reader() {
        return [this](uint64_t offset, void *into, size_t size) -> long long {
            reads++;
            if (offset >= bytes.size())
                return 0;
            size_t n = std::min<size_t>(size, bytes.size() - static_cast<size_t>(offset));
            std::memcpy(into, bytes.data() + offset, n);
            return static_cast<long long>(n);
        };
    }
    asf::header_status read(asf::header &h) { return asf::read_header(reader(), bytes.size(), h); }
};

void put(std::vector<uint8_t> &out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void put_guid(std::vector<uint8_t> &out, const asf::guid &id) {
    out.insert(out.end(), id.bytes, id.bytes + 16);
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An object of `id` around `body`.
std::vector<uint8_t> object(const asf::guid &id, const std::vector<uint8_t> &body) {
    std::vector<uint8_t> out;
    put_guid(out, id);
    put(out, 24 + body.size(), 8);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> file_properties(uint64_t play_duration, uint64_t preroll, uint32_t flags,
                                     uint32_t packet_size) {
    std::vector<uint8_t> body(16, 0); // file id
    put(body, 0, 8);                  // file size
    put(body, 0, 8);                  // creation date
    put(body, 7, 8);                  // packets
    put(body, play_duration, 8);
    put(body, play_duration, 8);
    put(body, preroll, 8);
    put(body, flags, 4);
    put(body, packet_size, 4);
    put(body, packet_size, 4);
    put(body, 128000, 4);
    return object(asf::file_properties_object, body);
}

// A video stream's properties: WMV2 at 64x48.
std::vector<uint8_t> video_stream(uint16_t number, bool encrypted) {
    std::vector<uint8_t> specific;
    put(specific, 64, 4);
    put(specific, 48, 4);
    put(specific, 2, 1);
    put(specific, 40, 2);
    put(specific, 40, 4);
    put(specific, 64, 4);
    put(specific, 48, 4);
    put(specific, 1, 2);
    put(specific, 24, 2);
    put(specific, 0x32564D57, 4); // WMV2
    specific.resize(11 + 40, 0);
    std::vector<uint8_t> body;
    put_guid(body, asf::video_media);
    body.resize(body.size() + 16 + 8, 0); // error correction type, time offset
    put(body, specific.size(), 4);
    put(body, 0, 4);
    put(body, number | (encrypted ? 0x8000 : 0), 2);
    put(body, 0, 4);
    body.insert(body.end(), specific.begin(), specific.end());
    return object(asf::stream_properties_object, body);
}

std::vector<uint8_t> extended_stream(uint16_t number, uint32_t bitrate, uint64_t time_per_frame,
                                     const std::vector<uint8_t> &inner = {}) {
    std::vector<uint8_t> body(16, 0); // start and end times
    put(body, bitrate, 4);
    body.resize(body.size() + 4 * 7, 0);
    put(body, number, 2);
    put(body, 0, 2);
    put(body, time_per_frame, 8);
    put(body, 0, 2); // names
    put(body, 0, 2); // payload extension systems
    body.insert(body.end(), inner.begin(), inner.end());
    return object(asf::extended_stream_properties_object, body);
}

std::vector<uint8_t> header_extension(const std::vector<uint8_t> &objects) {
    std::vector<uint8_t> body(16, 0);
    put(body, 6, 2);
    put(body, objects.size(), 4);
    body.insert(body.end(), objects.begin(), objects.end());
    return object(asf::header_extension_object, body);
}

// A whole file: the Header Object around `objects`, the Data Object's
// head, and `packet_bytes` of packets.
std::vector<uint8_t> asf_file(const std::vector<std::vector<uint8_t>> &objects,
                              size_t packet_bytes) {
    std::vector<uint8_t> inner;
    for (const std::vector<uint8_t> &o : objects)
        inner.insert(inner.end(), o.begin(), o.end());
    std::vector<uint8_t> out;
    put_guid(out, asf::header_object);
    put(out, 30 + inner.size(), 8);
    put(out, objects.size(), 4);
    put(out, 0x0201, 2);
    out.insert(out.end(), inner.begin(), inner.end());
    put_guid(out, asf::data_object);
    put(out, 50 + packet_bytes, 8);
    out.resize(out.size() + 16, 0);
    put(out, packet_bytes / 100, 8);
    put(out, 0x0101, 2);
    out.resize(out.size() + packet_bytes, 0);
    return out;
}

// A Windows encoder puts the header extension, with each stream's
// extended properties, before the streams' own properties objects.
TEST(AsfHeader, ExtendedPropertiesBeforeTheirStreamAreKept) {
    memory_file f{file_bytes(windows_media_dir() + "/audioscan__wmv92.wmv")};
    asf::header h;
    ASSERT_EQ(f.read(h), asf::header_status::ok);
    ASSERT_EQ(h.streams.size(), 1u);
    EXPECT_EQ(h.streams[0].fourcc, 0x3253534du); // MSS2
    EXPECT_TRUE(h.streams[0].has_extended_properties);
    // 3 frames a second, as 100 ns units.
    EXPECT_EQ(h.streams[0].time_per_frame, 3333333u);
    EXPECT_TRUE(h.seekable);
    EXPECT_FALSE(h.content_encrypted);
    EXPECT_TRUE(h.has_data_object);
    EXPECT_TRUE(h.has_packets);
}

// Made headers: each policy of the parser on a header that shows it.
TEST(AsfHeader, ValuesByNumberReachTheirStreamsWhereverTheyStand) {
    // Stream 1's extension before it; stream 2 only inside its extended
    // properties; a description of stream 1 again, encrypted.
    std::vector<uint8_t> file = asf_file(
        {header_extension(extended_stream(1, 300000, 333667) +
                          extended_stream(2, 100000, 400000, video_stream(2, false))),
         file_properties(50000000, 3000, 2, 100), video_stream(1, false), video_stream(1, true)},
        200);
    memory_file f{file};
    asf::header h;
    ASSERT_EQ(f.read(h), asf::header_status::ok);
    ASSERT_EQ(h.streams.size(), 2u);
    // In the order of their Stream Properties Objects.
    EXPECT_EQ(h.streams[0].number, 2);
    EXPECT_EQ(h.streams[1].number, 1);
    const asf::stream *one = h.find_stream(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->time_per_frame, 333667u);
    EXPECT_EQ(one->bitrate, 300000u);
    EXPECT_EQ(one->width, 64);
    EXPECT_TRUE(one->encrypted); // the second description's flag counts
    EXPECT_EQ(h.find_stream(2)->time_per_frame, 400000u);
    EXPECT_EQ(h.duration_units(), 50000000u - 30000000u);
    EXPECT_TRUE(h.seekable);
    EXPECT_EQ(h.packet_size, 100u);
    EXPECT_EQ(h.extension_objects.size(), 2u);
    EXPECT_EQ(h.data_object_packets, 2u);
    EXPECT_EQ(f.reads, 2);
}

TEST(AsfHeader, StatusesAndWhatIsKept) {
    const std::vector<uint8_t> whole =
        asf_file({file_properties(20000000, 0, 2, 100), video_stream(1, false)}, 0);
    const size_t header_size = whole.size() - 50;
    struct status_case {
        const char *name;
        size_t length; // of the file
        asf::header_status status;
        bool properties, stream, packets;
    };
    const status_case cases[] = {
        {"whole, no packet after the Data Object", whole.size(), asf::header_status::ok, true, true,
         false},
        {"cut inside the stream", header_size - 10, asf::header_status::cut_short, true, false,
         true},
        {"cut in the first object", 40, asf::header_status::cut_short, false, false, true},
        {"the GUID alone", 16, asf::header_status::cut_short, false, false, true},
        {"less than a GUID", 15, asf::header_status::not_asf, false, false, true},
    };
    for (const status_case &c : cases) {
        SCOPED_TRACE(c.name);
        memory_file f{std::vector<uint8_t>(whole.begin(), whole.begin() + c.length)};
        asf::header h;
        EXPECT_EQ(f.read(h), c.status);
        EXPECT_EQ(h.has_file_properties, c.properties);
        EXPECT_EQ(h.streams.size(), c.stream ? 1u : 0u);
        EXPECT_EQ(h.has_packets, c.packets);
    }
    std::vector<uint8_t> other = whole;
    other[3] ^= 1;
    memory_file f{other};
    asf::header h;
    EXPECT_EQ(f.read(h), asf::header_status::not_asf);
}

// A legal header of a million small objects is read with two reads and
// parsed; one larger than the bound is parsed as far as the bound.
TEST(AsfHeader, AHeaderOfManySmallObjectsIsReadOnce) {
    const std::vector<uint8_t> padding =
        object(asf::guid{{0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45, 0xA4, 0xBA, 0x9A, 0xAB,
                          0xCB, 0x96, 0xAA, 0xE8}},
               {});
    for (size_t objects : {size_t{690000}, size_t{710000}}) {
        std::vector<std::vector<uint8_t>> list(objects, padding);
        list.insert(list.begin(), file_properties(20000000, 0, 2, 100));
        list.push_back(video_stream(1, false));
        memory_file f{asf_file(list, 100)};
        asf::header h;
        const bool within = f.bytes.size() - 150 <= asf::max_header_bytes;
        SCOPED_TRACE(f.bytes.size());
        EXPECT_EQ(f.read(h), within ? asf::header_status::ok : asf::header_status::too_large);
        EXPECT_EQ(f.reads, 2);
        EXPECT_TRUE(h.has_file_properties);
        // The stream after the bound is not read.
        EXPECT_EQ(h.streams.size(), within ? 1u : 0u);
        EXPECT_EQ(h.has_data_object, within);
    }
}

// Every real file: the record is whole, its streams numbered once each,
// the Data Object found where the header ends.
TEST(AsfHeader, RealFilesGiveWholeRecords) {
    int files = 0;
    for (const windows_file &w : windows_files()) {
        SCOPED_TRACE(w.name);
        memory_file f{file_bytes(windows_media_dir() + "/" + w.name)};
        asf::header h;
        ASSERT_EQ(f.read(h), asf::header_status::ok);
        EXPECT_TRUE(h.has_file_properties);
        EXPECT_TRUE(h.has_data_object);
        EXPECT_EQ(f.reads, 2);
        EXPECT_FALSE(h.streams.empty());
        for (const asf::stream &s : h.streams)
            EXPECT_EQ(h.find_stream(s.number), &s);
        files++;
    }
    EXPECT_GT(files, 10);
}

} // namespace

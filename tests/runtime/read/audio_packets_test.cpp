// The compact store of an audio index's packets gives back every field of
// every entry exactly, whatever the values (damaged times far apart,
// no_time, the flush's size of -1, the largest sizes and deviations),
// wherever an entry falls in its block; hashes come back for the packets
// that have one and for no other; and a regular stream's entries take a
// few bytes each.
#include "read/audio_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

namespace {

using ffrt::audio_packet;
using ffrt::audio_packets;
using ffrt::no_time;

audio_packet entry(int64_t pts, int64_t expected, int64_t deviation, int size, bool placing) {
    audio_packet p;
    p.pts = pts;
    p.expected = expected;
    p.deviation = deviation;
    p.size = size;
    p.placing = placing;
    return p;
}

// `value` moved on by `by`, modulo 2^64 (after a wild value).
int64_t wrapped(int64_t value, uint64_t by) {
    return static_cast<int64_t>(static_cast<uint64_t>(value) + by);
}

::testing::AssertionResult same(const audio_packet &got, const audio_packet &want) {
    if (got.pts == want.pts && got.expected == want.expected && got.deviation == want.deviation &&
        got.size == want.size && got.placing == want.placing)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got pts " << got.pts << " expected " << got.expected << " deviation "
           << got.deviation << " size " << got.size << " placing " << got.placing << ", want pts "
           << want.pts << " expected " << want.expected << " deviation " << want.deviation
           << " size " << want.size << " placing " << want.placing;
}

const audio_packet edge_entries[] = {
    entry(no_time, 0, 0, 0, false),                        // the store's default
    entry(0, 0, 0, 1, false),                              // the first packet
    entry(46, 2048, -37, 2229, true),                      // an ordinary one
    entry(INT64_MAX, INT64_MAX, INT64_MAX, INT_MAX, true), // every field at its largest
    entry(INT64_MIN + 1, INT64_MIN, INT64_MIN, INT_MIN, false),
    entry(no_time, 1125899906842624, -1125899906842624, -1, true), // the flush, far away
    entry(-5, -4096, 1, 0, true),                                  // times before the start
    entry(86400000, 691200000, 8191, 65535, true),                 // a day in, at 8 kHz
    entry(no_time, 691200000, 0, -1, true),
    entry(3, 1, -8192, 1 << 30, false),
};

TEST(AudioPackets, EveryFieldOfEdgeEntriesComesBackWhereverTheyFall) {
    // Each edge entry after each other one, in the middle of a block, at
    // its start and at its end.
    std::vector<audio_packet> pushed;
    const size_t kinds = sizeof edge_entries / sizeof edge_entries[0];
    for (size_t i = 0; i < kinds; i++)
        for (size_t j = 0; j < kinds; j++) {
            pushed.push_back(edge_entries[i]);
            pushed.push_back(edge_entries[j]);
        }
    for (size_t offset = 0; offset < 2 * audio_packets::entries_per_block; offset += 31) {
        SCOPED_TRACE("first edge entry at " + std::to_string(offset));
        std::vector<audio_packet> all(offset, entry(100, 200, 3, 400, true));
        all.insert(all.end(), pushed.begin(), pushed.end());
        audio_packets packets;
        for (const audio_packet &p : all)
            packets.push_back(p);
        ASSERT_EQ(packets.size(), all.size());
        for (size_t i = 0; i < all.size(); i++) {
            ASSERT_TRUE(same(packets.at(static_cast<int64_t>(i)), all[i])) << "entry " << i;
            ASSERT_TRUE(same(packets[i], all[i])) << "entry " << i;
        }
        // Outside the entries: the default, nothing read past them.
        for (int64_t n : {int64_t(-1), static_cast<int64_t>(all.size()), INT64_MAX})
            EXPECT_TRUE(same(packets.at(n), audio_packet())) << "entry " << n;
    }
}

TEST(AudioPackets, RandomEntriesRoundTrip) {
    std::mt19937_64 random(23);
    audio_packets packets;
    std::vector<audio_packet> all;
    for (int i = 0; i < 5000; i++) {
        uint64_t r = random();
        // Mostly small steps, now and then any value at all.
        bool wild = r % 16 == 0;
        const audio_packet &last = all.empty() ? audio_packet() : all.back();
        audio_packet p =
            wild
                ? entry(static_cast<int64_t>(random()), static_cast<int64_t>(random()),
                        static_cast<int64_t>(random()), static_cast<int>(random()),
                        (random() & 1) != 0)
                : entry(wrapped(last.pts, 40 + r % 13), wrapped(last.expected, 2048 * (r >> 8 & 3)),
                        static_cast<int64_t>(r >> 16 & 0xfff) - 2048,
                        2000 + static_cast<int>(r >> 32 & 0x3ff), true);
        all.push_back(p);
        packets.push_back(p);
    }
    for (size_t i = 0; i < all.size(); i++)
        ASSERT_TRUE(same(packets[i], all[i])) << "entry " << i;
}

TEST(AudioPacketHashes, ComeBackForThePacketsThatHaveOneAndNoOther) {
    audio_packets packets;
    for (int i = 0; i < 100; i++)
        packets.push_back(entry(i, i * 1024, 0, 500, i > 0));
    std::vector<bool> has(100, false);
    std::vector<uint64_t> want(100, 0);
    auto set = [&](int64_t n, uint64_t hash) {
        packets.set_hash(n, hash);
        has[static_cast<size_t>(n)] = true;
        want[static_cast<size_t>(n)] = hash;
    };
    auto check = [&](const char *after) {
        SCOPED_TRACE(after);
        for (int64_t n = 0; n < 100; n++) {
            uint64_t got = 0x5a5a;
            bool known = packets.hash_of(n, &got);
            ASSERT_EQ(known, has[static_cast<size_t>(n)]) << "packet " << n;
            if (known) {
                EXPECT_EQ(got, want[static_cast<size_t>(n)]) << "packet " << n;
            }
        }
        uint64_t none = 0;
        EXPECT_FALSE(packets.hash_of(-1, &none));
        EXPECT_FALSE(packets.hash_of(100, &none));
    };
    check("none set");
    // A seek's packets far in, then others just after the first ones.
    for (int64_t n = 60; n < 66; n++)
        set(n, 0x1000 + static_cast<uint64_t>(n));
    set(3, 0);          // a hash of 0 is a hash
    set(4, UINT64_MAX); // so is the largest
    check("apart from the first packet");
    // From the first packet on, up to those kept apart and past them.
    for (int64_t n = 0; n < 70; n++)
        if (n != 3 && n != 4 && (n < 60 || n >= 66))
            set(n, 0xabc0000 + static_cast<uint64_t>(n) * 7919);
    check("from the first packet on");
    set(62, 42); // set again
    set(99, 99);
    check("set again");
    packets.set_hash(-1, 1); // no packet: ignored
    check("a negative packet");
}

TEST(AudioPacketHashes, ADecodedIndexKeepsOneHashPerPacketCheaply) {
    audio_packets packets;
    const int count = 10000;
    for (int i = 0; i < count; i++) {
        packets.push_back(entry(i * 46, i * 2048, i % 7 - 3, 2229, i > 0));
        packets.set_hash(i, static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull);
    }
    for (int i = 0; i < count; i++) {
        uint64_t hash = 0;
        ASSERT_TRUE(packets.hash_of(i, &hash));
        ASSERT_EQ(hash, static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull);
    }
    // The hash itself, and the entry's few bytes.
    EXPECT_LE(packets.memory(), static_cast<size_t>(count) * 16);
}

// An hour of WMA v2 at 44.1 kHz: packets of 46 or 47 ms holding one to
// three frames of 2,048 sample frames, timestamps that drift about the
// decoded audio by a few milliseconds.
TEST(AudioPackets, ARegularStreamTakesAFewBytesAnEntry) {
    std::mt19937 random(7);
    audio_packets packets;
    int64_t pts = 0, expected = 0;
    const int count = 77000;
    for (int i = 0; i < count; i++) {
        int64_t deviation = static_cast<int64_t>(random() % 441) - 220;
        packets.push_back(entry(pts, expected, deviation, 2229, i > 0));
        pts += 46 + static_cast<int64_t>(random() % 2);
        expected += 2048 * (1 + static_cast<int64_t>(random() % 3));
    }
    ASSERT_EQ(packets.size(), static_cast<size_t>(count));
    EXPECT_LE(packets.memory(), static_cast<size_t>(count) * 8);
}

TEST(AudioPackets, PartitionPointFindsThePacketHoldingAPlace) {
    audio_packets packets;
    std::vector<audio_packet> all;
    for (int i = 0; i < 300; i++) {
        // Places that stand still over packets that give nothing.
        audio_packet p = entry(i, (i / 3) * 1000, 0, 10, i >= 2);
        all.push_back(p);
        packets.push_back(p);
    }
    for (int64_t frame : {int64_t(-1), int64_t(0), int64_t(999), int64_t(1000), int64_t(50500),
                          int64_t(99000), int64_t(99001), INT64_MAX}) {
        auto after = [frame](const audio_packet &p) { return p.placing && frame < p.expected; };
        int64_t want = std::partition_point(all.begin(), all.end(),
                                            [&](const audio_packet &p) { return !after(p); }) -
                       all.begin();
        EXPECT_EQ(packets.partition_point(0, static_cast<int64_t>(all.size()), after), want)
            << "frame " << frame;
    }
    EXPECT_EQ(packets.partition_point(0, 0, [](const audio_packet &) { return true; }), 0);
}

} // namespace

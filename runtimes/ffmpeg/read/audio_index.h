// The packets of an audio stream's index, kept small: an hour of WMA has
// some 80,000 packets, a day at a low rate a million or more, and every
// open file holds its index for as long as it is open.
//
// An entry is stored as the differences of its fields from what the entries
// before it foretell (the one before, and for time and place how far they
// moved on to it; zero for the first entry of a block of
// entries_per_block), each a variable-length integer: a packet's time,
// place and size move on steadily from one packet to the next, so that an
// entry takes a few bytes,
// while any value at all (a damaged time far away, no_time, the flush's
// size of -1) is kept exactly, in more bytes. Entries are read by decoding
// their block up to them.
//
// The hashes of packets' decoded output are kept apart: an index made by
// decoding has one for every packet from the first on (a plain array), an
// index made from the packets only the few that seeks have needed (a map).
#ifndef TESSRA_FFMPEG_AUDIO_INDEX_H
#define TESSRA_FFMPEG_AUDIO_INDEX_H

#include "clock.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>

namespace ffrt {

// Where the decoded audio of one packet goes, as the sequential decode
// from the first packet gives it; the decoder's flush at the end has an
// entry of its own (size -1).
struct audio_packet {
    int64_t pts = no_time; // the packet's, in the stream's time base
    // The placing state before the packet is decoded.
    int64_t expected = 0;
    int64_t deviation = 0;
    int size = 0;
    bool placing = false; // a frame has been placed before it
};

class audio_packets {
  public:
    // Entries decoded to reach one at most, less one.
    static constexpr size_t entries_per_block = 32;

    void push_back(const audio_packet &p);
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Entry `n`; a default entry (no time, size 0) when there is none.
    audio_packet at(int64_t n) const;
    audio_packet operator[](size_t n) const { return at(static_cast<int64_t>(n)); }
    // The first entry at or after `from` and before `to` for which
    // `after(entry)` holds, given that it holds for every entry after one
    // where it does; `to` when it holds for none.
    template <typename Predicate>
    int64_t partition_point(int64_t from, int64_t to, Predicate after) const;

    // The hash of packet `n`'s decoded output, when known. Not guarded:
    // the index's owner guards the hashes of a shared index.
    bool hash_of(int64_t n, uint64_t *hash) const;
    void set_hash(int64_t n, uint64_t hash);

    // The bytes the entries and hashes take, about.
    size_t memory() const;

    // What the next entry of a block is told from: the entry before it,
    // and how far time and place moved on to it (modulo 2^64).
    struct trend {
        audio_packet last;
        uint64_t pts_step = 0, expected_step = 0;
    };

  private:
    std::deque<uint8_t> bytes_;         // the encoded entries
    std::deque<uint64_t> block_starts_; // where each block's bytes start
    trend trend_;                       // after the last entry pushed
    size_t count_ = 0;
    // Hashes of packets 0 to dense_hashes_.size() - 1, and of others.
    std::deque<uint64_t> dense_hashes_;
    std::unordered_map<int64_t, uint64_t> sparse_hashes_;
};

template <typename Predicate>
int64_t audio_packets::partition_point(int64_t from, int64_t to, Predicate after) const {
    while (from < to) {
        int64_t middle = from + (to - from) / 2;
        if (after(at(middle)))
            to = middle;
        else
            from = middle + 1;
    }
    return from;
}

} // namespace ffrt

#endif

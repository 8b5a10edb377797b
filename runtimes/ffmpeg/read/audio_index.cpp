#include "read/audio_index.h"

namespace ffrt {

namespace {

// Differences are taken modulo 2^64, so that any two values have one and
// adding it back gives the value exactly.
uint64_t difference(int64_t value, int64_t from) {
    return static_cast<uint64_t>(value) - static_cast<uint64_t>(from);
}

int64_t moved_on(int64_t from, uint64_t by) {
    return static_cast<int64_t>(static_cast<uint64_t>(from) + by);
}

// Small differences either way as small numbers: 0, -1, 1, -2, 2...
uint64_t zigzag(uint64_t d) {
    return (d << 1) ^ (0 - (d >> 63));
}

uint64_t unzigzag(uint64_t z) {
    return (z >> 1) ^ (0 - (z & 1));
}

void put_varint(std::deque<uint8_t> &out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

// Reads one number that put_varint wrote at `at`, moving it on.
uint64_t get_varint(std::deque<uint8_t>::const_iterator &at) {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        uint8_t byte = *at++;
        v |= static_cast<uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            break;
    }
    return v;
}

// The fields of `p` as differences from what the entries before it in its
// block foretell: size and placing in one number, then time, place and
// deviation. Time and place are foretold as moving on as they did last.
void encode(std::deque<uint8_t> &out, const audio_packet &p, audio_packets::trend &t) {
    const audio_packet &before = t.last;
    put_varint(out, (zigzag(difference(p.size, before.size)) << 1) | (p.placing ? 1 : 0));
    put_varint(out, zigzag(difference(p.pts, before.pts) - t.pts_step));
    put_varint(out, zigzag(difference(p.expected, before.expected) - t.expected_step));
    put_varint(out, zigzag(difference(p.deviation, before.deviation)));
}

audio_packet decode(std::deque<uint8_t>::const_iterator &at, const audio_packets::trend &t) {
    const audio_packet &before = t.last;
    audio_packet p;
    uint64_t first = get_varint(at);
    p.placing = (first & 1) != 0;
    p.size = static_cast<int>(moved_on(before.size, unzigzag(first >> 1)));
    p.pts = moved_on(before.pts, t.pts_step + unzigzag(get_varint(at)));
    p.expected = moved_on(before.expected, t.expected_step + unzigzag(get_varint(at)));
    p.deviation = moved_on(before.deviation, unzigzag(get_varint(at)));
    return p;
}

// What the first entry of a block is told from.
audio_packets::trend block_origin() {
    audio_packets::trend t;
    t.last.pts = 0;
    return t;
}

// The trend after entry `p`; the first of a block sets no step (it is told
// from zero).
void follow(audio_packets::trend &t, const audio_packet &p, bool starts_block) {
    t.pts_step = starts_block ? 0 : difference(p.pts, t.last.pts);
    t.expected_step = starts_block ? 0 : difference(p.expected, t.last.expected);
    t.last = p;
}

} // namespace

void audio_packets::push_back(const audio_packet &p) {
    bool starts_block = count_ % entries_per_block == 0;
    if (starts_block) {
        block_starts_.push_back(bytes_.size());
        trend_ = block_origin();
    }
    encode(bytes_, p, trend_);
    follow(trend_, p, starts_block);
    count_++;
}

audio_packet audio_packets::at(int64_t n) const {
    if (n < 0 || static_cast<uint64_t>(n) >= count_)
        return audio_packet();
    size_t block = static_cast<size_t>(n) / entries_per_block;
    auto read = bytes_.begin() + static_cast<std::ptrdiff_t>(block_starts_[block]);
    trend t = block_origin();
    for (size_t i = block * entries_per_block; i <= static_cast<size_t>(n); i++)
        follow(t, decode(read, t), i == block * entries_per_block);
    return t.last;
}

bool audio_packets::hash_of(int64_t n, uint64_t *hash) const {
    if (n >= 0 && static_cast<uint64_t>(n) < dense_hashes_.size()) {
        *hash = dense_hashes_[static_cast<size_t>(n)];
        return true;
    }
    auto found = sparse_hashes_.find(n);
    if (found == sparse_hashes_.end())
        return false;
    *hash = found->second;
    return true;
}

void audio_packets::set_hash(int64_t n, uint64_t hash) {
    if (n < 0)
        return;
    size_t dense = dense_hashes_.size();
    if (static_cast<uint64_t>(n) < dense) {
        dense_hashes_[static_cast<size_t>(n)] = hash;
        return;
    }
    if (static_cast<uint64_t>(n) > dense) {
        sparse_hashes_[n] = hash;
        return;
    }
    // The next of the hashes from the first packet on; the ones after it
    // that were kept apart join it.
    dense_hashes_.push_back(hash);
    for (auto next = sparse_hashes_.find(n + 1); next != sparse_hashes_.end();
         next = sparse_hashes_.find(++n + 1)) {
        dense_hashes_.push_back(next->second);
        sparse_hashes_.erase(next);
    }
}

size_t audio_packets::memory() const {
    // A map's node: the pair, the link and the cached hash, and a bucket.
    constexpr size_t node = sizeof(std::pair<const int64_t, uint64_t>) + 3 * sizeof(void *);
    return bytes_.size() + block_starts_.size() * sizeof(uint64_t) +
           dense_hashes_.size() * sizeof(uint64_t) + sparse_hashes_.size() * node;
}

} // namespace ffrt

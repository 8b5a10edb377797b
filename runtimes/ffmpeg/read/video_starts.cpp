/*
 * Remembers answers in three maps under one mutex, so that sources on several threads can share
 * them. Lookups return copies, and an empty result means "not known yet": the caller works it out
 * and may hand it back. The lock is not held between the two, so two threads may bring the same
 * answer; a proof is then replaced only by one reaching further, while the other maps keep the
 * first entry.
 */
#include "read/video_starts.h"

#include "av_owned.h"
#include "read/demuxer.h"

#include <new>
#include <string>

namespace ffrt {

std::optional<video_starts::proof> video_starts::proven(int64_t key_time) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = proven_.find(key_time);
    if (found == proven_.end())
        return std::nullopt;
    return found->second;
}

void video_starts::keep_proven(int64_t key_time, proof found) {
    std::lock_guard<std::mutex> hold(lock_);
    auto kept = proven_.find(key_time);
    // With a proof through 500 kept, one through 400 or 500 changes nothing, and one through 900
    // replaces both start and through.
    if (kept == proven_.end())
        proven_.emplace(key_time, found);
    else if (kept->second.through < found.through)
        kept->second = found;
}

std::optional<video_starts::packet_mark> video_starts::mark_of(const AVPacket *pkt) {
    // A packet of size 0 passes even with null data.
    if (!pkt || pkt->size < 0 || (pkt->size > 0 && !pkt->data))
        return std::nullopt;
    AVMurMur3 *hash = av_murmur3_alloc();
    if (!hash)
        return std::nullopt;
    uint8_t sum[16] = {};
    av_murmur3_init(hash);
    av_murmur3_update(hash, pkt->data, static_cast<size_t>(pkt->size));
    av_murmur3_final(hash, sum);
    av_free(hash);
    uint64_t high = 0, low = 0;
    // Packs the 16 hash bytes big-endian, the first eight into `high`, the rest into `low`.
    for (int i = 0; i < 8; i++) {
        high = high << 8 | sum[i];
        low = low << 8 | sum[8 + i];
    }
    return packet_mark{pkt->pts, pkt->size, high, low};
}

std::optional<bool> video_starts::key_picture(const AVPacket *pkt) const {
    std::optional<packet_mark> mark = mark_of(pkt);
    if (!mark)
        return std::nullopt;
    // Locked only after hashing, so a large packet does not hold up other threads.
    std::lock_guard<std::mutex> hold(lock_);
    auto found = key_pictures_.find(*mark);
    if (found == key_pictures_.end())
        return std::nullopt;
    // May hold false, a known answer distinct from the empty optional.
    return found->second;
}

void video_starts::keep_key_picture(const AVPacket *pkt, bool key) {
    std::optional<packet_mark> mark = mark_of(pkt);
    if (!mark)
        return;
    std::lock_guard<std::mutex> hold(lock_);
    key_pictures_.emplace(*mark, key);
}

std::optional<int64_t> video_starts::last_frame(int64_t from, int64_t limit) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = last_frames_.find({from, limit});
    if (found == last_frames_.end())
        return std::nullopt;
    return found->second;
}

void video_starts::keep_last_frame(int64_t from, int64_t limit, int64_t last) {
    std::lock_guard<std::mutex> hold(lock_);
    last_frames_.emplace(std::make_pair(from, limit), last);
}

std::shared_ptr<video_starts> video_starts_of(const demuxer &d, const video_clock_terms &terms) {
    // The spaces keep neighbouring numbers apart: 1 then 12 differs from 11 then 2.
    const std::string key = "video starts " + std::to_string(d.stream_index()) + " " +
                            std::to_string(terms.origin) + " " + std::to_string(terms.rate.num) +
                            "/" + std::to_string(terms.rate.den) + " " +
                            std::to_string(terms.lead) + " " + (terms.per_packet ? "1" : "0") +
                            " " + std::to_string(terms.latest);
    std::shared_ptr<video_starts> made(new (std::nothrow) video_starts);
    if (!made)
        return nullptr;
    // The cast is unchecked, so no other record type may use this key.
    return std::static_pointer_cast<video_starts>(d.file()->shared_record(key, made));
}

} // namespace ffrt

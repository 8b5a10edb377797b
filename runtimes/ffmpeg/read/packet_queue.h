// Packets read ahead of a decoder, in file order. Each keeps its data in
// a packet of its own; emptied packets are kept for the next (up to
// `spare_limit` of them), so that reading allocates no packet per frame.
// A sequential read keeps a few packets queued all the time, so the queue
// frees its front as it goes: what it holds stays the packets in it, not
// every packet the read ever passed.
#ifndef TESSRA_FFMPEG_PACKET_QUEUE_H
#define TESSRA_FFMPEG_PACKET_QUEUE_H

#include "av_owned.h"

#include <cstddef>
#include <deque>
#include <vector>

namespace ffrt {

class packet_queue {
  public:
    // Room for `spare_limit` emptied packets kept.
    explicit packet_queue(size_t spare_limit);

    bool empty() const { return packets_.empty(); }
    size_t size() const { return packets_.size(); }
    // The packet `n` places after the first (n < size()).
    AVPacket *at(size_t n) const { return packets_[n].get(); }
    AVPacket *front() const { return at(0); }

    // Takes over the data of `pkt`, leaving it empty; false (and `pkt` as
    // it was) when no packet can be had for it.
    bool push(AVPacket *pkt);
    // Drops the first packet (the queue is not empty).
    void pop();
    void clear();

  private:
    std::deque<packet_ptr> packets_;
    std::vector<packet_ptr> spare_;
    size_t spare_limit_;
};

} // namespace ffrt

#endif

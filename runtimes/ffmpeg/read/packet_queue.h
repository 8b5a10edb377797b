// Packets read ahead of a decoder, in file order. Each keeps its data in
// a packet of its own; emptied packets are kept for the next (up to
// `spare_limit` of them), so that reading allocates no packet per frame.
#ifndef TESSRA_FFMPEG_PACKET_QUEUE_H
#define TESSRA_FFMPEG_PACKET_QUEUE_H

#include "av_owned.h"

#include <cstddef>
#include <vector>

namespace ffrt {

class packet_queue {
  public:
    // Room for `expected` packets queued and `spare_limit` kept.
    packet_queue(size_t expected, size_t spare_limit);

    bool empty() const { return first_ == packets_.size(); }
    size_t size() const { return packets_.size() - first_; }
    // The packet `n` places after the first (n < size()).
    AVPacket *at(size_t n) const { return packets_[first_ + n].get(); }
    AVPacket *front() const { return at(0); }

    // Takes over the data of `pkt`, leaving it empty; false (and `pkt` as
    // it was) when no packet can be had for it.
    bool push(AVPacket *pkt);
    // Drops the first packet (the queue is not empty).
    void pop();
    void clear();

  private:
    std::vector<packet_ptr> packets_;
    size_t first_ = 0;
    std::vector<packet_ptr> spare_;
    size_t spare_limit_;
};

} // namespace ffrt

#endif

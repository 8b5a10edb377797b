#include "read/packet_queue.h"

namespace ffrt {

packet_queue::packet_queue(size_t expected, size_t spare_limit) : spare_limit_(spare_limit) {
    packets_.reserve(expected);
    spare_.reserve(spare_limit);
}

bool packet_queue::push(AVPacket *pkt) {
    packet_ptr slot;
    if (!spare_.empty()) {
        slot = std::move(spare_.back());
        spare_.pop_back();
    } else {
        slot.reset(av_packet_alloc());
    }
    if (!slot)
        return false;
    av_packet_move_ref(slot.get(), pkt);
    packets_.push_back(std::move(slot));
    return true;
}

void packet_queue::pop() {
    packet_ptr &slot = packets_[first_];
    av_packet_unref(slot.get());
    if (spare_.size() < spare_limit_)
        spare_.push_back(std::move(slot));
    else
        slot.reset();
    first_++;
    if (first_ == packets_.size()) {
        packets_.clear();
        first_ = 0;
    }
}

void packet_queue::clear() {
    while (!empty())
        pop();
    packets_.clear();
    first_ = 0;
}

} // namespace ffrt

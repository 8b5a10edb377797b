/*
 * Queues packets by moving their references, not copying data; emptied packets circulate through a
 * bounded spare list, which push draws on before allocating and pop refills.
 */
#include "read/packet_queue.h"

namespace ffrt {

packet_queue::packet_queue(size_t spare_limit) : spare_limit_(spare_limit) {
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
    packet_ptr slot = std::move(packets_.front());
    packets_.pop_front();
    // Emptied before it is kept, so that a spare holds no packet data.
    av_packet_unref(slot.get());
    if (spare_.size() < spare_limit_)
        spare_.push_back(std::move(slot));
}

void packet_queue::clear() {
    while (!empty())
        pop();
}

} // namespace ffrt

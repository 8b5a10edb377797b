#include "asf/media_objects.h"

#include <cstring>

namespace asf {
namespace {

// The demuxer takes fewer bytes than this before a payload's head for the
// packet's end, and drops a media object of this size or more.
constexpr size_t demuxer_payload_head = 6;
constexpr uint32_t demuxer_object_limit = 1u << 24;

// Times the demuxer's 32-bit wrap correction could move are left to it:
// a first time this late, one this far before the first, or any outside
// 32 signed bits.
constexpr int64_t late_first_time = int64_t{1} << 29;
constexpr int64_t wrap_margin_ms = 60000;
constexpr int64_t time_limit = int64_t{1} << 31;

} // namespace

bool plain_packet(const uint8_t *data, size_t size, const packet &head, uint32_t packet_size,
                  uint32_t min_packet_size, correction &kind) {
    if (size < 4)
        return false;
    correction here;
    if (data[0] == 0x82 && data[1] == 0 && data[2] == 0)
        here = correction::standard;
    else if ((data[0] & 0x80) == 0)
        here = correction::none;
    else
        return false;
    if (kind == correction::unknown)
        kind = here;
    if (kind != here)
        return false;
    const uint8_t flags = data[here == correction::standard ? 3 : 0];
    const bool length_given = ((flags >> 5) & 3) != 0;
    // A length of 0 the demuxer refuses; one short of the packet it pads
    // to the least packet size.
    if (length_given && head.length == 0)
        return false;
    return head.length == 0 || head.length >= packet_size || min_packet_size == packet_size;
}

bool plain_payload(const payload &p) {
    return p.size + p.replicated_size + 1 >= demuxer_payload_head && !p.compressed &&
           p.replicated_size == 8 && p.media_object_size != 0 &&
           p.media_object_size < demuxer_object_limit;
}

bool plain_stream(const header &h, int number, uint64_t data_object_size, uint64_t file_size) {
    const stream *s = h.find_stream(number);
    // WMA v1, v2, Pro or Lossless: the demuxer runs a parser over other
    // audio (MP3's splits the objects into frames).
    const bool wma = s && s->format_tag >= 0x0160 && s->format_tag <= 0x0163;
    if (h.status != header_status::ok || !s || s->kind != stream_kind::audio || !wma ||
        s->encrypted || s->spread_span > 1 || h.content_encrypted || h.broadcast ||
        !h.has_data_object || h.packet_size == 0 || h.packet_size > max_packet_bytes ||
        h.data_object_packets == 0)
        return false;
    // The demuxer reads as far as the Data Object's size: it must hold the
    // packets it counts, all of them in the file.
    const uint64_t packet_bytes = h.data_object_packets * h.packet_size;
    return packet_bytes / h.packet_size == h.data_object_packets &&
           data_object_size == data_object_head + packet_bytes && h.header_size <= file_size &&
           data_object_head + packet_bytes <= file_size - h.header_size;
}

media_objects::media_objects(int number, uint64_t preroll)
    // The demuxer keeps the preroll's low 32 bits only.
    : number_(number), preroll_(static_cast<uint32_t>(preroll)) {}

bool media_objects::take(const payload &p) {
    ready_ = false;
    if (!plain_payload(p))
        return false;
    if (p.stream != number_)
        return true;
    if (p.offset == 0) {
        if (open_)
            return false; // the one before is incomplete
        open_ = true;
        object_ = p.media_object;
        object_size_ = p.media_object_size;
        filled_ = 0;
        time_ = static_cast<int64_t>(p.presentation_time) - preroll_;
    } else if (!open_ || p.offset != filled_ || p.media_object != object_ ||
               p.media_object_size != object_size_) {
        return false;
    }
    if (p.size > object_size_ - filled_)
        return false;
    if (filled_ == 0 && p.size == object_size_) {
        // Whole in one payload: its bytes are the packet's own.
        data_ = p.data;
    } else {
        if (filled_ == 0)
            bytes_.resize(object_size_);
        std::memcpy(bytes_.data() + filled_, p.data, p.size);
        data_ = bytes_.data();
    }
    filled_ += static_cast<uint32_t>(p.size);
    if (filled_ < object_size_)
        return true;
    open_ = false;
    if (!any_)
        first_time_ = time_;
    any_ = true;
    if (first_time_ >= late_first_time || time_ < first_time_ - wrap_margin_ms ||
        time_ >= time_limit || time_ < -time_limit)
        return false;
    size_ = object_size_;
    ready_ = true;
    return true;
}

} // namespace asf

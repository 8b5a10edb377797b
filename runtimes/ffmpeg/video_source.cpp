#include "video_source.h"

#include "decoder.h"

#include <algorithm>
#include <cstring>

namespace ffrt {
namespace {

constexpr int64_t clock_rate = 10000000;
// Frames a decoder may hold back before a missing one is given up on.
constexpr size_t max_pending = 32;
// Packets a short forward move may read ahead before it seeks instead.
constexpr size_t max_ahead = 96;
// Largest picture accepted from a file's header.
constexpr int max_dimension = 16384;
constexpr int64_t max_image_bytes = int64_t(1) << 30;

int64_t packet_time(const video_source &v, const AVPacket *packet) {
    if (packet->pts != AV_NOPTS_VALUE)
        return packet->pts;
    if (packet->dts != AV_NOPTS_VALUE)
        return packet->dts;
    int64_t last = v.pending.empty() ? v.last_delivered : v.pending.back();
    return last == INT64_MIN ? v.origin : last + v.frame_step;
}

void add_pending(video_source &v, int64_t pts) {
    v.pending.insert(std::upper_bound(v.pending.begin(), v.pending.end(), pts), pts);
}

bool take_pending(video_source &v, int64_t pts) {
    auto found = std::lower_bound(v.pending.begin(), v.pending.end(), pts);
    if (found == v.pending.end() || *found != pts)
        return false;
    v.pending.erase(found);
    return true;
}

int64_t pop_pending(video_source &v) {
    int64_t first = v.pending.front();
    v.pending.erase(v.pending.begin());
    return first;
}

bool has_ahead(const video_source &v) {
    return v.ahead_first < v.ahead.size();
}

AVPacket *front_ahead(video_source &v) {
    return v.ahead[v.ahead_first];
}

// A packet read ahead of the decoder keeps its data in a packet of its own
// (moves, a busy decoder and frames handed out before they are decoded
// read ahead). Emptied packets are kept for the next, so that reading
// allocates no packet per frame.
bool push_ahead(video_source &v, AVPacket *packet) {
    AVPacket *slot = nullptr;
    if (!v.spare.empty()) {
        slot = v.spare.back();
        v.spare.pop_back();
    } else {
        slot = av_packet_alloc();
    }
    if (!slot)
        return false;
    av_packet_move_ref(slot, packet);
    v.ahead.push_back(slot);
    return true;
}

void pop_ahead(video_source &v) {
    AVPacket *&slot = v.ahead[v.ahead_first];
    av_packet_unref(slot);
    if (v.spare.size() < max_ahead)
        v.spare.push_back(slot);
    else
        av_packet_free(&slot);
    slot = nullptr;
    if (v.peeked > 0)
        v.peeked--;
    v.ahead_first++;
    if (v.ahead_first == v.ahead.size()) {
        v.ahead.clear();
        v.ahead_first = 0;
    }
}

void clear_ahead(video_source &v) {
    while (has_ahead(v))
        pop_ahead(v);
    v.ahead.clear();
    v.ahead_first = 0;
    v.peeked = 0;
}

size_t ahead_count(const video_source &v) {
    return v.ahead.size() - v.ahead_first;
}

// Gives the decoder its next packet. False when the stream has no more.
bool feed(video_source &v) {
    AVPacket *packet = nullptr;
    if (has_ahead(v)) {
        packet = front_ahead(v);
    } else {
        if (v.input_ended || read_packet(v.input) < 0) {
            v.input_ended = true;
            return false;
        }
        packet = v.input.packet;
    }
    int64_t pts = packet_time(v, packet);
    int result = avcodec_send_packet(v.codec, packet);
    if (result == AVERROR(EAGAIN)) {
        // The decoder has output to give first; the packet waits.
        if (packet == v.input.packet && !push_ahead(v, packet))
            av_packet_unref(packet);
        return true;
    }
    // Sent, or refused as undecodable: either way it is one frame.
    add_pending(v, pts);
    if (packet == v.input.packet)
        av_packet_unref(packet);
    else
        pop_ahead(v);
    return true;
}

// The next frame event in presentation order: a decoded frame (in v.held)
// or a repeat of the last good picture for a frame the decoder did not
// produce. False when the stream has ended.
bool next_event(video_source &v, int64_t *pts, bool *decoded) {
    for (;;) {
        if (v.holding) {
            int64_t p = v.held->best_effort_timestamp;
            if (p == AV_NOPTS_VALUE)
                p = v.held->pts;
            bool known =
                p != AV_NOPTS_VALUE && std::binary_search(v.pending.begin(), v.pending.end(), p);
            if (known && v.pending.front() < p) {
                *pts = pop_pending(v);
                *decoded = false;
                return true;
            }
            if (known)
                take_pending(v, p);
            else if (!v.pending.empty())
                p = pop_pending(v);
            else if (p == AV_NOPTS_VALUE)
                p = v.last_delivered == INT64_MIN ? v.origin : v.last_delivered + v.frame_step;
            v.holding = false;
            *pts = p;
            *decoded = true;
            return true;
        }
        if (v.pending.size() > max_pending) {
            *pts = pop_pending(v);
            *decoded = false;
            return true;
        }
        int result = avcodec_receive_frame(v.codec, v.held);
        if (result == 0) {
            v.holding = true;
            continue;
        }
        if (result != AVERROR_EOF && feed(v))
            continue;
        if (result != AVERROR_EOF && !v.flushed) {
            avcodec_send_packet(v.codec, nullptr);
            v.flushed = true;
            continue;
        }
        if (!v.pending.empty()) {
            *pts = pop_pending(v);
            *decoded = false;
            return true;
        }
        return false;
    }
}

void convert(video_source &v, const AVFrame *source, uint8_t *image) {
    v.converter.convert(source, image);
}

void keep_as_last_good(video_source &v) {
    av_frame_unref(v.last_good);
    av_frame_move_ref(v.last_good, v.held);
    v.have_last_good = true;
}

void restart_decoding(video_source &v) {
    if (v.codec)
        avcodec_flush_buffers(v.codec);
    av_frame_unref(v.held);
    v.holding = false;
    v.pending.clear();
    v.flushed = false;
    v.ended = false;
    // Frames handed out and not decoded are not owed any more.
    v.decoded = v.served;
    v.last_peeked = INT64_MIN;
}

} // namespace

int64_t video_clock(const video_source &v, int64_t pts) {
    return av_rescale_q(pts - v.origin, v.time_base, AVRational{1, clock_rate});
}

int64_t video_pts(const video_source &v, int64_t time) {
    return v.origin + av_rescale_q_rnd(time, AVRational{1, clock_rate}, v.time_base,
                                       static_cast<AVRounding>(AV_ROUND_DOWN));
}

size_t video_image_size(const video_source &v) {
    return static_cast<size_t>(v.stride) * static_cast<size_t>(v.height);
}

bool open_video_input(video_source &v, const std::string &path, int index, AVRational rate,
                      int64_t origin) {
    close_video_source(v);
    if (!open_demuxer(v.input, path, index))
        return false;
    AVStream *stream = demuxed_stream(v.input);
    const AVCodecParameters *parameters = stream->codecpar;
    bool usable = parameters->codec_type == AVMEDIA_TYPE_VIDEO && parameters->width > 0 &&
                  parameters->height > 0 && parameters->width <= max_dimension &&
                  parameters->height <= max_dimension && stream->time_base.num > 0 &&
                  stream->time_base.den > 0;
    if (usable) {
        v.width = parameters->width;
        v.height = parameters->height;
        v.converter = bgr_converter(v.width, v.height);
        v.stride = v.converter.stride();
        usable = static_cast<int64_t>(v.stride) * v.height <= max_image_bytes;
    }
    if (!usable) {
        close_video_source(v);
        return false;
    }
    v.time_base = stream->time_base;
    v.frame_step = rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), v.time_base) : 1;
    if (v.frame_step < 1)
        v.frame_step = 1;
    v.period = rate.num > 0 && rate.den > 0
                   ? av_rescale(clock_rate, rate.den, rate.num)
                   : av_rescale_q(v.frame_step, v.time_base, AVRational{1, clock_rate});
    if (v.period < 1)
        v.period = 1;
    v.pending.reserve(max_pending + 2);
    v.ahead.reserve(max_ahead + 8);
    v.spare.reserve(max_ahead);
    // The first packet is read again first; it sets the origin when the file
    // gives none.
    if (read_packet(v.input) < 0) {
        close_video_source(v);
        return false;
    }
    if (origin >= 0)
        v.origin = av_rescale_q(origin, AVRational{1, clock_rate}, v.time_base);
    else
        v.origin = v.input.packet->pts != AV_NOPTS_VALUE ? v.input.packet->pts : 0;
    push_ahead(v, v.input.packet);
    return true;
}

bool open_video_source(video_source &v, const std::string &path, int index, AVRational rate,
                       int64_t origin) {
    if (!open_video_input(v, path, index, rate, origin))
        return false;
    v.codec = open_decoder(demuxed_stream(v.input));
    v.held = av_frame_alloc();
    v.last_good = av_frame_alloc();
    if (!v.codec || !v.held || !v.last_good) {
        close_video_source(v);
        return false;
    }
    // A decoder without delay gives each packet's frame as it takes the
    // packet, so frames come out in packet order.
    v.lazy = !(v.codec->codec->capabilities & AV_CODEC_CAP_DELAY) && v.codec->has_b_frames == 0;
    return true;
}

void close_video_source(video_source &v) {
    clear_ahead(v);
    for (AVPacket *packet : v.spare)
        av_packet_free(&packet);
    av_frame_free(&v.held);
    av_frame_free(&v.last_good);
    avcodec_free_context(&v.codec);
    close_demuxer(v.input);
    v = video_source{};
}

bool next_video_frame(video_source &v, uint8_t *image, int64_t *time) {
    if (v.ended)
        return false;
    for (;;) {
        int64_t pts = 0;
        bool decoded = false;
        if (!next_event(v, &pts, &decoded)) {
            v.ended = true;
            return false;
        }
        if (pts < v.deliver_from) {
            if (decoded)
                keep_as_last_good(v);
            continue;
        }
        if (decoded) {
            if (image)
                convert(v, v.held, image);
            keep_as_last_good(v);
        } else if (image) {
            convert(v, v.have_last_good ? v.last_good : nullptr, image);
        }
        v.last_delivered = pts;
        int64_t clock = video_clock(v, pts);
        *time = clock > 0 ? clock : 0;
        return true;
    }
}

namespace {

constexpr int64_t none = INT64_MIN;

int64_t clock_step(const video_source &v) {
    return v.period;
}

// Packets after the target to read before the nearest frame is settled:
// a decoder that reorders frames may stamp a later packet earlier.
int reorder_margin(const video_source &v) {
    return 2 + std::min(v.codec->has_b_frames, 16);
}

// What a pass over the packets from a landing point found.
struct scan_result {
    int64_t first = none;       // pts of the first packet
    int64_t key = none;         // last key frame at or before the target
    size_t key_index = 0;       // its place among the packets read
    int64_t before = none;      // latest frame at or before the target
    int64_t before_that = none; // the frame before it
    int64_t after = none;       // earliest frame after the target
    bool reached_end = false;
};

void note_frame(scan_result &r, int64_t pts, int64_t clock, int64_t time) {
    if (clock <= time) {
        if (r.before == none || pts > r.before) {
            r.before_that = r.before;
            r.before = pts;
        } else if (pts < r.before && (r.before_that == none || pts > r.before_that)) {
            r.before_that = pts;
        }
    } else if (r.after == none || pts < r.after) {
        r.after = pts;
    }
}

// Demuxes (never decodes) from the landing point past the target.
scan_result scan(video_source &v, int64_t time) {
    scan_result r;
    int after = 0;
    int margin = reorder_margin(v);
    int64_t previous = none;
    for (size_t index = 0;; index++) {
        if (read_packet(v.input) < 0) {
            r.reached_end = true;
            break;
        }
        const AVPacket *packet = v.input.packet;
        int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts
                      : previous != none            ? previous + v.frame_step
                                                    : v.origin;
        previous = pts;
        int64_t clock = video_clock(v, pts);
        if (r.first == none)
            r.first = pts;
        if ((packet->flags & AV_PKT_FLAG_KEY) && clock <= time) {
            r.key = pts;
            r.key_index = index;
        }
        note_frame(r, pts, clock, time);
        if (clock > time && ++after >= margin)
            break;
    }
    av_packet_unref(v.input.packet);
    return r;
}

bool land(video_source &v, bool from_start, int64_t timestamp) {
    v.input_ended = false;
    return from_start ? rewind_demuxer(v.input) : seek_demuxer(v.input, timestamp);
}

// The nearest of the frames around the target; a tie goes to the later.
// `none` when the target lies past the last frame's period.
int64_t nearest(const video_source &v, int64_t before, int64_t after, bool ended, int64_t time) {
    if (before == none)
        return after;
    if (after == none) {
        bool past = ended && time >= video_clock(v, before) + clock_step(v) / 2 + clock_step(v) % 2;
        return past ? none : before;
    }
    return time - video_clock(v, before) < video_clock(v, after) - time ? before : after;
}

void start_delivery(video_source &v, int64_t chosen, int64_t previous) {
    if (chosen == none) {
        // Past the end: nothing more to deliver.
        v.ended = true;
        return;
    }
    v.deliver_from = chosen;
    v.last_delivered = previous;
    v.ended = false;
}

// Seeks to the last key frame at or before the target and decodes forward
// from there. The demuxer's seek may land anywhere before (or, on a file
// without an index, after) the target: where it really landed is checked,
// and a landing with no key frame before the target tries again further
// back, down to the first packet of the file.
void seek(video_source &v, int64_t time) {
    const int64_t want = video_pts(v, time);
    const int64_t second = std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 1}, v.time_base));
    int64_t back = 0;
    bool from_start = false;
    scan_result r;
    for (int attempt = 0;; attempt++) {
        from_start = attempt >= 10 || want - back <= v.origin;
        if (!land(v, from_start, want - back) && !from_start) {
            back = back ? back * 2 : second;
            continue;
        }
        r = scan(v, time);
        if (r.key != none || from_start)
            break;
        back = back ? back * 2 : second;
    }
    clear_ahead(v);
    restart_decoding(v);
    v.have_last_good = false;
    av_frame_unref(v.last_good);
    if (r.first == none) {
        v.ended = true; // nothing to read at all
        return;
    }
    if (r.key == none) {
        // No key frame before the target even from the start: decode from
        // the first packet there is.
        r.key = r.first;
        r.key_index = 0;
    }
    int64_t chosen = nearest(v, r.before, r.after, r.reached_end, time);
    int64_t previous = chosen == r.before ? r.before_that : r.before;
    // Land again the same way and skip, without decoding, to the key frame.
    land(v, from_start, want - back);
    for (size_t index = 0;; index++) {
        if (read_packet(v.input) < 0) {
            v.input_ended = true;
            break;
        }
        if (index == r.key_index) {
            push_ahead(v, v.input.packet);
            break;
        }
    }
    start_delivery(v, chosen, previous);
}

// A move to a frame a little ahead of the next one: the packets up to it
// are read ahead and decoded as usual, the frames before it not delivered.
// False when the target is behind, or too far ahead for this.
bool move_forward(video_source &v, int64_t time) {
    if (v.ended)
        return false;
    int margin = reorder_margin(v);
    auto after_count = [&] {
        int count = 0;
        for (int64_t pts : v.pending)
            count += pts >= v.deliver_from && video_clock(v, pts) > time;
        for (size_t i = v.ahead_first; i < v.ahead.size(); i++)
            count += video_clock(v, packet_time(v, v.ahead[i])) > time;
        return count;
    };
    while (after_count() < margin && !v.input_ended) {
        if (v.ahead.size() - v.ahead_first >= max_ahead)
            return false;
        if (read_packet(v.input) < 0) {
            v.input_ended = true;
            break;
        }
        if (!push_ahead(v, v.input.packet))
            return false;
    }
    scan_result r;
    int64_t first = none;
    auto note = [&](int64_t pts) {
        if (pts < v.deliver_from)
            return;
        first = first == none ? pts : std::min(first, pts);
        note_frame(r, pts, video_clock(v, pts), time);
    };
    if (v.holding)
        note(v.held->best_effort_timestamp != AV_NOPTS_VALUE ? v.held->best_effort_timestamp
                                                             : v.held->pts);
    for (int64_t pts : v.pending)
        note(pts);
    for (size_t i = v.ahead_first; i < v.ahead.size(); i++)
        note(packet_time(v, v.ahead[i]));
    int64_t previous = v.last_delivered;
    if (first == none) {
        // Everything is delivered: only a target past the end stays here.
        if (previous == none || !v.input_ended)
            return false;
        if (nearest(v, previous, none, true, time) != none)
            return false;
        v.ended = true;
        return true;
    }
    if (r.before == none) {
        // The target lies before the next frame: fine when the frame
        // delivered last is further from it, or there is none before.
        if (previous != none && time - video_clock(v, previous) < video_clock(v, first) - time)
            return false;
        if (previous == none && first != v.origin)
            return false;
    }
    int64_t chosen = nearest(v, r.before, r.after, v.input_ended, time);
    int64_t before_chosen = chosen == r.before ? r.before_that : r.before;
    start_delivery(v, chosen, before_chosen != none ? before_chosen : previous);
    return true;
}

} // namespace

int64_t last_frame_time(video_source &v, int64_t from, int64_t limit) {
    bool from_start = from <= 0;
    if (!land(v, from_start, video_pts(v, from)) && !from_start)
        return -1;
    int64_t last = -1;
    while (read_packet(v.input) >= 0) {
        if (v.input.packet->pts == AV_NOPTS_VALUE)
            continue;
        int64_t clock = video_clock(v, v.input.packet->pts);
        if (clock <= limit)
            last = std::max(last, std::max<int64_t>(0, clock));
    }
    av_packet_unref(v.input.packet);
    clear_ahead(v);
    restart_decoding(v);
    v.ended = true; // the source must be moved before it is read again
    return last;
}

int64_t video_frame_period(const video_source &v) {
    return clock_step(v);
}

namespace {

// Frames a move may find handed out and not decoded and still decode them
// to go on from there; from further away it seeks.
constexpr int64_t near_frames = 48;

// Decodes the frames handed out and not decoded yet, without pictures.
void decode_owed(video_source &v) {
    while (v.decoded < v.served) {
        int64_t time = 0;
        if (!next_video_frame(v, nullptr, &time)) {
            v.decoded = v.served;
            break;
        }
        v.decoded++;
    }
}

} // namespace

bool next_video_time(video_source &v, int64_t *time) {
    if (v.ended)
        return false;
    if (!v.lazy || v.holding || !v.pending.empty()) {
        decode_owed(v);
        if (!next_video_frame(v, nullptr, time))
            return false;
        v.decoded = ++v.served;
        return true;
    }
    for (;;) {
        if (v.peeked == ahead_count(v)) {
            if (v.input_ended || read_packet(v.input) < 0) {
                v.input_ended = true;
                return false;
            }
            if (!push_ahead(v, v.input.packet)) {
                av_packet_unref(v.input.packet);
                return false;
            }
        }
        const AVPacket *packet = v.ahead[v.ahead_first + v.peeked];
        if (packet->pts == AV_NOPTS_VALUE ||
            (v.last_peeked != INT64_MIN && packet->pts <= v.last_peeked)) {
            // Times that do not rise with the packets: the decoder's order
            // decides, so this stream decodes every frame from here on.
            v.lazy = false;
            return next_video_time(v, time);
        }
        v.peeked++;
        v.last_peeked = packet->pts;
        if (packet->pts < v.deliver_from)
            continue; // decoded before the frame to deliver, not delivered
        v.last_delivered = packet->pts;
        v.served++;
        int64_t clock = video_clock(v, packet->pts);
        *time = clock > 0 ? clock : 0;
        // Packets waiting on the decoder stay few.
        if (ahead_count(v) > max_ahead)
            decode_owed(v);
        return true;
    }
}

void video_picture(video_source &v, uint8_t *image) {
    decode_owed(v);
    convert(v, v.have_last_good ? v.last_good : nullptr, image);
}

void move_video_source(video_source &v, int64_t time) {
    if (v.decoded < v.served) {
        int64_t last = video_clock(v, v.last_delivered);
        if (time <= last || time - last > near_frames * clock_step(v)) {
            seek(v, time); // the frames owed are never decoded
            return;
        }
        decode_owed(v);
    }
    if (!move_forward(v, time))
        seek(v, time);
}

} // namespace ffrt

#include "read/video_source.h"

#include "av_owned.h"
#include "clock.h"
#include "read/bgr_converter.h"
#include "read/decoder.h"
#include "read/decoder_state.h"
#include "read/demuxer.h"
#include "read/packet_queue.h"
#include "read/video_starts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>

namespace ffrt {
namespace {

constexpr AVRational clock_base = {1, clock_rate};
// Pictures a reordering decoder may hold back before a missing one is
// given up on.
constexpr size_t max_pending = 32;
// Packets read ahead and not decoded before they are decoded anyway.
constexpr size_t max_ahead = 96;
// Frames a move forward may pass over without a seek.
constexpr int64_t near_frames = 48;
// Largest picture accepted from a file's header.
constexpr int max_dimension = 16384;
constexpr int64_t max_image_bytes = int64_t(1) << 30;
// Packets looked at, at most, for a stream's rate.
constexpr int rate_packets = 64;
// Starts a checked restart tries, each a group of pictures further back,
// before it decodes from the stream's first packet.
constexpr int max_checked_starts = 8;
// Predicted packets in a row that make a group of pictures a checked start
// is compared across.
constexpr int64_t min_predicted_run = 4;
// Packets flagged as key frames a seek tries, at most, before it looks
// further back.
constexpr size_t max_key_candidates = 256;
// Packets decoded to find where seeks start (comparing starts, trying key
// pictures), and read by end scans.
std::atomic<uint64_t> proof_decodes{0};
std::atomic<uint64_t> key_picture_decodes{0};
std::atomic<uint64_t> end_scan_packets{0};
// The fastest rate a variable-rate stream is read at.
constexpr int max_variable_rate = 240;
// Packets after a packet-order decoder's packet that tell whether its time
// is damaged (later than theirs).
constexpr size_t damage_window = 8;
// Pictures a decoder may be taken to hold back.
constexpr int max_lead = 16;

} // namespace

// The state of one stream's decode, behind video_source.
struct video_decode {
    std::unique_ptr<demuxer> input;
    enum AVCodecID codec = AV_CODEC_ID_NONE;
    codec_context_ptr dec_ctx;
    bgr_converter converter;
    frame_ptr held;      // a picture just received from the decoder
    frame_ptr last_good; // the last picture decoded
    bool have_last_good = false;

    // Output geometry.
    int width = 0;
    int height = 0;
    int stride = 0; // bytes per row, a multiple of 4

    AVRational time_base = {1, 1000};
    AVRational rate = {25, 1}; // frames a second: the grid
    int64_t origin = 0;        // time base units of frame 0
    int64_t frame_step = 1;    // one frame period in the time base, at least 1
    int64_t period = 1;        // one frame period, 100 ns units, at least 1

    // Where pictures come out of the decoder in packet order, one or none
    // for each packet, a packet's slot is known before it is decoded: its
    // frames are handed out from the packets alone and decoded only when a
    // picture is asked for (the library measures a stream by its times).
    // Other decoders reorder: their pictures take the packets' times in
    // rising order, from the lead-th on (stream_timing).
    bool per_packet = false;
    // A decoder that may carry state across key frames (decoder_state.h):
    // a seek starts it on a key frame only where it is proven to give the
    // pictures of the decode from the first packet.
    bool checked = false;
    // A packet flagged key has decoded to no key picture: from then on a
    // seek tries its candidates on decoders of their own before it starts.
    // Until then the seek's own decoder tells, on the packet it starts on.
    bool flags_mislead = false;
    // The key frames, starts and end this stream's sources found, shared
    // by all of them (video_starts.h); made when first needed, as the
    // packets passed over decide it.
    std::shared_ptr<video_starts> starts;
    int reorder_depth = 0; // the most pictures the decoder has held back
    int lead = 0;

    // Packets read and not yet decoded, in file order. The first `owed`
    // of them belong to frames already handed out.
    packet_queue ahead{max_ahead};
    size_t owed = 0;
    bool front_decoded = false;      // the first packet read ahead is decoded
    int64_t previous_time = no_time; // time of the packet read last

    // Reordering decoders: times of the packets fed whose pictures have not
    // come out, rising; the next picture out, with its slot.
    std::vector<int64_t> pending;
    int64_t fed = 0;                // packets fed since the decoder started
    int lead_left = 0;              // lead times still to pass over since it started
    int64_t last_picture_slot = -1; // slot of the latest picture it gave
    bool have_next = false;
    int64_t next_slot = 0;
    bool next_has_picture = false;
    // After a seek that started a reordering decoder on a key frame before
    // the one wanted: the pictures the decoder drops before `resync_key`
    // (the fed packet number of that key frame) leave their times unpaired,
    // which are dropped when it comes out.
    int64_t resync_key = -1;
    std::vector<bool> came_out; // by fed packet number, up to resync_key

    bool input_ended = false;
    bool flushed = false;
    bool ended = false;
    bool needs_seek = false; // the read position was used for something else
    int64_t next_index = 0;  // the frame handed out next
    // Packets timed after this (100 ns on the file's clock) are damage and
    // passed over: a frame there would make every frame before it a repeat.
    int64_t latest = INT64_MAX;
    int64_t last_slot = -1; // slot of the latest picture taken, -1 none
};

namespace {

// The record of what this stream's sources found, null without memory.
video_starts *starts_of(video_decode &v) {
    if (!v.starts) {
        video_clock_terms terms;
        terms.origin = v.origin;
        terms.rate = v.rate;
        terms.lead = v.lead;
        terms.per_packet = v.per_packet;
        terms.latest = v.latest;
        v.starts = video_starts_of(*v.input, terms);
    }
    return v.starts.get();
}

// Drops the first packet read ahead, one of those owed if any are.
void pop_ahead(video_decode &v) {
    v.ahead.pop();
    v.front_decoded = false;
    if (v.owed > 0)
        v.owed--;
}

void clear_ahead(video_decode &v) {
    v.ahead.clear();
    v.owed = 0;
    v.front_decoded = false;
}

// The next packet of the stream into v.input.packet, its time (by the
// stream's rule) in its pts. False at the end.
bool read_timed(video_decode &v) {
    for (;;) {
        if (v.input_ended || v.input->read_packet() < 0) {
            v.input_ended = true;
            return false;
        }
        AVPacket *pkt = v.input->pkt();
        pkt->pts = packet_time(pkt, v.previous_time, v.frame_step, v.origin);
        v.previous_time = pkt->pts;
        if (v.latest == INT64_MAX ||
            av_rescale_q(pkt->pts - v.origin, v.time_base, clock_base) <= v.latest)
            return true;
    }
}

// The frame slot of a time of the stream: the nearest frame, a tie to the
// later.
int64_t slot_of(const video_decode &v, int64_t time) {
    return av_rescale_q_rnd(time - v.origin, v.time_base, av_inv_q(v.rate),
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF));
}

int64_t grid_time(const video_decode &v, int64_t index) {
    return av_rescale_q_rnd(index, av_inv_q(v.rate), clock_base,
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF));
}

// The slot of a packet-order decoder's packet: its own, unless one of the
// packets just after it has an earlier one. Then its time is damaged (the
// pictures come in packet order), and it takes the frame after the last one
// taken, or that earlier packet's if that comes first: a late time would
// hold back every picture after it.
int64_t packet_order_slot(int64_t own, int64_t earliest_after, int64_t last_taken) {
    if (own <= earliest_after)
        return own;
    return std::min(last_taken + 1, earliest_after);
}

void keep_as_last_good(video_decode &v) {
    av_frame_unref(v.last_good.get());
    av_frame_move_ref(v.last_good.get(), v.held.get());
    v.have_last_good = true;
}

// Feeds a packet-order decoder one packet and keeps what it makes of it.
void decode_one(video_decode &v, AVPacket *pkt) {
    if (avcodec_send_packet(v.dec_ctx.get(), pkt) < 0)
        return; // undecodable: the picture before it stays
    while (avcodec_receive_frame(v.dec_ctx.get(), v.held.get()) == 0)
        keep_as_last_good(v);
}

// Decodes the packets of the frames handed out.
void decode_owed(video_decode &v) {
    while (v.owed > 0 && !v.ahead.empty()) {
        if (!v.front_decoded)
            decode_one(v, v.ahead.front());
        pop_ahead(v);
    }
    v.owed = 0;
}

// Feeds a reordering decoder its next packet, carrying the packet's number
// through it in pts. False when the stream has no more.
bool feed(video_decode &v) {
    AVPacket *pkt = nullptr;
    if (!v.ahead.empty()) {
        pkt = v.ahead.front();
    } else {
        if (!read_timed(v))
            return false;
        pkt = v.input->pkt();
    }
    int64_t time = pkt->pts;
    pkt->pts = v.fed;
    int result = avcodec_send_packet(v.dec_ctx.get(), pkt);
    if (result == AVERROR(EAGAIN)) {
        // The decoder has output to give first; the packet waits.
        pkt->pts = time;
        if (pkt == v.input->pkt() && !v.ahead.push(pkt))
            av_packet_unref(pkt);
        return true;
    }
    // Sent, or refused as undecodable: either way it is one frame.
    v.pending.insert(std::upper_bound(v.pending.begin(), v.pending.end(), time), time);
    v.fed++;
    if (pkt == v.input->pkt())
        av_packet_unref(pkt);
    else
        pop_ahead(v);
    return true;
}

int64_t pop_pending(video_decode &v) {
    int64_t first = v.pending.front();
    v.pending.erase(v.pending.begin());
    return first;
}

// A picture out of a reordering decoder after a seek: once the key frame
// the seek wanted comes out, the times of the pictures dropped before it
// are not anyone's.
void note_resync(video_decode &v, int64_t number) {
    if (v.resync_key < 0)
        return;
    if (number >= 0 && number < static_cast<int64_t>(v.came_out.size()))
        v.came_out[static_cast<size_t>(number)] = true;
    if (number != v.resync_key)
        return;
    int64_t dropped = 0;
    for (int64_t i = 0; i < v.resync_key && i < v.fed; i++)
        dropped += !v.came_out[static_cast<size_t>(i)];
    for (int64_t i = 0; i < dropped && v.pending.size() > 1; i++)
        pop_pending(v);
    v.resync_key = -1;
    v.came_out.clear();
}

// The next picture of a reordering decoder (in v.held) or a frame it never
// gave, with its slot. False when the stream has ended.
bool next_reordered(video_decode &v) {
    for (;;) {
        if (v.pending.size() > max_pending) {
            v.next_slot = slot_of(v, pop_pending(v));
            v.next_has_picture = false;
            return true;
        }
        int result = avcodec_receive_frame(v.dec_ctx.get(), v.held.get());
        if (result == 0) {
            note_resync(v, v.held->pts);
            // Decode times: the first times are those of the packets the
            // decoder took before its first picture.
            for (; v.lead_left > 0 && v.pending.size() > 1; v.lead_left--)
                pop_pending(v);
            if (!v.pending.empty())
                v.next_slot = slot_of(v, pop_pending(v));
            else if (v.lead > 0)
                v.next_slot = v.last_picture_slot + 1; // the times ran out lead pictures early
            else
                v.next_slot = slot_of(v, v.previous_time);
            v.last_picture_slot = v.next_slot;
            v.next_has_picture = true;
            return true;
        }
        if (result != AVERROR_EOF && feed(v))
            continue;
        if (result != AVERROR_EOF && !v.flushed) {
            avcodec_send_packet(v.dec_ctx.get(), nullptr);
            v.flushed = true;
            continue;
        }
        if (!v.pending.empty()) {
            v.next_slot = slot_of(v, pop_pending(v));
            v.next_has_picture = false;
            return true;
        }
        return false;
    }
}

// The slot of the next picture (or packet) not yet taken. False at the end.
bool peek(video_decode &v, int64_t *slot) {
    if (v.per_packet) {
        if (v.owed >= max_ahead)
            decode_owed(v);
        // The packets after it that tell whether its time is damaged.
        while (v.ahead.size() <= v.owed + damage_window && read_timed(v))
            if (!v.ahead.push(v.input->pkt()))
                break;
        if (v.owed == v.ahead.size())
            return false;
        int64_t earliest_after = INT64_MAX;
        for (size_t i = v.owed + 1; i < v.ahead.size() && i <= v.owed + damage_window; i++)
            earliest_after = std::min(earliest_after, slot_of(v, v.ahead.at(i)->pts));
        *slot = packet_order_slot(slot_of(v, v.ahead.at(v.owed)->pts), earliest_after, v.last_slot);
        return true;
    }
    if (!v.have_next) {
        if (!next_reordered(v))
            return false;
        v.have_next = true;
    }
    *slot = v.next_slot;
    return true;
}

// Takes the picture peek looked at: it is the latest one up to its slot.
void take(video_decode &v, int64_t slot) {
    if (v.per_packet) {
        v.owed++;
    } else {
        if (v.next_has_picture)
            keep_as_last_good(v);
        v.have_next = false;
    }
    v.last_slot = std::max(v.last_slot, slot);
}

void convert(video_decode &v, const AVFrame *frame, uint8_t *image) {
    v.converter.convert(frame, image);
}

void restart_decoding(video_decode &v) {
    if (v.dec_ctx) {
        // Made anew rather than flushed: a flushed decoder keeps its picture
        // buffers, and some read what earlier pictures left in them.
        v.reorder_depth = std::max(v.reorder_depth, v.dec_ctx->has_b_frames);
        codec_context_ptr fresh;
        if (open_decoder(v.input->stream(), fresh) == 0)
            v.dec_ctx = std::move(fresh);
        else
            avcodec_flush_buffers(v.dec_ctx.get());
    }
    if (v.held)
        av_frame_unref(v.held.get());
    if (v.last_good)
        av_frame_unref(v.last_good.get());
    v.have_last_good = false;
    v.pending.clear();
    v.fed = 0;
    v.lead_left = v.lead;
    v.last_picture_slot = -1;
    v.have_next = false;
    v.resync_key = -1;
    v.came_out.clear();
    v.flushed = false;
    v.ended = false;
    v.last_slot = -1;
}

// Packets past the target a scan reads before it settles: a reordering
// decoder's stream may hold a later packet with an earlier time.
int64_t reorder_margin(const video_decode &v) {
    return v.per_packet ? 0 : 2 + std::min(std::max(v.reorder_depth, v.dec_ctx->has_b_frames), 16);
}

// The picture a per-packet decoder makes of `pkt` into `frame` (received
// through `scratch`, which a receive that finds nothing empties); false
// for none.
bool picture_of(AVCodecContext *decoder, const AVPacket *pkt, AVFrame *frame, AVFrame *scratch) {
    bool made = false;
    if (avcodec_send_packet(decoder, pkt) < 0)
        return false;
    while (avcodec_receive_frame(decoder, scratch) == 0) {
        av_frame_unref(frame);
        av_frame_move_ref(frame, scratch);
        made = true;
    }
    return made;
}

// Whether a decoder made anew makes a key picture of the packet alone.
// Some muxers flag every packet a key frame (old MPEG-4 v2 files, the
// screen codec's), predicted ones too.
bool starts_a_picture(video_decode &v, const AVPacket *pkt) {
    video_starts *starts = starts_of(v);
    if (starts)
        if (std::optional<bool> known = starts->key_picture(pkt))
            return *known;
    codec_context_ptr decoder;
    frame_ptr frame(av_frame_alloc()), scratch(av_frame_alloc());
    if (!frame || !scratch || open_decoder(v.input->stream(), decoder) < 0)
        return true; // nothing to tell with
    key_picture_decodes.fetch_add(1, std::memory_order_relaxed);
    bool key = picture_of(decoder.get(), pkt, frame.get(), scratch.get()) && frame->key_frame;
    if (starts)
        starts->keep_key_picture(pkt, key);
    return key;
}

// The packets a scan read, by their index from the landing.
struct scanned_packets {
    std::vector<bool> keys;
    std::vector<int64_t> times;
};

// What a pass over the packets from a landing point found.
struct scan_result {
    bool any = false;      // a packet at all
    int64_t key = -1;      // index of the key frame to decode from
    bool unproven = false; // a flagged packet not yet known to decode to a key picture
    int64_t resync = -1;   // index of the key frame wanted, when later
    int64_t through = -1;  // index of the last packet at or before the target
    bool reached_end = false;
};

// Demuxes (never decodes) from the landing point past the target slot.
// A packet-order decoder starts on the last key frame at or before the
// target. A reordering one must start a key frame earlier than the one it
// wants, which lies far enough before the target that its own reordered
// neighbours are before the target too: the pictures of that earlier key
// frame's group that cannot be decoded on their own tell how many times
// to leave out.
// `packets`, when given, gets each packet's key flag and time.
scan_result scan(video_decode &v, int64_t target, bool from_start, scanned_packets *packets) {
    scan_result r;
    int64_t margin = reorder_margin(v);
    int64_t last_key = -1, key_before = -1, after = 0;
    // A packet-order decoder's flagged key frames, the latest ones, to be
    // tried from the last.
    std::vector<std::pair<int64_t, packet_ptr>> flagged;
    v.previous_time = no_time;
    if (packets)
        *packets = scanned_packets{};
    for (int64_t index = 0;; index++) {
        if (!read_timed(v)) {
            r.reached_end = true;
            break;
        }
        r.any = true;
        int64_t slot = slot_of(v, v.input->pkt()->pts);
        bool key = (v.input->pkt()->flags & AV_PKT_FLAG_KEY) != 0;
        if (packets) {
            packets->keys.push_back(key);
            packets->times.push_back(v.input->pkt()->pts);
        }
        if (slot <= target)
            r.through = index;
        if (key && slot <= target - margin) {
            key_before = last_key;
            last_key = index;
            if (v.per_packet) {
                if (flagged.size() >= max_key_candidates)
                    flagged.erase(flagged.begin());
                flagged.emplace_back(index, packet_ptr(av_packet_clone(v.input->pkt())));
            }
        }
        if (slot > target && ++after > margin)
            break;
    }
    av_packet_unref(v.input->pkt());
    if (v.per_packet) {
        // Flags that have not misled yet are taken at their word: the seek's
        // own decoder, made anew, tells on the packet it starts on.
        const bool trusting = !v.checked && !v.flags_mislead;
        video_starts *starts = trusting ? starts_of(v) : nullptr;
        for (auto k = flagged.rbegin(); k != flagged.rend() && r.key < 0; ++k) {
            if (!k->second) {
                r.key = k->first;
            } else if (trusting) {
                std::optional<bool> known =
                    starts ? starts->key_picture(k->second.get()) : std::nullopt;
                if (!known || *known) {
                    r.key = k->first;
                    r.unproven = !known;
                }
            } else if (starts_a_picture(v, k->second.get())) {
                r.key = k->first;
            }
        }
    } else if (last_key >= 0 && key_before >= 0) {
        r.key = key_before;
        r.resync = last_key;
    } else if (from_start) {
        r.key = 0; // the stream's start decodes as a sequential read does
    }
    if (from_start && r.key < 0 && r.any)
        r.key = 0;
    return r;
}

bool land(video_decode &v, bool from_start, int64_t timestamp) {
    v.input_ended = false;
    v.previous_time = no_time;
    return from_start ? v.input->rewind() == 0 : v.input->seek(timestamp) == 0;
}

// The start a checked restart on the key frame `start` is compared with:
// the last key frame before a run of predicted packets before it. Key
// frames, and a predicted picture or two among them, leave a decoder's
// state much as the predicted pictures before them set it (the totem
// file's key frames 113, 114, 115 and 117 around one predicted picture).
// -1 when the packets from the landing hold none.
int64_t earlier_start(const std::vector<bool> &keys, int64_t start) {
    int64_t run = 0;
    for (int64_t i = std::min<int64_t>(start, static_cast<int64_t>(keys.size())) - 1; i >= 0; i--) {
        if (!keys[static_cast<size_t>(i)])
            run++;
        else if (run >= min_predicted_run)
            return i;
        else
            run = 0;
    }
    return -1;
}

// Whether decoders made anew on the packets `earlier` and `later` (indices
// from the landing) give the same pictures of every packet from `from` to
// `through`: then the state the pictures before `later` leave makes no
// difference there.
bool starts_agree(video_decode &v, bool from_start, int64_t at, int64_t earlier, int64_t later,
                  int64_t from, int64_t through) {
    codec_context_ptr first, second;
    frame_ptr first_picture(av_frame_alloc()), second_picture(av_frame_alloc());
    frame_ptr scratch(av_frame_alloc());
    if (!first_picture || !second_picture || !scratch ||
        open_decoder(v.input->stream(), first) < 0 || open_decoder(v.input->stream(), second) < 0 ||
        !land(v, from_start, at))
        return true; // nothing to tell them apart with
    bool agree = true;
    for (int64_t index = 0; agree && index <= through && read_timed(v); index++) {
        const AVPacket *pkt = v.input->pkt();
        proof_decodes.fetch_add((index >= earlier) + (index >= later), std::memory_order_relaxed);
        bool first_made =
            index >= earlier && picture_of(first.get(), pkt, first_picture.get(), scratch.get());
        bool second_made =
            index >= later && picture_of(second.get(), pkt, second_picture.get(), scratch.get());
        if (index >= from)
            agree = first_made == second_made &&
                    (!first_made || same_picture(first_picture.get(), second_picture.get()));
    }
    av_packet_unref(v.input->pkt());
    return agree;
}

// The key frame (an index from the landing) a checked decoder starts on
// for the scan's target: the target's own key frame, or one further back
// while a start before it gives other pictures from the target's key
// frame to the target. -1 when the landing is too late to tell; 0 from
// the stream's start, also when no start agrees with the one before it.
int64_t proven_start(video_decode &v, const scan_result &r, const std::vector<bool> &keys,
                     bool from_start, int64_t at) {
    int64_t start = r.key;
    // Most starts need the group before the target's and the one before
    // that: a landing that holds neither is widened before decoding.
    if (!from_start &&
        (earlier_start(keys, start) < 0 || earlier_start(keys, earlier_start(keys, start)) < 0))
        return -1;
    for (int tried = 0; tried < max_checked_starts; tried++) {
        if (from_start && start == 0)
            return 0; // the decode from the first packet itself
        int64_t earlier = earlier_start(keys, start);
        if (earlier < 0 && !from_start)
            return -1;
        earlier = std::max<int64_t>(earlier, 0);
        if (starts_agree(v, from_start, at, earlier, start, r.key, r.through))
            return start;
        start = earlier;
    }
    return from_start ? 0 : -1;
}

// The start proven before for the scan's target, when its comparison
// reached the target: its index, -1 when there is none, -2 when the
// landing is too late to hold it.
int64_t known_start(video_decode &v, const scan_result &r, const scanned_packets &packets,
                    bool from_start) {
    video_starts *starts = starts_of(v);
    std::optional<video_starts::proof> known =
        starts ? starts->proven(packets.times[static_cast<size_t>(r.key)]) : std::nullopt;
    if (!known || r.through < 0 || packets.times[static_cast<size_t>(r.through)] > known->through)
        return -1;
    for (int64_t i = r.key; i >= 0; i--)
        if ((packets.keys[static_cast<size_t>(i)] || i == 0) &&
            packets.times[static_cast<size_t>(i)] == known->start)
            return i;
    return from_start ? -1 : -2;
}

// Seeks to a key frame before the target slot and decodes forward from
// there. The demuxer's seek may land anywhere before (or, on a file
// without an index, after) the target: where it really landed is checked,
// and a landing without the key frames needed tries again further back,
// down to the first packet of the file.
void seek(video_decode &v, int64_t target) {
    const int64_t want =
        v.origin + av_rescale_q(std::max<int64_t>(target, 0), av_inv_q(v.rate), v.time_base);
    const int64_t second = std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 1}, v.time_base));
    int64_t back = reorder_margin(v) * v.frame_step;
    bool from_start = false;
    scan_result r;
    scanned_packets packets;
    for (int attempt = 0;; attempt++) {
        from_start = attempt >= 10 || want - back <= v.origin;
        if (!land(v, from_start, want - back) && !from_start) {
            back = back ? back * 2 : second;
            continue;
        }
        r = scan(v, target, from_start, v.checked ? &packets : nullptr);
        if (v.checked && r.key >= 0) {
            int64_t start = known_start(v, r, packets, from_start);
            if (start == -1) {
                start = proven_start(v, r, packets.keys, from_start, want - back);
                video_starts *starts = starts_of(v);
                if (start >= 0 && r.through >= 0 && starts)
                    starts->keep_proven(packets.times[static_cast<size_t>(r.key)],
                                        {packets.times[static_cast<size_t>(start)],
                                         packets.times[static_cast<size_t>(r.through)]});
            }
            if (start >= 0) {
                r.key = start;
                break;
            }
        } else if (r.key >= 0 || from_start) {
            break;
        }
        back = std::max(back * 2, second);
    }
    clear_ahead(v);
    restart_decoding(v);
    v.next_index = target;
    if (!r.any || r.key < 0) {
        v.ended = true; // nothing to read at all
        return;
    }
    // Land again the same way and skip, without decoding, to the key frame.
    land(v, from_start, want - back);
    for (int64_t index = 0;; index++) {
        if (!read_timed(v))
            break;
        if (index == r.key) {
            v.ahead.push(v.input->pkt());
            break;
        }
    }
    if (r.unproven && !v.ahead.empty()) {
        // The decoder was made anew, so this first decode is the packet's
        // alone: a key picture, or a flag that misleads and a seek again.
        AVPacket *start = v.ahead.front();
        decode_one(v, start);
        v.front_decoded = true;
        const bool key = v.have_last_good && v.last_good->key_frame;
        if (video_starts *starts = starts_of(v))
            starts->keep_key_picture(start, key);
        if (!key) {
            v.flags_mislead = true;
            seek(v, target);
            return;
        }
    }
    if (r.resync >= 0) {
        v.resync_key = r.resync - r.key;
        v.came_out.assign(static_cast<size_t>(v.resync_key), false);
    }
}

} // namespace

int64_t packet_time(const AVPacket *pkt, int64_t previous, int64_t step, int64_t fallback) {
    if (pkt->pts != no_time)
        return pkt->pts;
    if (pkt->dts != no_time)
        return pkt->dts;
    return previous == no_time ? fallback : previous + step;
}

namespace {

// Whether every time lies within `tolerance` of a frame of `rate` counted
// from the first, no two on one frame.
bool times_fit(const std::vector<int64_t> &times, AVRational rate, int64_t tolerance) {
    int64_t previous = -1;
    for (int64_t t : times) {
        int64_t offset = t - times.front();
        int64_t slot = av_rescale_q_rnd(offset, clock_base, av_inv_q(rate),
                                        static_cast<AVRounding>(AV_ROUND_NEAR_INF));
        if (slot <= previous ||
            std::llabs(offset - av_rescale_q(slot, av_inv_q(rate), clock_base)) > tolerance)
            return false;
        previous = slot;
    }
    return true;
}

} // namespace

namespace {

// Pictures that share a frame of `rate` with the one before them, counted
// from the first; the count stops at `enough`.
int64_t shared_frames(const std::vector<int64_t> &times, AVRational rate, int64_t enough) {
    int64_t shared = 0, previous = -1;
    for (int64_t t : times) {
        int64_t slot = av_rescale_q_rnd(t - times.front(), clock_base, av_inv_q(rate),
                                        static_cast<AVRounding>(AV_ROUND_NEAR_INF));
        if (slot == previous && ++shared >= enough)
            break;
        previous = slot;
    }
    return shared;
}

// The rate of pictures whose times lie on no rate (sorted, distinct, at
// least two): the slowest whole or NTSC one on which each has a frame of
// its own, and no slower than the pace of its quicker stretches (the step
// a twentieth of its steps are shorter than): a stream that runs at 30 fps
// in places is read at 30 fps at least, not at a slower rate that happens
// to part its pictures, and one quick step alone does not double the rate.
// Else the one that loses the fewest.
AVRational rate_without_loss(const std::vector<int64_t> &times, int64_t tolerance) {
    std::vector<int64_t> steps;
    for (size_t i = 1; i < times.size(); i++)
        steps.push_back(times[i] - times[i - 1]);
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 20, steps.end());
    const int64_t quick = steps[steps.size() / 20];
    const int64_t longest_period =
        std::max(quick + tolerance, av_rescale(clock_rate, 1, max_variable_rate));
    AVRational best = {max_variable_rate, 1};
    int64_t fewest = INT64_MAX;
    for (int whole = 1; whole <= max_variable_rate; whole++)
        for (AVRational rate : {AVRational{whole, 1}, AVRational{whole * 1000, 1001}}) {
            if (av_rescale(clock_rate, rate.den, rate.num) > longest_period)
                continue;
            int64_t shared = shared_frames(times, rate, fewest);
            if (shared == 0)
                return rate;
            if (shared < fewest) {
                fewest = shared;
                best = rate;
            }
        }
    return best;
}

// Times read from a demuxer (stream time base), up to `count` packets.
void read_times(demuxer &d, int64_t count, std::vector<int64_t> &times, int64_t &previous,
                bool &rising) {
    for (int64_t n = 0; n < count && d.read_packet() == 0; n++) {
        int64_t t = packet_time(d.pkt(), previous, 0, no_time);
        if (t == no_time)
            continue;
        rising = rising && (previous == no_time || t >= previous);
        previous = t;
        times.push_back(t);
    }
}

// The pictures' times on the clock (sorted, distinct) from packet times of
// the stream: the lead first ones are no picture's.
std::vector<int64_t> picture_times(std::vector<int64_t> times, int lead, AVRational base) {
    std::sort(times.begin(), times.end());
    times.erase(times.begin(), times.begin() + std::min<size_t>(times.size(), lead));
    for (int64_t &t : times)
        t = av_rescale_q(t, base, clock_base);
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

} // namespace

stream_timing timing_from_packets(const std::string &path, int index, AVRational found, int delay) {
    stream_timing timing;
    bool have = found.num > 0 && found.den > 0;
    if (have)
        timing.rate = found;
    std::unique_ptr<demuxer> d;
    if (demuxer::open(path, index, d) < 0)
        return timing;
    AVRational base = d->stream()->time_base;
    if (base.num <= 0 || base.den <= 0)
        return timing;
    std::vector<int64_t> packets;
    int64_t previous = no_time;
    bool rising = true;
    read_times(*d, rate_packets, packets, previous, rising);
    // Decode times of a reordering decoder: the first picture comes out on
    // the packet `delay` after the first.
    timing.lead = rising ? std::min(std::max(delay, 0), max_lead) : 0;
    std::vector<int64_t> sorted = packets;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.size() > static_cast<size_t>(timing.lead))
        timing.first = av_rescale_q(sorted[static_cast<size_t>(timing.lead)], base, clock_base);
    std::vector<int64_t> times = picture_times(packets, timing.lead, base);
    if (times.size() < 2)
        return timing;
    // The times' resolution: a millisecond, rounded or cut.
    const int64_t tolerance = av_rescale_q(1, base, clock_base) + 1;
    if (have && times_fit(times, found, tolerance))
        return timing;
    // The slowest whole or NTSC rate that puts every picture on a frame of
    // its own (of two that fit a short stream, the whole one).
    for (int whole = 1; whole <= 240; whole++)
        for (AVRational rate : {AVRational{whole, 1}, AVRational{whole * 1000, 1001}})
            if (times_fit(times, rate, tolerance)) {
                timing.rate = rate;
                return timing;
            }
    // Faster than those, a rate is their average when they all lie on it.
    AVRational average;
    av_reduce(&average.num, &average.den, clock_rate * (static_cast<int64_t>(times.size()) - 1),
              times.back() - times.front(), INT32_MAX);
    if (average.num > 0 && times_fit(times, average, tolerance)) {
        timing.rate = average;
        return timing;
    }
    // A variable rate: every picture of the stream gets a frame.
    read_times(*d, INT64_MAX, packets, previous, rising);
    timing.rate =
        rate_without_loss(picture_times(std::move(packets), timing.lead, base), tolerance);
    return timing;
}

namespace {

// 100 ns units on the file's clock of a time of the stream.
int64_t video_clock(const video_decode &v, int64_t pts) {
    return av_rescale_q(pts - v.origin, v.time_base, clock_base);
}

// The stream's demuxer and geometry and its first packet, read again
// first (it sets the origin when the file gives none): 0 or the AVERROR.
int open_input(video_decode &v, const std::string &path, int index, AVRational rate, int lead,
               int64_t origin) {
    if (rate.num <= 0 || rate.den <= 0)
        rate = timing_from_packets(path, index, rate, 0).rate;
    int result = demuxer::open(path, index, v.input);
    if (result < 0)
        return result;
    AVStream *stream = v.input->stream();
    const AVCodecParameters *parameters = stream->codecpar;
    bool usable = parameters->codec_type == AVMEDIA_TYPE_VIDEO && parameters->width > 0 &&
                  parameters->height > 0 && parameters->width <= max_dimension &&
                  parameters->height <= max_dimension && stream->time_base.num > 0 &&
                  stream->time_base.den > 0;
    if (usable) {
        v.codec = parameters->codec_id;
        v.width = parameters->width;
        v.height = parameters->height;
        v.converter = bgr_converter(v.width, v.height);
        v.stride = v.converter.stride();
        usable = static_cast<int64_t>(v.stride) * v.height <= max_image_bytes;
    }
    if (!usable)
        return AVERROR_INVALIDDATA;
    v.time_base = stream->time_base;
    // A decoder without delay takes each packet's picture in packet order
    // (open_decoding finds out for sure).
    const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
    v.per_packet =
        codec && !(codec->capabilities & AV_CODEC_CAP_DELAY) && parameters->video_delay == 0;
    v.lead = std::min(std::max(lead, 0), max_lead); // for a reordering decoder only
    v.lead_left = v.lead;
    // Without a rate of its own (a stream of one or two frames), one frame
    // a second keeps each packet a frame of its own.
    v.rate = rate.num > 0 && rate.den > 0 ? rate : AVRational{1, 1};
    v.frame_step = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(v.rate), v.time_base));
    v.period = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(v.rate), clock_base));
    v.pending.reserve(max_pending + 2);
    v.origin = origin >= 0 ? av_rescale_q(origin, clock_base, v.time_base) : 0;
    if (!read_timed(v))
        return AVERROR_EOF;
    if (origin < 0) {
        v.origin = v.input->pkt()->pts;
        v.previous_time = v.origin;
    }
    v.ahead.push(v.input->pkt());
    return 0;
}

int open_decoding(video_decode &v) {
    int result = open_decoder(v.input->stream(), v.dec_ctx);
    if (result < 0)
        return result;
    v.held.reset(av_frame_alloc());
    v.last_good.reset(av_frame_alloc());
    if (!v.held || !v.last_good)
        return AVERROR(ENOMEM);
    // A decoder without delay gives each packet's picture as it takes the
    // packet, or none.
    v.per_packet =
        !(v.dec_ctx->codec->capabilities & AV_CODEC_CAP_DELAY) && v.dec_ctx->has_b_frames == 0;
    v.checked = v.per_packet && carries_state_across_key_frames(v.input->stream()->codecpar);
    return 0;
}

} // namespace

int video_source::open(const std::string &path, int index, AVRational rate, int lead,
                       int64_t origin, bool decode, std::unique_ptr<video_source> &out) {
    auto state = std::make_unique<video_decode>();
    int result = open_input(*state, path, index, rate, lead, origin);
    if (result == 0 && decode)
        result = open_decoding(*state);
    if (result < 0)
        return result;
    out.reset(new video_source(std::move(state)));
    return 0;
}

video_source::video_source(std::unique_ptr<video_decode> state) : state_(std::move(state)) {}

video_source::~video_source() = default;

void video_source::pass_over_after(int64_t latest) {
    state_->latest = latest;
    state_->starts.reset(); // another set of packets: another record
}

size_t video_source::image_size() const {
    return static_cast<size_t>(state_->stride) * static_cast<size_t>(state_->height);
}

int video_source::next_time(int64_t *time) {
    video_decode &v = *state_;
    if (v.ended)
        return AVERROR_EOF;
    int64_t slot = 0;
    bool more = false;
    while ((more = peek(v, &slot)) && slot <= v.next_index)
        take(v, slot);
    if (!more && v.next_index > v.last_slot) {
        v.ended = true;
        return AVERROR_EOF;
    }
    *time = grid_time(v, v.next_index);
    v.next_index++;
    return 0;
}

void video_source::picture(uint8_t *image) {
    convert(*state_, decoded(), image);
}

const AVFrame *video_source::decoded() {
    video_decode &v = *state_;
    decode_owed(v);
    return v.have_last_good ? v.last_good.get() : nullptr;
}

enum AVCodecID video_source::codec() const {
    return state_->codec;
}

int video_source::width() const {
    return state_->width;
}

int video_source::height() const {
    return state_->height;
}

void video_source::move(int64_t time) {
    video_decode &v = *state_;
    int64_t target = av_rescale_q_rnd(std::max<int64_t>(time, 0), clock_base, av_inv_q(v.rate),
                                      static_cast<AVRounding>(AV_ROUND_NEAR_INF));
    // A short move forward reads on; frames passed over are decoded only
    // when a picture is asked for.
    if (!v.needs_seek && target >= v.next_index && target - v.next_index <= near_frames) {
        v.next_index = target;
        return;
    }
    v.needs_seek = false;
    seek(v, target);
}

int64_t video_source::last_frame_time(int64_t from, int64_t limit) {
    video_decode &v = *state_;
    bool from_start = from <= 0;
    v.needs_seek = true;
    int64_t at = v.origin + av_rescale_q(std::max<int64_t>(from, 0), clock_base, v.time_base);
    video_starts *starts = starts_of(v);
    std::optional<int64_t> known = starts ? starts->last_frame(from, limit) : std::nullopt;
    if (known) {
        clear_ahead(v);
        restart_decoding(v);
        v.ended = true;
        return *known;
    }
    if (!land(v, from_start, at) && !from_start)
        return -1;
    std::vector<int64_t> slots; // the packets', in file order
    while (read_timed(v)) {
        end_scan_packets.fetch_add(1, std::memory_order_relaxed);
        if (video_clock(v, v.input->pkt()->pts) <= limit)
            slots.push_back(slot_of(v, v.input->pkt()->pts));
    }
    av_packet_unref(v.input->pkt());
    // The latest slot a picture takes, as reading gives them: a damaged
    // time of a packet-order decoder is not the end; a reordering one's
    // last pictures come a frame after another once the times run out.
    int64_t last = -1;
    for (size_t i = 0; i < slots.size(); i++) {
        int64_t slot = slots[i];
        if (v.per_packet) {
            int64_t earliest_after = INT64_MAX;
            for (size_t j = i + 1; j < slots.size() && j <= i + damage_window; j++)
                earliest_after = std::min(earliest_after, slots[j]);
            slot = packet_order_slot(slot, earliest_after, last);
        }
        last = std::max(last, slot);
    }
    if (!slots.empty())
        last = std::max<int64_t>(0, last + (v.per_packet ? 0 : v.lead));
    clear_ahead(v);
    restart_decoding(v);
    v.ended = true; // the source must be moved before it is read again
    int64_t found = last < 0 ? -1 : grid_time(v, last);
    if (starts)
        starts->keep_last_frame(from, limit, found);
    return found;
}

int64_t video_source::frame_period() const {
    return state_->period;
}

video_work video_work_done() {
    return {proof_decodes.load(std::memory_order_relaxed),
            key_picture_decodes.load(std::memory_order_relaxed),
            end_scan_packets.load(std::memory_order_relaxed)};
}

int64_t damage_limit(int64_t duration) {
    constexpr int64_t minute = 60 * clock_rate;
    return duration > 0 && duration < INT64_MAX - minute ? duration + minute : INT64_MAX;
}

} // namespace ffrt

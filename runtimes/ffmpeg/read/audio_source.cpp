#include "read/audio_source.h"

#include "clock.h"
#include "read/decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace ffrt {
namespace {

constexpr int max_rate = 768000;
// A timestamp further than this ahead of the decoded audio is taken for
// damage, not a hole, in seconds.
constexpr int max_gap_seconds = 10;
// Places are kept well inside 64 bits (2^50 sample frames: centuries).
constexpr double max_place = 1125899906842624.0;

// A fresh decoder has caught up when the packets of this much audio
// before the one holding a move's target, two at least, decode exactly as
// in the index (state that a packet or two leaves unused, a speech codec's
// filters or comfort noise, shows within it), in seconds.
constexpr double check_seconds = 0.25;
constexpr int64_t max_checked_packets = 1024;
// Where a move restarts the decoder, in packets before those it checks:
// one after another close to them (a decoder with a noise generator may
// catch up only from some packets), then ever further.
constexpr int64_t restarts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 22, 30, 62, 126, 254};
// A fresh decoder that never catches up: the target is decoded from the
// first packet when it lies within this many packets of it.
constexpr int64_t max_packets_from_start = 8192;
// How far before the packet asked for a demuxer's landing is looked up.
constexpr int64_t max_landing_search = 4096;

constexpr uint64_t hash_start = 14695981039346656037ull;

int64_t stream_time(const audio_source &a, int64_t pts) {
    return av_rescale_q(pts, a.time_base, AVRational{1, clock_rate});
}

// A quick hash of decoded samples, eight bytes at a time: it only has to
// tell a fresh decoder's frames from the sequential decode's.
uint64_t hash_bytes(uint64_t hash, const uint8_t *bytes, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    }
    for (; i < count; i++)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// Adds the decoded frame, as the decoder gave it, to the packet's hash.
void hash_frame(audio_source &a) {
    const AVFrame *f = a.frame;
    AVSampleFormat format = static_cast<AVSampleFormat>(f->format);
    int channels = f->ch_layout.nb_channels;
    int bytes = av_get_bytes_per_sample(format);
    bool planar = av_sample_fmt_is_planar(format);
    int planes = planar ? channels : 1;
    size_t plane = static_cast<size_t>(f->nb_samples) * bytes * (planar ? 1 : channels);
    // A planar frame has a plane per channel, each of `plane` bytes at least.
    if (f->extended_data)
        for (int p = 0; p < planes; p++)
            if (f->extended_data[p])
                a.hash = hash_bytes(a.hash, f->extended_data[p], plane);
    a.hash =
        hash_bytes(a.hash, reinterpret_cast<const uint8_t *>(&f->nb_samples), sizeof f->nb_samples);
}

} // namespace

int64_t audio_place_of(const audio_source &a, int64_t pts) {
    double since_first =
        static_cast<double>(stream_time(a, pts)) - static_cast<double>(stream_time(a, a.first_pts));
    double estimate = since_first * a.rate / clock_rate;
    estimate = std::max(-max_place, std::min(max_place, estimate));
    return a.first_frame + static_cast<int64_t>(std::llround(estimate));
}

int64_t audio_follow_on(int64_t expected, int64_t stamped, int rate, int64_t *deviation) {
    int64_t ahead = stamped - expected;
    int64_t hole = std::llround(hole_seconds * rate);
    int64_t damage = static_cast<int64_t>(max_gap_seconds) * rate;
    // Ahead by a hole now, and by a jump since the last timestamp: a slow
    // drift of the timestamps is no hole.
    if (ahead > hole && ahead - *deviation > hole && ahead <= damage) {
        *deviation = 0;
        return stamped;
    }
    *deviation = ahead;
    return expected;
}

namespace {

bool make_converter(audio_source &a, const AVFrame *frame) {
    AVChannelLayout in = {};
    if (frame->ch_layout.nb_channels > 0 && frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy(&in, &frame->ch_layout);
    else
        av_channel_layout_default(&in, frame->ch_layout.nb_channels > 0
                                           ? frame->ch_layout.nb_channels
                                           : a.dec_ctx->ch_layout.nb_channels);
    AVChannelLayout out = {};
    av_channel_layout_default(&out, a.channels);
    swr_free(&a.converter);
    int result =
        swr_alloc_set_opts2(&a.converter, &out, AV_SAMPLE_FMT_S16, a.rate, &in,
                            static_cast<AVSampleFormat>(frame->format), a.rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (result < 0 || swr_init(a.converter) < 0) {
        swr_free(&a.converter);
        return false;
    }
    return true;
}

// Converts the decoded frame into the staging buffer, at the place it was
// given; false (staging nothing) when it cannot be converted.
bool stage(audio_source &a) {
    const AVFrame *frame = a.frame;
    if (frame->nb_samples <= 0 || frame->sample_rate != a.rate)
        return false;
    if (!a.converter && !make_converter(a, frame))
        return false;
    size_t needed = static_cast<size_t>(frame->nb_samples) * a.channels;
    if (a.staged.size() < needed)
        a.staged.resize(needed);
    uint8_t *out = reinterpret_cast<uint8_t *>(a.staged.data());
    int converted =
        swr_convert(a.converter, &out, frame->nb_samples,
                    const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    if (converted < 0) {
        // A frame whose format changed: a new converter, once.
        if (!make_converter(a, frame))
            return false;
        converted =
            swr_convert(a.converter, &out, frame->nb_samples,
                        const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
        if (converted < 0)
            return false;
    }
    a.staged_frames = converted;
    return true;
}

// The frames of the packet last fed are all decoded: its hash is kept
// (indexing) or compared with the index.
void close_packet(audio_source &a) {
    if (a.fed < 0 || a.fed >= static_cast<int64_t>(a.index->packets.size()))
        return;
    if (a.indexing)
        a.index->packets[a.fed].output_hash = a.hash;
    else
        a.matching = a.index->packets[a.fed].output_hash == a.hash ? a.matching + 1 : 0;
}

// Packet `number` (pts, size; size -1 for the flush) is about to be fed:
// indexing records the placing state before it, a replay takes it from
// the index.
void open_packet(audio_source &a, int64_t number, int64_t pts, int size) {
    close_packet(a);
    a.fed = number;
    a.hash = hash_start;
    if (a.indexing) {
        audio_packet p;
        p.pts = pts;
        p.size = size;
        p.expected = a.expected;
        p.deviation = a.deviation;
        p.placing = a.placing;
        a.index->packets.push_back(p);
        return;
    }
    if (number >= static_cast<int64_t>(a.index->packets.size()))
        return;
    const audio_packet &p = a.index->packets[number];
    if (p.pts != pts || p.size != size)
        return; // not the packet indexed: frames follow on as they come
    a.expected = p.expected;
    a.deviation = p.deviation;
    a.placing = p.placing;
}

bool feed(audio_source &a) {
    if (a.input_ended)
        return false;
    if (!a.packet_waiting && a.input->read_packet() < 0) {
        a.input_ended = true;
        return false;
    }
    a.packet_waiting = false;
    AVPacket *packet = a.input->pkt();
    open_packet(a, a.fed + 1, packet->pts, packet->size);
    // An undecodable packet is dropped; the next frame's timestamp tells
    // whether audio is missing.
    if (packet->pts != no_time)
        a.last_packet_pts = packet->pts;
    avcodec_send_packet(a.dec_ctx, packet);
    av_packet_unref(packet);
    return true;
}

// The stream's start on the clock, from its first decoded frame.
void start_clock(audio_source &a, int64_t pts) {
    a.first_pts = pts != no_time ? pts : 0;
    if (a.origin < 0)
        a.origin = stream_time(a, a.first_pts);
    // Saturated: a damaged timestamp puts the start far away, within range.
    double start = static_cast<double>(av_sat_sub64(stream_time(a, a.first_pts), a.origin)) *
                   a.rate / clock_rate;
    start = std::max(-max_place, std::min(max_place, start));
    a.first_frame = std::llround(start);
    a.started = true;
}

// Places the decoded frame: where the frames before it end, unless its
// timestamp runs ahead of them by a hole.
void place(audio_source &a) {
    int64_t samples = a.frame->nb_samples;
    int64_t pts =
        a.frame->best_effort_timestamp != no_time ? a.frame->best_effort_timestamp : a.frame->pts;
    int64_t at = a.expected;
    if (!a.placing) {
        // The first frame has its packet's time when it has none of its own.
        if (pts == no_time)
            pts = a.last_packet_pts;
        if (!a.started)
            start_clock(a, pts);
        at = pts != no_time ? audio_place_of(a, pts) : a.first_frame;
        a.deviation = 0;
    } else if (pts != no_time) {
        at = audio_follow_on(a.expected, audio_place_of(a, pts), a.rate, &a.deviation);
    }
    a.staged_at = at;
    a.staged_frames = 0;
    a.expected = at + samples;
    a.placing = true;
    if (a.indexing)
        a.index->end = std::max(a.index->end, a.expected);
}

// Decodes and places the next frame; false at the end of the stream, or
// when the next packet is the one the decoder must not be fed yet.
bool receive(audio_source &a) {
    for (;;) {
        int result = avcodec_receive_frame(a.dec_ctx, a.frame);
        if (result == 0) {
            if (a.frame->nb_samples <= 0)
                continue;
            hash_frame(a);
            place(a);
            return true;
        }
        if (result != AVERROR_EOF) {
            if (a.stop_before >= 0 && a.fed + 1 >= a.stop_before)
                return false;
            if (feed(a))
                continue;
            if (!a.flushed) {
                open_packet(a, a.fed + 1, no_time, -1);
                avcodec_send_packet(a.dec_ctx, nullptr);
                a.flushed = true;
                continue;
            }
        }
        close_packet(a);
        a.fed = -1;
        a.ended = true;
        return false;
    }
}

// Decodes the next frame at or after the position into the staging
// buffer. False when the stream has ended.
bool decode_next(audio_source &a) {
    while (receive(a)) {
        if (a.staged_at + a.frame->nb_samples <= a.next)
            continue; // all of it lies before the position
        if (stage(a))
            return true;
    }
    return false;
}

// A decoder made anew rather than flushed: a flushed WMA decoder keeps
// its noise generator's place, so that decoding from the first packet
// again would not give what a fresh decoder gives.
void restart(audio_source &a) {
    AVCodecContext *fresh = open_decoder(a.input->stream());
    if (fresh) {
        avcodec_free_context(&a.dec_ctx);
        a.dec_ctx = fresh;
    } else {
        avcodec_flush_buffers(a.dec_ctx);
    }
    a.staged_frames = 0;
    a.fed = -1;
    a.stop_before = -1;
    a.matching = 0;
    a.packet_waiting = false;
    a.placing = false;
    a.expected = 0;
    a.deviation = 0;
    a.input_ended = false;
    a.flushed = false;
    a.ended = false;
}

void start_over(audio_source &a) {
    a.input->rewind();
    restart(a);
}

// Decodes the whole stream once, recording every packet.
bool index_stream(audio_source &a) {
    a.index = std::make_shared<audio_index>();
    a.index->end = no_time;
    a.indexing = true;
    bool convertible = false, first = true;
    while (receive(a)) {
        if (first)
            convertible = stage(a); // a stream whose frames cannot be delivered is no use
        first = false;
    }
    a.indexing = false;
    a.index->origin = a.origin;
    a.index->first_pts = a.first_pts;
    a.index->first_frame = a.first_frame;
    return !first && convertible;
}

// Indexes made lately, each good while its file stays open: the
// detector's of a stream, then the reader's, come from one decode.
struct kept_index {
    std::weak_ptr<const input_file> file;
    int stream = 0;
    int64_t origin = 0;
    std::shared_ptr<audio_index> index;
};
constexpr size_t max_kept_indexes = 8;
std::mutex kept_mutex;
std::vector<kept_index> kept;

void forget_closed_files() {
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [](const kept_index &k) { return k.file.expired(); }),
               kept.end());
}

std::shared_ptr<audio_index> kept_index_of(const demuxer &d, int64_t origin) {
    std::lock_guard<std::mutex> lock(kept_mutex);
    forget_closed_files();
    for (const kept_index &k : kept)
        if (k.file.lock() == d.file() && k.stream == d.stream_index() && k.origin == origin)
            return k.index;
    return nullptr;
}

void keep_index(const demuxer &d, int64_t origin, std::shared_ptr<audio_index> index) {
    std::lock_guard<std::mutex> lock(kept_mutex);
    forget_closed_files();
    if (kept.size() >= max_kept_indexes)
        kept.erase(kept.begin());
    kept.push_back(kept_index{d.file(), d.stream_index(), origin, std::move(index)});
}

// The packet whose decoded audio holds sample frame `frame`: the last one
// decoded when the audio before it ends at or before it; -1 when that is
// the first.
int64_t packet_holding(const audio_source &a, int64_t frame) {
    auto after = std::upper_bound(
        a.index->packets.begin(), a.index->packets.end(), frame,
        [](int64_t f, const audio_packet &p) { return p.placing && f < p.expected; });
    return static_cast<int64_t>(after - a.index->packets.begin()) - 1;
}

bool same_packet(const audio_packet &p, const AVPacket *packet) {
    return p.pts == packet->pts && p.size == packet->size;
}

// Puts the demuxer at packet `number` or a little before it, with a fresh
// decoder; false when it lands after `latest`.
bool restart_at(audio_source &a, int64_t number, int64_t latest) {
    restart(a);
    const audio_packet &wanted = a.index->packets[number];
    int64_t landed = -1;
    if (wanted.pts != no_time && a.input->seek(wanted.pts) == 0 && a.input->read_packet() == 0) {
        int64_t lowest = std::max<int64_t>(0, number - max_landing_search);
        for (int64_t n = number; n >= lowest && landed < 0; n--)
            if (same_packet(a.index->packets[n], a.input->pkt()))
                landed = n;
        for (int64_t n = number + 1; n <= latest && landed < 0; n++)
            if (same_packet(a.index->packets[n], a.input->pkt()))
                landed = n;
    }
    if (landed < 0) {
        // Nowhere known: from the first packet.
        a.input->rewind();
        if (a.input->read_packet() != 0)
            return false;
        landed = 0;
    }
    if (landed > latest)
        return false;
    a.packet_waiting = true;
    a.fed = landed - 1;
    return true;
}

// The packets before `holding` whose decoding a restart must match.
int64_t packets_to_check(const audio_source &a, int64_t holding) {
    int64_t span = std::llround(check_seconds * a.rate);
    int64_t count = 2;
    while (count < max_checked_packets && holding - count - 1 >= 0 &&
           a.index->packets[holding].expected - a.index->packets[holding - count - 1].expected <
               span)
        count++;
    return count;
}

// Makes the decoder ready to decode packet `holding` as the sequential
// decode does: a fresh decoder from some packets before it, kept when the
// packets just before it decode exactly as the index says.
void seek(audio_source &a, int64_t frame) {
    int64_t holding = packet_holding(a, frame);
    int64_t checked = holding > 0 ? packets_to_check(a, holding) : 0;
    int64_t nearest = holding - checked - restarts[0];
    if (holding <= 0 || nearest < 0 || !a.index->packets[nearest].placing) {
        start_over(a);
        return;
    }
    bool settled = false;
    for (int64_t back : restarts) {
        if (holding - checked - back < 0)
            break;
        settled = false;
        if (!restart_at(a, holding - checked - back, holding - checked))
            continue;
        a.stop_before = holding;
        while (receive(a)) {
        }
        a.stop_before = -1;
        settled = !a.ended && a.fed == holding - 1;
        if (settled && a.matching >= checked - 1 &&
            a.hash == a.index->packets[holding - 1].output_hash)
            return;
    }
    // A decoder that does not catch up: from the first packet when that is
    // not far, else from where the last restart left it (every place still
    // from the index, the sound differing as its noise does).
    if (!settled || holding <= max_packets_from_start)
        start_over(a);
}

} // namespace

bool open_audio_source(audio_source &a, const std::string &path, int index, int64_t origin) {
    close_audio_source(a);
    if (demuxer::open(path, index, a.input) < 0)
        return false;
    AVStream *stream = a.input->stream();
    const AVCodecParameters *parameters = stream->codecpar;
    bool usable = parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->sample_rate > 0 &&
                  parameters->sample_rate <= max_rate && stream->time_base.num > 0 &&
                  stream->time_base.den > 0;
    if (usable)
        a.dec_ctx = open_decoder(stream);
    a.frame = av_frame_alloc();
    if (!usable || !a.dec_ctx || !a.frame || a.dec_ctx->ch_layout.nb_channels <= 0) {
        close_audio_source(a);
        return false;
    }
    a.rate = a.dec_ctx->sample_rate > 0 ? a.dec_ctx->sample_rate : parameters->sample_rate;
    a.channels = a.dec_ctx->ch_layout.nb_channels == 1 ? 1 : 2;
    a.block_align = a.channels * 2;
    a.time_base = stream->time_base;
    a.origin = origin;
    if (std::shared_ptr<audio_index> made = kept_index_of(*a.input, origin)) {
        a.index = std::move(made);
        a.origin = a.index->origin;
        a.first_pts = a.index->first_pts;
        a.first_frame = a.index->first_frame;
        a.started = true;
    } else if (index_stream(a)) {
        keep_index(*a.input, origin, a.index);
    } else {
        close_audio_source(a);
        return false;
    }
    start_over(a);
    a.next = 0;
    return true;
}

void close_audio_source(audio_source &a) {
    av_frame_free(&a.frame);
    avcodec_free_context(&a.dec_ctx);
    swr_free(&a.converter);
    a.input.reset();
    a = audio_source{};
}

bool next_audio_buffer(audio_source &a, int16_t *out, int64_t *frames, int64_t *first) {
    for (;;) {
        if (a.staged_frames > 0 && a.staged_at + a.staged_frames <= a.next)
            a.staged_frames = 0; // all of it lies before the position
        if (a.staged_frames > 0) {
            int64_t count;
            if (a.staged_at > a.next) {
                // Silence up to the decoded audio.
                count = std::min<int64_t>(audio_buffer_frames, a.staged_at - a.next);
                std::memset(out, 0, static_cast<size_t>(count * a.channels) * sizeof(int16_t));
            } else {
                int64_t offset = a.next - a.staged_at;
                count = std::min<int64_t>(audio_buffer_frames, a.staged_frames - offset);
                std::memcpy(out, a.staged.data() + offset * a.channels,
                            static_cast<size_t>(count * a.channels) * sizeof(int16_t));
            }
            *frames = count;
            *first = a.next;
            a.next += count;
            return true;
        }
        if (a.ended || !decode_next(a))
            return false;
    }
}

void move_audio_source(audio_source &a, int64_t frame) {
    // A short way ahead: decode forward.
    bool ahead = frame >= a.next && frame - a.next <= 2 * static_cast<int64_t>(a.rate);
    if (!ahead)
        seek(a, frame);
    a.next = frame;
}

int64_t audio_end_from(audio_source &a, int64_t frame) {
    return a.index && a.index->end > frame ? a.index->end : -1;
}

} // namespace ffrt

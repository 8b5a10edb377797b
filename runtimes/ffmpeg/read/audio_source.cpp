#include "read/audio_source.h"

#include "av_owned.h"
#include "clock.h"
#include "read/decoder.h"
#include "read/demuxer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace ffrt {

// The state of one stream's decode, behind audio_source.
struct audio_decode {
    std::unique_ptr<demuxer> input;
    codec_context_ptr dec_ctx;
    resampler_ptr converter;
    frame_ptr frame;

    audio_clock clock;
    int channels = 0; // delivered: 1 or 2
    int block_align = 0;

    int64_t origin = 0;   // the clock's origin, 100 ns units of stream time
    bool started = false; // the clock's first_pts and first_frame are known

    std::vector<int16_t> staged; // one decoded frame, converted
    int64_t staged_at = 0;       // sample frame of staged[0]
    int64_t staged_frames = 0;

    // Placing: where the next decoded frame goes when it follows on, and
    // how far the last timestamp was from there.
    int64_t expected = 0;
    int64_t deviation = 0;
    bool placing = false;
    int64_t next = 0; // sample frame the next buffer starts at

    std::shared_ptr<audio_index> index; // shared, read only, once made
    bool indexing = false;              // the index is being made
    int64_t fed = -1;                   // packet last given to the decoder
    int64_t stop_before = -1;           // a packet not to give it yet
    uint64_t hash = 0;                  // of the frames of packet `fed` so far
    int matching = 0;                   // packets in a row whose frames matched the index
    bool packet_waiting = false;        // the demuxer's packet is the next to feed

    int64_t last_packet_pts = no_time; // of the last packet given to the decoder
    bool input_ended = false;
    bool flushed = false;
    bool ended = false;
};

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

int64_t stream_time(const audio_clock &c, int64_t pts) {
    return av_rescale_q(pts, c.time_base, AVRational{1, clock_rate});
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
void hash_frame(audio_decode &a) {
    const AVFrame *frame = a.frame.get();
    AVSampleFormat format = static_cast<AVSampleFormat>(frame->format);
    int channels = frame->ch_layout.nb_channels;
    int bytes = av_get_bytes_per_sample(format);
    bool planar = av_sample_fmt_is_planar(format);
    int planes = planar ? channels : 1;
    size_t plane = static_cast<size_t>(frame->nb_samples) * bytes * (planar ? 1 : channels);
    // A planar frame has a plane per channel, each of `plane` bytes at least.
    if (frame->extended_data)
        for (int p = 0; p < planes; p++)
            if (frame->extended_data[p])
                a.hash = hash_bytes(a.hash, frame->extended_data[p], plane);
    a.hash = hash_bytes(a.hash, reinterpret_cast<const uint8_t *>(&frame->nb_samples),
                        sizeof frame->nb_samples);
}

} // namespace

int64_t audio_place_of(const audio_clock &c, int64_t pts) {
    double since_first =
        static_cast<double>(stream_time(c, pts)) - static_cast<double>(stream_time(c, c.first_pts));
    double estimate = since_first * c.rate / clock_rate;
    estimate = std::max(-max_place, std::min(max_place, estimate));
    return c.first_frame + static_cast<int64_t>(std::llround(estimate));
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

bool make_converter(audio_decode &a, const AVFrame *frame) {
    AVChannelLayout in = {};
    if (frame->ch_layout.nb_channels > 0 && frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy(&in, &frame->ch_layout);
    else
        av_channel_layout_default(&in, frame->ch_layout.nb_channels > 0
                                           ? frame->ch_layout.nb_channels
                                           : a.dec_ctx->ch_layout.nb_channels);
    AVChannelLayout out = {};
    av_channel_layout_default(&out, a.channels);
    a.converter.reset();
    SwrContext *swr_ctx = nullptr;
    int result =
        swr_alloc_set_opts2(&swr_ctx, &out, AV_SAMPLE_FMT_S16, a.clock.rate, &in,
                            static_cast<AVSampleFormat>(frame->format), a.clock.rate, 0, nullptr);
    resampler_ptr made(swr_ctx);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (result < 0 || swr_init(made.get()) < 0)
        return false;
    a.converter = std::move(made);
    return true;
}

// Converts the decoded frame into the staging buffer, at the place it was
// given; false (staging nothing) when it cannot be converted.
bool stage(audio_decode &a) {
    const AVFrame *frame = a.frame.get();
    if (frame->nb_samples <= 0 || frame->sample_rate != a.clock.rate)
        return false;
    if (!a.converter && !make_converter(a, frame))
        return false;
    size_t needed = static_cast<size_t>(frame->nb_samples) * a.channels;
    if (a.staged.size() < needed)
        a.staged.resize(needed);
    uint8_t *out = reinterpret_cast<uint8_t *>(a.staged.data());
    int converted =
        swr_convert(a.converter.get(), &out, frame->nb_samples,
                    const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    if (converted < 0) {
        // A frame whose format changed: a new converter, once.
        if (!make_converter(a, frame))
            return false;
        converted =
            swr_convert(a.converter.get(), &out, frame->nb_samples,
                        const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
        if (converted < 0)
            return false;
    }
    a.staged_frames = converted;
    return true;
}

// Decoded frames are hashed only while the index is made or a seek checks
// a fresh decoder against it, not in every sequential read.
bool hashing(const audio_decode &a) {
    return a.indexing || a.stop_before >= 0;
}

// The frames of the packet last fed are all decoded: its hash is kept
// (indexing) or compared with the index (a seek's check).
void finish_packet(audio_decode &a) {
    if (a.fed < 0 || a.fed >= static_cast<int64_t>(a.index->packets.size()))
        return;
    if (a.indexing)
        a.index->packets[a.fed].output_hash = a.hash;
    else if (a.stop_before >= 0)
        a.matching = a.index->packets[a.fed].output_hash == a.hash ? a.matching + 1 : 0;
}

// Packet `number` (pts, size; size -1 for the flush) is about to be fed:
// indexing records the placing state before it, a replay takes it from
// the index.
void start_packet(audio_decode &a, int64_t number, int64_t pts, int size) {
    finish_packet(a);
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

bool feed(audio_decode &a) {
    if (a.input_ended)
        return false;
    if (!a.packet_waiting && a.input->read_packet() < 0) {
        a.input_ended = true;
        return false;
    }
    a.packet_waiting = false;
    AVPacket *pkt = a.input->pkt();
    start_packet(a, a.fed + 1, pkt->pts, pkt->size);
    // An undecodable packet is dropped; the next frame's timestamp tells
    // whether audio is missing.
    if (pkt->pts != no_time)
        a.last_packet_pts = pkt->pts;
    avcodec_send_packet(a.dec_ctx.get(), pkt);
    av_packet_unref(pkt);
    return true;
}

// The stream's start on the clock, from its first decoded frame.
void start_clock(audio_decode &a, int64_t pts) {
    a.clock.first_pts = pts != no_time ? pts : 0;
    if (a.origin < 0)
        a.origin = stream_time(a.clock, a.clock.first_pts);
    // Saturated: a damaged timestamp puts the start far away, within range.
    double start =
        static_cast<double>(av_sat_sub64(stream_time(a.clock, a.clock.first_pts), a.origin)) *
        a.clock.rate / clock_rate;
    start = std::max(-max_place, std::min(max_place, start));
    a.clock.first_frame = std::llround(start);
    a.started = true;
}

// Places the decoded frame: where the frames before it end, unless its
// timestamp runs ahead of them by a hole.
void place(audio_decode &a) {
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
        at = pts != no_time ? audio_place_of(a.clock, pts) : a.clock.first_frame;
        a.deviation = 0;
    } else if (pts != no_time) {
        at = audio_follow_on(a.expected, audio_place_of(a.clock, pts), a.clock.rate, &a.deviation);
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
bool receive(audio_decode &a) {
    for (;;) {
        int result = avcodec_receive_frame(a.dec_ctx.get(), a.frame.get());
        if (result == 0) {
            if (a.frame->nb_samples <= 0)
                continue;
            if (hashing(a))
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
                start_packet(a, a.fed + 1, no_time, -1);
                avcodec_send_packet(a.dec_ctx.get(), nullptr);
                a.flushed = true;
                continue;
            }
        }
        finish_packet(a);
        a.fed = -1;
        a.ended = true;
        return false;
    }
}

// Decodes the next frame at or after the position into the staging
// buffer. False when the stream has ended.
bool decode_next(audio_decode &a) {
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
void restart(audio_decode &a) {
    if (open_decoder(a.input->stream(), a.dec_ctx) < 0)
        avcodec_flush_buffers(a.dec_ctx.get());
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

void start_over(audio_decode &a) {
    a.input->rewind();
    restart(a);
}

// Decodes the whole stream once, recording every packet.
bool index_stream(audio_decode &a) {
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
    a.index->first_pts = a.clock.first_pts;
    a.index->first_frame = a.clock.first_frame;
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
int64_t packet_holding(const audio_decode &a, int64_t frame) {
    auto after = std::upper_bound(
        a.index->packets.begin(), a.index->packets.end(), frame,
        [](int64_t f, const audio_packet &p) { return p.placing && f < p.expected; });
    return static_cast<int64_t>(after - a.index->packets.begin()) - 1;
}

bool same_packet(const audio_packet &p, const AVPacket *pkt) {
    return p.pts == pkt->pts && p.size == pkt->size;
}

// Puts the demuxer at packet `number` or a little before it, with a fresh
// decoder; false when it lands after `latest`.
bool restart_at(audio_decode &a, int64_t number, int64_t latest) {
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
int64_t packets_to_check(const audio_decode &a, int64_t holding) {
    int64_t span = std::llround(check_seconds * a.clock.rate);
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
void seek(audio_decode &a, int64_t frame) {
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

int audio_source::open(const std::string &path, int index, int64_t origin,
                       std::unique_ptr<audio_source> &out) {
    auto state = std::make_unique<audio_decode>();
    audio_decode &a = *state;
    int result = demuxer::open(path, index, a.input);
    if (result < 0)
        return result;
    AVStream *stream = a.input->stream();
    const AVCodecParameters *parameters = stream->codecpar;
    bool usable = parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->sample_rate > 0 &&
                  parameters->sample_rate <= max_rate && stream->time_base.num > 0 &&
                  stream->time_base.den > 0;
    if (!usable)
        return AVERROR_INVALIDDATA;
    result = open_decoder(stream, a.dec_ctx);
    if (result < 0)
        return result;
    a.frame.reset(av_frame_alloc());
    if (!a.frame)
        return AVERROR(ENOMEM);
    if (a.dec_ctx->ch_layout.nb_channels <= 0)
        return AVERROR_INVALIDDATA;
    a.clock.rate = a.dec_ctx->sample_rate > 0 ? a.dec_ctx->sample_rate : parameters->sample_rate;
    a.channels = a.dec_ctx->ch_layout.nb_channels == 1 ? 1 : 2;
    a.block_align = a.channels * 2;
    a.clock.time_base = stream->time_base;
    a.origin = origin;
    if (std::shared_ptr<audio_index> made = kept_index_of(*a.input, origin)) {
        // libavformat's timestamp wrap correction takes its reference from
        // the first packet a demuxer reads and counts a time more than a
        // minute before it as wrapped (2^32 ms on). The index was made
        // reading from the first packet; this demuxer reads it first too,
        // or a first read past the first minute (the end, measured at
        // opening) would put everything from the start 49 days late.
        if (a.input->read_packet() == 0)
            a.input->rewind();
        a.index = std::move(made);
        a.origin = a.index->origin;
        a.clock.first_pts = a.index->first_pts;
        a.clock.first_frame = a.index->first_frame;
        a.started = true;
    } else if (index_stream(a)) {
        keep_index(*a.input, origin, a.index);
    } else {
        return AVERROR_INVALIDDATA;
    }
    start_over(a);
    a.next = 0;
    out.reset(new audio_source(std::move(state)));
    return 0;
}

audio_source::audio_source(std::unique_ptr<audio_decode> state) : state_(std::move(state)) {}

audio_source::~audio_source() = default;

int audio_source::rate() const {
    return state_->clock.rate;
}

int audio_source::block_align() const {
    return state_->block_align;
}

int audio_source::next_buffer(int16_t *out, int64_t *frames, int64_t *first) {
    audio_decode &a = *state_;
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
            return 0;
        }
        if (a.ended || !decode_next(a))
            return AVERROR_EOF;
    }
}

void audio_source::move(int64_t frame) {
    audio_decode &a = *state_;
    // A short way ahead: decode forward.
    bool ahead = frame >= a.next && frame - a.next <= 2 * static_cast<int64_t>(a.clock.rate);
    if (!ahead)
        seek(a, frame);
    a.next = frame;
}

int64_t audio_source::end_from(int64_t frame) const {
    const audio_decode &a = *state_;
    return a.index && a.index->end > frame ? a.index->end : -1;
}

} // namespace ffrt

#include "read/audio_source.h"

#include "av_owned.h"
#include "clock.h"
#include "read/audio_payload_walk.h"
#include "read/decoder.h"
#include "read/demuxer.h"
#include "read/thread_budget.h"
#include "read/wma_superframes.h"
#include "read/wmapro_frames.h"

#include <algorithm>
#include <atomic>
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

    int64_t origin = 0;       // the clock's origin, 100 ns units of stream time
    int64_t origin_asked = 0; // as open was given it
    bool started = false;     // the clock's first_pts and first_frame are known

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
    bool packet_waiting = false;        // the demuxer's packet is the next to feed
    // A seek's trial: the hashes of the packets from trial_from on, as a
    // fresh decoder gives them.
    int64_t trial_from = 0;
    std::vector<uint64_t> trial;
    // The decode ended a packet elsewhere than the index from the packets
    // says: its own places hold until the stream is decoded into an index.
    bool own_places = false;
    bool mispredicted = false;
    // The demuxer gave packets other than the index's (a walk's index of a
    // file the demuxer reads otherwise): the index is no use.
    bool disagreed = false;
    // The first packet whose place the decode is held against: a fresh
    // decoder's first packets give fewer frames than the sequential one's.
    int64_t checked_from = 0;

    // A decoder with a noise generator, whose state a fresh one never
    // shares: past the first restart point the read makes its decoder anew
    // every `restart_every` packets, each fed the `preroll` packets before
    // its restart point first, so that a seek can start one the same way.
    bool noisy = false;
    int64_t restart_every = 0, preroll = 0;
    int64_t decoder_from = 0;       // the packet the decoder was made at
    std::vector<packet_ptr> recent; // the last `preroll` packets fed
    int64_t recent_count = 0;       // packets fed since the decoder was made
    bool seeking = false;           // a seek's first buffer is not made yet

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
// For decoders with a noise generator: the read makes its decoder anew
// about every restart_seconds from packet max_packets_from_start on, each
// fed preroll_seconds of packets before its restart point first (state
// that the noise leaves alone, the overlap of frames and the bit
// reservoir, catches up within it).
constexpr double restart_seconds = 2.0;
constexpr double preroll_seconds = 0.5;
// How far before the packet asked for a demuxer's landing is looked up.
constexpr int64_t max_landing_search = 4096;

constexpr uint64_t hash_start = 14695981039346656037ull;

std::atomic<uint64_t> seek_packets{0};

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
    if (a.indexing) {
        if (!a.index->from_packets)
            a.index->packets.set_hash(a.fed, a.hash);
    } else if (a.stop_before >= 0 && a.fed >= a.trial_from &&
               a.fed - a.trial_from < static_cast<int64_t>(a.trial.size())) {
        a.trial[a.fed - a.trial_from] = a.hash;
    }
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
    const bool known = number < static_cast<int64_t>(a.index->packets.size());
    if (known && a.own_places)
        return;
    const audio_packet p = known ? a.index->packets.at(number) : audio_packet{};
    if (!known || p.pts != pts || p.size != size) {
        // Not the packet indexed: frames follow on as they come. An index
        // from the packets is then not this file's reading: every place
        // from here is the decode's own, and the clock too when nothing is
        // placed yet from the first packet, so that no place of the index
        // (its clock's start above all) puts the sound anywhere else; the
        // stream is indexed anew at the next move.
        if (a.index->from_packets && !a.own_places) {
            a.own_places = true;
            a.mispredicted = true;
            a.disagreed = true;
            if (number == 0 && !a.placing) {
                a.started = false;
                a.origin = a.origin_asked;
            }
        }
        return;
    }
    if (a.index->from_packets && a.stop_before < 0 && number >= a.checked_from && a.placing &&
        a.expected != p.expected) {
        // The sequential decode ends the packets before this one elsewhere
        // than predicted: its own places are the right ones.
        a.own_places = true;
        a.mispredicted = true;
        return;
    }
    a.expected = p.expected;
    a.deviation = p.deviation;
    a.placing = p.placing;
}

// Whether the read makes its decoder anew at restart points: a decoder
// with a noise generator, once the points are spaced.
bool restarting(const audio_decode &a) {
    return a.noisy && a.restart_every > 0 && !a.indexing;
}

// Whether the read makes its decoder anew at packet `number`.
bool restart_point(const audio_decode &a, int64_t number) {
    return restarting(a) && number >= max_packets_from_start &&
           (number - max_packets_from_start) % a.restart_every == 0;
}

// The restart point at or before packet `number`; -1 when none is.
int64_t restart_point_before(const audio_decode &a, int64_t number) {
    if (!restarting(a) || number < max_packets_from_start)
        return -1;
    return number - (number - max_packets_from_start) % a.restart_every;
}

// Makes the decoder anew before packet `number`, fed the packets before
// it as a seek to it feeds them. The old decoder has given all its frames:
// each packet's are taken before the next is fed.
void renew_decoder(audio_decode &a, int64_t number) {
    codec_context_ptr fresh;
    if (open_decoder(a.input->stream(), fresh) < 0)
        return;
    for (int64_t n = number - a.preroll; n < number; n++) {
        if (a.seeking)
            seek_packets.fetch_add(1, std::memory_order_relaxed);
        avcodec_send_packet(fresh.get(), a.recent[static_cast<size_t>(n % a.preroll)].get());
        while (avcodec_receive_frame(fresh.get(), a.frame.get()) == 0) {
        }
    }
    a.dec_ctx = std::move(fresh);
    a.decoder_from = number - a.preroll;
}

bool feed(audio_decode &a) {
    if (a.input_ended)
        return false;
    if (!a.packet_waiting && a.input->read_packet() < 0) {
        a.input_ended = true;
        return false;
    }
    a.packet_waiting = false;
    if (a.seeking)
        seek_packets.fetch_add(1, std::memory_order_relaxed);
    AVPacket *pkt = a.input->pkt();
    int64_t number = a.fed + 1;
    if (restart_point(a, number) && a.decoder_from != number - a.preroll &&
        a.recent_count >= a.preroll)
        renew_decoder(a, number);
    start_packet(a, number, pkt->pts, pkt->size);
    // An undecodable packet is dropped; the next frame's timestamp tells
    // whether audio is missing.
    if (pkt->pts != no_time)
        a.last_packet_pts = pkt->pts;
    avcodec_send_packet(a.dec_ctx.get(), pkt);
    if (restarting(a)) {
        AVPacket *kept = a.recent[static_cast<size_t>(number % a.preroll)].get();
        av_packet_unref(kept);
        av_packet_move_ref(kept, pkt);
        a.recent_count++;
    }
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

// Places a decoded frame of `samples` stamped `pts`: where the frames
// before it end, unless its timestamp runs ahead of them by a hole.
void place_at(audio_decode &a, int64_t samples, int64_t pts) {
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

void place(audio_decode &a) {
    int64_t pts =
        a.frame->best_effort_timestamp != no_time ? a.frame->best_effort_timestamp : a.frame->pts;
    place_at(a, a.frame->nb_samples, pts);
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
        if (stage(a)) {
            a.seeking = false;
            return true;
        }
    }
    a.seeking = false;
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
    a.packet_waiting = false;
    a.own_places = false;
    a.decoder_from = 0;
    a.recent_count = 0;
    a.checked_from = INT64_MAX;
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
    a.checked_from = 0;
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

// A WMA v1/v2 stream's coding as its decoder was given it.
wma_stream wma_stream_of(const AVCodecContext *d) {
    wma_stream stream;
    stream.version = d->codec_id == AV_CODEC_ID_WMAV1 ? 1 : 2;
    stream.sample_rate = d->sample_rate;
    stream.channels = d->ch_layout.nb_channels;
    stream.bit_rate = d->bit_rate;
    stream.block_align = d->block_align;
    if (d->extradata && d->extradata_size > 0)
        stream.extradata.assign(d->extradata, d->extradata + d->extradata_size);
    return stream;
}

// The frame the superframes give, placed as a decoded one would be: with
// its packet's time (moved on by what the decoder skipped), or none.
void place_predicted(audio_decode &a, const wma_frame &f, int64_t pts) {
    if (f.timed && pts != no_time)
        pts += av_rescale_q(f.skipped, AVRational{1, a.dec_ctx->sample_rate}, a.clock.time_base);
    else
        pts = no_time;
    place_at(a, f.samples, pts);
}

// What a WMA decoder gives each packet, told from the packets: v1 and v2
// from their superframe headers, Pro from its frame headers.
struct frame_predictor {
    std::unique_ptr<wma_superframes> superframes;
    std::unique_ptr<wmapro_frames> pro;

    // False when the frames cannot be told.
    bool packet(const uint8_t *data, int size, std::vector<wma_frame> &out) {
        if (pro)
            return pro->packet(data, static_cast<size_t>(size), out);
        // A packet the decoder drops the rest of gives the frames before.
        superframes->packet(data, static_cast<size_t>(size), out);
        return true;
    }
    void flush(std::vector<wma_frame> &out) {
        out.clear();
        if (superframes)
            superframes->flush(out); // WMA Pro keeps nothing back
    }
};

// The predictor for the stream's codec; false for codecs whose frames the
// packets do not tell.
bool make_predictor(const AVCodecContext *d, frame_predictor &out) {
    if (d->codec_id == AV_CODEC_ID_WMAV1 || d->codec_id == AV_CODEC_ID_WMAV2) {
        wma_coding coding = wma_coding_of(wma_stream_of(d));
        if (!coding.valid)
            return false;
        out.superframes = std::make_unique<wma_superframes>(coding);
        return true;
    }
    if (d->codec_id == AV_CODEC_ID_WMAPRO) {
        wmapro_stream stream;
        stream.sample_rate = d->sample_rate;
        stream.channels = d->ch_layout.nb_channels;
        stream.block_align = d->block_align;
        if (d->extradata && d->extradata_size > 0)
            stream.extradata.assign(d->extradata, d->extradata + d->extradata_size);
        wmapro_coding coding = wmapro_coding_of(stream);
        if (!coding.valid)
            return false;
        out.pro = std::make_unique<wmapro_frames>(coding);
        return true;
    }
    return false;
}

// Where an index from the packets takes them: the file's own packet walk
// (audio_payload_walk.h), or libavformat's demuxer.
enum class packet_feed { walk, demuxer };

// Back to the state before indexing began.
void forget_index(audio_decode &a) {
    a.index.reset();
    a.indexing = false;
    a.fed = -1;
    a.started = false;
    a.origin = a.origin_asked;
    a.last_packet_pts = no_time;
    start_over(a);
}

// Indexes a WMA v1, v2 or Pro stream from its packets alone: the frames
// FFmpeg's decoder gives each one, told by its superframe or frame headers.
// The walk gives way to the demuxer on a file it cannot read as the demuxer
// does. False for other codecs, when the packets do not tell, or when no
// frame would be decoded.
bool index_from_packets(audio_decode &a, packet_feed feed) {
    frame_predictor predictor;
    if (!make_predictor(a.dec_ctx.get(), predictor))
        return false;
    a.index = std::make_shared<audio_index>();
    a.index->end = no_time;
    a.index->from_packets = true;
    a.index->walked = feed == packet_feed::walk;
    a.indexing = true;
    std::vector<wma_frame> frames;
    int64_t number = 0, last_pts = no_time;
    bool any = false, told = true;
    auto take = [&](int64_t pts, const uint8_t *data, int size) {
        start_packet(a, number++, pts, size);
        if (pts != no_time)
            a.last_packet_pts = pts;
        last_pts = pts;
        told = predictor.packet(data, size, frames);
        for (const wma_frame &f : frames)
            place_predicted(a, f, pts);
        any = any || !frames.empty();
        return told;
    };
    if (feed == packet_feed::walk) {
        audio_walk walked =
            walk_audio_objects(*a.input->file(), a.input->stream()->id, video_thread_budget(),
                               [&](int64_t pts, const uint8_t *data, size_t size) {
                                   return take(pts, data, static_cast<int>(size)); // below 16 MiB
                               });
        if (walked == audio_walk::unusual) {
            forget_index(a);
            return index_from_packets(a, packet_feed::demuxer);
        }
    } else {
        while (told && a.input->read_packet() == 0)
            take(a.input->pkt()->pts, a.input->pkt()->data, a.input->pkt()->size);
    }
    start_packet(a, number, no_time, -1);
    predictor.flush(frames);
    for (const wma_frame &f : frames)
        place_predicted(a, f, last_pts); // the flush has the last packet's time
    a.indexing = false;
    a.fed = -1;
    a.index->origin = a.origin;
    a.index->first_pts = a.clock.first_pts;
    a.index->first_frame = a.clock.first_frame;
    if (!told) {
        // Decoded instead, from the first packet.
        forget_index(a);
        return false;
    }
    return any || !frames.empty();
}

// The indexes of a file's streams are kept with the open file
// (input_file.h): the detector's of a stream, then the reader's, come from
// one indexing, and none outlives the file's last user.
std::string index_key(int stream_index, int64_t origin) {
    return "audio index " + std::to_string(stream_index) + " " + std::to_string(origin);
}

std::shared_ptr<audio_index> kept_index_of(const demuxer &d, int64_t origin) {
    return std::static_pointer_cast<audio_index>(
        d.file()->record(index_key(d.stream_index(), origin)));
}

void keep_index(const demuxer &d, int64_t origin, std::shared_ptr<audio_index> index) {
    d.file()->keep_record(index_key(d.stream_index(), origin), std::move(index));
}

// The packet whose decoded audio holds sample frame `frame`: the last one
// decoded when the audio before it ends at or before it; -1 when that is
// the first.
int64_t packet_holding(const audio_decode &a, int64_t frame) {
    const audio_packets &packets = a.index->packets;
    return packets.partition_point(
               0, static_cast<int64_t>(packets.size()),
               [frame](const audio_packet &p) { return p.placing && frame < p.expected; }) -
           1;
}

bool same_packet(const audio_packet &p, const AVPacket *pkt) {
    return p.pts == pkt->pts && p.size == pkt->size;
}

// Puts the demuxer at packet `number` or a little before it, with a fresh
// decoder; false when it lands after `latest`.
bool restart_at(audio_decode &a, int64_t number, int64_t latest) {
    restart(a);
    const audio_packet wanted = a.index->packets.at(number);
    int64_t landed = -1;
    if (wanted.pts != no_time && a.input->seek(wanted.pts) == 0 && a.input->read_packet() == 0) {
        int64_t lowest = std::max<int64_t>(0, number - max_landing_search);
        for (int64_t n = number; n >= lowest && landed < 0; n--)
            if (same_packet(a.index->packets.at(n), a.input->pkt()))
                landed = n;
        for (int64_t n = number + 1; n <= latest && landed < 0; n++)
            if (same_packet(a.index->packets.at(n), a.input->pkt()))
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
    const int64_t place = a.index->packets.at(holding).expected;
    while (count < max_checked_packets && holding - count - 1 >= 0 &&
           place - a.index->packets.at(holding - count - 1).expected < span)
        count++;
    return count;
}

// The sequential decode's hashes of the trial's packets when the index
// knows them all; false when it does not.
bool known_hashes(audio_decode &a, std::vector<uint64_t> &out) {
    std::lock_guard<std::mutex> lock(a.index->hashes);
    out.resize(a.trial.size());
    for (size_t i = 0; i < a.trial.size(); i++)
        if (!a.index->packets.hash_of(a.trial_from + static_cast<int64_t>(i), &out[i]))
            return false;
    return true;
}

void keep_hashes(audio_decode &a) {
    std::lock_guard<std::mutex> lock(a.index->hashes);
    for (size_t i = 0; i < a.trial.size(); i++)
        a.index->packets.set_hash(a.trial_from + static_cast<int64_t>(i), a.trial[i]);
}

bool check_index(audio_decode &a);

// Decodes the stream into an index in place of one from the packets that
// proved wrong (or, for a walk's index whose packets the demuxer does not
// give, indexes it from the demuxer's packets); false (the old index kept)
// when it cannot.
bool index_anew(audio_decode &a) {
    a.mispredicted = false;
    const bool demuxed_instead = a.index->walked && a.disagreed;
    a.disagreed = false;
    std::shared_ptr<audio_index> predicted = a.index;
    a.started = false;
    a.origin = a.origin_asked;
    start_over(a);
    if (demuxed_instead && index_from_packets(a, packet_feed::demuxer) && check_index(a)) {
        keep_index(*a.input, a.origin_asked, a.index);
        start_over(a);
        return true;
    }
    a.started = false;
    a.origin = a.origin_asked;
    start_over(a);
    if (!index_stream(a)) {
        a.index = std::move(predicted);
        a.origin = a.index->origin;
        a.clock.first_pts = a.index->first_pts;
        a.clock.first_frame = a.index->first_frame;
        a.started = true;
        return false;
    }
    keep_index(*a.input, a.origin_asked, a.index);
    return true;
}

// Makes the decoder ready to decode packet `holding` as the sequential
// decode does: a fresh decoder from some packets before it, kept when the
// packets just before it decode exactly as the sequential decode does. Its
// hashes of them are the index's when known; else two fresh decoders
// started at different packets must agree on them.
// A decoder with a noise generator made anew, as the read makes it, at
// the restart point before packet `holding` (fed the packets before that
// point first); false when the demuxer cannot be put there.
bool seek_to_restart_point(audio_decode &a, int64_t holding) {
    int64_t from = restart_point_before(a, holding) - a.preroll;
    if (from < 0 || !restart_at(a, from, from))
        return false;
    // The demuxer landed at or before it: the packets up to it are passed.
    while (a.fed + 1 < from) {
        if (a.input->read_packet() < 0)
            return false;
        a.fed++;
    }
    a.decoder_from = from;
    a.checked_from = from + a.preroll;
    return true;
}

void seek(audio_decode &a, int64_t frame) {
    if (a.mispredicted)
        index_anew(a);
    int64_t holding = packet_holding(a, frame);
    if (restarting(a)) {
        // Before the first restart point the read is one decode from the
        // first packet.
        if (restart_point_before(a, holding) < 0 || !seek_to_restart_point(a, holding))
            start_over(a);
        return;
    }
    int64_t checked = holding > 0 ? packets_to_check(a, holding) : 0;
    int64_t nearest = holding - checked - restarts[0];
    if (holding <= 0 || nearest < 0 || !a.index->packets.at(nearest).placing) {
        start_over(a);
        return;
    }
    std::vector<uint64_t> reference, previous;
    bool settled = false;
    for (int64_t back : restarts) {
        if (holding - checked - back < 0)
            break;
        settled = false;
        if (!restart_at(a, holding - checked - back, holding - checked))
            continue;
        a.trial_from = holding - checked;
        a.trial.assign(static_cast<size_t>(checked), 0);
        a.stop_before = holding;
        while (receive(a)) {
        }
        a.stop_before = -1;
        settled = !a.ended && a.fed == holding - 1;
        if (!settled)
            continue;
        a.trial.back() = a.hash; // the last packet's frames are all decoded
        a.checked_from = holding;
        if (known_hashes(a, reference)) {
            if (a.trial == reference)
                return;
        } else if (a.trial == previous) {
            keep_hashes(a);
            return;
        }
        previous = a.trial;
    }
    // A decoder that does not catch up: from the first packet when that is
    // not far, else from where the last restart left it (every place still
    // from the index, the sound differing as its noise does).
    if (!settled || holding <= max_packets_from_start)
        start_over(a);
}

// Opens the stream's demuxer and decoder into `a`, not indexed yet; 0 or
// the AVERROR.
int open_stream(const std::string &path, int index, int64_t origin, audio_decode &a) {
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
    a.origin_asked = origin;
    AVCodecID id = a.dec_ctx->codec_id;
    if (id == AV_CODEC_ID_WMAV1 || id == AV_CODEC_ID_WMAV2)
        a.noisy = wma_coding_of(wma_stream_of(a.dec_ctx.get())).noise;
    else
        a.noisy = id == AV_CODEC_ID_AC3 || id == AV_CODEC_ID_EAC3; // dither
    return 0;
}

// The restart points' spacing, in packets of the index: about
// restart_seconds apart, each decoder fed preroll_seconds before its point.
void space_restarts(audio_decode &a) {
    if (!a.noisy)
        return;
    int64_t packets = std::max<int64_t>(1, static_cast<int64_t>(a.index->packets.size()));
    double seconds = static_cast<double>(std::max<int64_t>(a.index->end, 1)) / a.clock.rate;
    double per_packet = std::max(seconds / static_cast<double>(packets), 1e-4);
    // Bounded in packets too: the ring holds the packets of the preroll.
    a.preroll =
        std::min<int64_t>(256, std::max<int64_t>(4, std::llround(preroll_seconds / per_packet)));
    a.restart_every = std::min<int64_t>(
        4096, std::max<int64_t>(a.preroll + 1, std::llround(restart_seconds / per_packet)));
    a.recent.clear();
    for (int64_t i = 0; i < a.preroll; i++)
        a.recent.emplace_back(av_packet_alloc());
    for (const packet_ptr &p : a.recent)
        if (!p)
            a.noisy = false; // no room: one decode from the first packet
}

// Whether an index from the packets holds where the decode starts: its
// first frame decodes, converts and lies where the index says, from the
// packets the index has. Else the clock is as it was before indexing, for
// an index made otherwise.
bool check_index(audio_decode &a) {
    start_over(a);
    bool convertible = receive(a) && stage(a);
    if (convertible && !a.mispredicted)
        return true;
    a.mispredicted = false;
    a.started = false;
    a.origin = a.origin_asked;
    start_over(a);
    return false;
}

// Indexes the stream: from its packets where the codec allows it and its
// first frame decodes where they say (a walk's index that the demuxer's
// packets do not match gives way to one from them), else by decoding it
// all.
bool make_index(audio_decode &a, audio_indexing how) {
    if (how != audio_indexing::by_decoding) {
        packet_feed feed =
            how == audio_indexing::from_packets ? packet_feed::walk : packet_feed::demuxer;
        if (index_from_packets(a, feed) && check_index(a))
            return true;
        const bool disagreed = a.disagreed;
        a.disagreed = false;
        if (disagreed && feed == packet_feed::walk && index_from_packets(a, packet_feed::demuxer) &&
            check_index(a))
            return true;
        a.disagreed = false;
    }
    return index_stream(a);
}

} // namespace

int audio_source::open(const std::string &path, int index, int64_t origin,
                       std::unique_ptr<audio_source> &out) {
    auto state = std::make_unique<audio_decode>();
    audio_decode &a = *state;
    int result = open_stream(path, index, origin, a);
    if (result < 0)
        return result;
    if (std::shared_ptr<audio_index> made = kept_index_of(*a.input, origin)) {
        a.index = std::move(made);
        a.origin = a.index->origin;
        a.clock.first_pts = a.index->first_pts;
        a.clock.first_frame = a.index->first_frame;
        a.started = true;
    } else if (make_index(a, audio_indexing::from_packets)) {
        keep_index(*a.input, origin, a.index);
    } else {
        return AVERROR_INVALIDDATA;
    }
    space_restarts(a);
    start_over(a);
    a.next = 0;
    out.reset(new audio_source(std::move(state)));
    return 0;
}

void keep_audio_index(const input_file &file, int index, int64_t origin,
                      std::shared_ptr<audio_index> made) {
    file.keep_record(index_key(index, origin), std::move(made));
}

int index_audio_stream(const std::string &path, int index, int64_t origin, audio_indexing how,
                       std::shared_ptr<const audio_index> &out) {
    audio_decode a;
    int result = open_stream(path, index, origin, a);
    if (result < 0)
        return result;
    if (!make_index(a, how))
        return AVERROR_INVALIDDATA;
    out = a.index;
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
    if (!ahead) {
        a.seeking = true;
        seek(a, frame);
    }
    a.next = frame;
}

uint64_t audio_seek_packets() {
    return seek_packets.load(std::memory_order_relaxed);
}

int64_t audio_source::end_from(int64_t frame) const {
    const audio_decode &a = *state_;
    return a.index && a.index->end > frame ? a.index->end : -1;
}

} // namespace ffrt

#include "audio_source.h"

#include "decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ffrt {
namespace {

constexpr int64_t clock_rate = 10000000;
constexpr int max_rate = 768000;
// A timestamp further than this from where the frames before put a frame
// is taken for damage, not a gap, in seconds.
constexpr int max_gap_seconds = 10;
// Places are kept well inside 64 bits (2^50 sample frames: centuries).
constexpr double max_place = 1125899906842624.0;

int64_t stream_time(const audio_source &a, int64_t pts) {
    return av_rescale_q(pts, a.time_base, AVRational{1, clock_rate});
}

} // namespace

int64_t audio_place_of(const audio_source &a, int64_t pts) {
    double since_first =
        static_cast<double>(stream_time(a, pts)) - static_cast<double>(stream_time(a, a.first_pts));
    double estimate = since_first * a.rate / clock_rate;
    estimate = std::max(-max_place, std::min(max_place, estimate));
    // Milliseconds lose up to one; the frame grid restores the exact place.
    if (a.quantum > 0) {
        double grid = std::nearbyint(estimate / a.quantum) * a.quantum;
        if (std::fabs(grid - estimate) <= a.rate / 500.0)
            return a.first_frame + static_cast<int64_t>(grid);
    }
    return a.first_frame + static_cast<int64_t>(std::llround(estimate));
}

namespace {

int64_t frame_pts(const AVFrame *frame) {
    return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp
                                                          : frame->pts;
}

bool make_converter(audio_source &a, const AVFrame *frame) {
    AVChannelLayout in = {};
    if (frame->ch_layout.nb_channels > 0 && frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy(&in, &frame->ch_layout);
    else
        av_channel_layout_default(&in, frame->ch_layout.nb_channels > 0
                                           ? frame->ch_layout.nb_channels
                                           : a.codec->ch_layout.nb_channels);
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

// Converts the decoded frame into the staging buffer; false (staging
// nothing) when it cannot be converted.
bool stage(audio_source &a, int64_t at) {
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
    a.staged_at = at;
    a.staged_frames = converted;
    return true;
}

bool feed(audio_source &a) {
    if (a.input_ended)
        return false;
    if (read_packet(a.input) < 0) {
        a.input_ended = true;
        return false;
    }
    // An undecodable packet is dropped; the next frame's timestamp tells
    // how much is missing.
    if (a.input.packet->pts != AV_NOPTS_VALUE)
        a.last_packet_pts = a.input.packet->pts;
    avcodec_send_packet(a.codec, a.input.packet);
    av_packet_unref(a.input.packet);
    return true;
}

// Decodes the next frame into the staging buffer, placed on the clock.
// False when the stream has ended.
bool decode_next(audio_source &a) {
    for (;;) {
        int result = avcodec_receive_frame(a.codec, a.frame);
        if (result == 0) {
            int64_t samples = a.frame->nb_samples;
            int64_t pts = frame_pts(a.frame);
            int64_t at = a.expected;
            if (pts != AV_NOPTS_VALUE) {
                int64_t placed = audio_place_of(a, pts);
                int64_t slack = a.quantum > 0 ? a.quantum / 2 : a.rate / 50;
                bool damaged = std::llabs(placed - a.expected) >
                               static_cast<int64_t>(max_gap_seconds) * a.rate;
                if (!a.have_expected || (std::llabs(placed - a.expected) > slack && !damaged))
                    at = placed;
            } else if (!a.have_expected) {
                at = a.first_frame;
            }
            a.expected = at + samples;
            a.have_expected = true;
            // Nothing exists before the first sample frame of the stream.
            if (at + samples <= a.first_frame || !stage(a, at))
                continue;
            if (a.staged_at < a.first_frame) {
                int64_t cut = a.first_frame - a.staged_at;
                std::memmove(a.staged.data(), a.staged.data() + cut * a.channels,
                             static_cast<size_t>((a.staged_frames - cut) * a.channels) *
                                 sizeof(int16_t));
                a.staged_at += cut;
                a.staged_frames -= cut;
            }
            return true;
        }
        if (result != AVERROR_EOF && feed(a))
            continue;
        if (result != AVERROR_EOF && !a.flushed) {
            avcodec_send_packet(a.codec, nullptr);
            a.flushed = true;
            continue;
        }
        a.ended = true;
        return false;
    }
}

// A decoder made anew rather than flushed: a flushed WMA decoder keeps
// its noise generator's place, so that decoding from the first packet
// again would not give what a fresh decoder gives.
void restart(audio_source &a) {
    AVCodecContext *fresh = open_decoder(demuxed_stream(a.input));
    if (fresh) {
        avcodec_free_context(&a.codec);
        a.codec = fresh;
    } else {
        avcodec_flush_buffers(a.codec);
    }
    a.staged_frames = 0;
    a.have_expected = false;
    a.input_ended = false;
    a.flushed = false;
    a.ended = false;
}

} // namespace

bool open_audio_source(audio_source &a, const std::string &path, int index, int64_t origin) {
    close_audio_source(a);
    if (!open_demuxer(a.input, path, index))
        return false;
    AVStream *stream = demuxed_stream(a.input);
    const AVCodecParameters *parameters = stream->codecpar;
    bool usable = parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->sample_rate > 0 &&
                  parameters->sample_rate <= max_rate && stream->time_base.num > 0 &&
                  stream->time_base.den > 0;
    if (usable)
        a.codec = open_decoder(stream);
    a.frame = av_frame_alloc();
    if (!usable || !a.codec || !a.frame || a.codec->ch_layout.nb_channels <= 0) {
        close_audio_source(a);
        return false;
    }
    a.rate = a.codec->sample_rate > 0 ? a.codec->sample_rate : parameters->sample_rate;
    a.channels = a.codec->ch_layout.nb_channels == 1 ? 1 : 2;
    a.block_align = a.channels * 2;
    a.time_base = stream->time_base;
    a.quantum = a.codec->frame_size > 0 ? a.codec->frame_size : 0;
    // The first decoded frame fixes where the stream starts on the clock. A
    // stream of a single codec frame decodes it only when the decoder is
    // flushed, and then without a timestamp: it has its packet's.
    int64_t first_pts = AV_NOPTS_VALUE;
    for (;;) {
        int result = avcodec_receive_frame(a.codec, a.frame);
        first_pts = frame_pts(a.frame);
        if (result == 0 && first_pts == AV_NOPTS_VALUE && a.flushed)
            first_pts = a.last_packet_pts;
        if (result == 0 && first_pts != AV_NOPTS_VALUE && a.frame->nb_samples > 0)
            break;
        if (result == 0)
            continue;
        if (result == AVERROR_EOF || (!feed(a) && a.flushed)) {
            close_audio_source(a);
            return false;
        }
        if (a.input_ended && !a.flushed) {
            avcodec_send_packet(a.codec, nullptr);
            a.flushed = true;
        }
    }
    if (a.quantum == 0)
        a.quantum = a.frame->nb_samples;
    a.first_pts = first_pts;
    a.origin = origin >= 0 ? origin : stream_time(a, a.first_pts);
    double start =
        static_cast<double>(stream_time(a, a.first_pts) - a.origin) * a.rate / clock_rate;
    a.first_frame = std::llround(start);
    a.expected = a.first_frame + a.frame->nb_samples;
    a.have_expected = true;
    if (a.frame->sample_rate != a.rate || !stage(a, a.first_frame)) {
        close_audio_source(a);
        return false;
    }
    a.next = 0;
    return true;
}

void close_audio_source(audio_source &a) {
    av_frame_free(&a.frame);
    avcodec_free_context(&a.codec);
    swr_free(&a.converter);
    close_demuxer(a.input);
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

namespace {

// Seeks so that decoding reaches `frame` with the decoder settled: the
// landing must lie a few codec frames before it, or the first decoded
// frames (which lack what came before them) could reach it.
void seek(audio_source &a, int64_t frame) {
    int64_t guard = 3 * static_cast<int64_t>(a.quantum > 0 ? a.quantum : a.rate / 10);
    int64_t back = std::max<int64_t>(guard, a.rate / 2);
    for (int attempt = 0;; attempt++) {
        int64_t from = frame - back;
        bool from_start = attempt >= 8 || from <= a.first_frame;
        if (from_start) {
            rewind_demuxer(a.input);
        } else {
            double seconds = static_cast<double>(from - a.first_frame) / a.rate;
            int64_t pts = a.first_pts + av_rescale_q(static_cast<int64_t>(seconds * clock_rate),
                                                     AVRational{1, clock_rate}, a.time_base);
            if (!seek_demuxer(a.input, pts)) {
                back *= 2;
                continue;
            }
        }
        restart(a);
        if (from_start)
            return; // decoding from the first packet is sequential decoding
        if (!decode_next(a))
            return; // the end: nothing after the landing
        if (a.staged_at + guard <= frame || a.staged_at <= a.first_frame)
            return;
        back *= 2;
    }
}

} // namespace

void move_audio_source(audio_source &a, int64_t frame) {
    // A short way ahead: decode forward.
    bool ahead = frame >= a.next && frame - a.next <= 2 * static_cast<int64_t>(a.rate);
    if (!ahead)
        seek(a, frame);
    a.next = frame;
}

int64_t audio_end_from(audio_source &a, int64_t frame) {
    move_audio_source(a, frame);
    int64_t end = -1;
    if (a.staged_frames > 0)
        end = a.staged_at + a.staged_frames;
    while (!a.ended && decode_next(a))
        end = std::max(end, a.staged_at + a.staged_frames);
    return end;
}

} // namespace ffrt

/*
 * Reduces a video stream to a 64-bit hash and a time for each decoded picture, and lays those
 * pictures out on a grid of constant frame rate. The times come from decoding in this process; the
 * pictures come from the ffmpeg command and are hashed as they arrive, so one picture is held at a
 * time. The two are joined by position, and only when both decodes give the same number of
 * pictures. Without times the grid is empty. A stream's first packet time is read separately,
 * without decoding.
 */
#include "picture_digest.h"
#include "media_tools.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>

namespace media {
namespace {

// Runs a program found on PATH and hands its standard output to `take` in
// pieces of `piece` bytes (a shorter last piece is dropped); true when it
// exits with 0.
template <class Take>
bool run_in_pieces(const std::vector<std::string> &arguments, size_t piece, Take take) {
    // With a piece of 0 bytes no step would use up input, and the loop below would not end.
    if (piece == 0)
        return false;
    std::vector<uint8_t> buffer(piece);
    size_t filled = 0;
    return run_reading(arguments, [&](const uint8_t *data, size_t size) {
        while (size > 0) {
            // Chunks and pieces do not line up, so each step copies the smaller of what the chunk
            // has left and what the piece lacks. For pieces of 6 bytes, chunks of 4 and 8 give 4,
            // then 2 to complete the first piece, then 6 for the second.
            size_t part = std::min(size, piece - filled);
            std::copy(data, data + part, buffer.data() + filled);
            filled += part;
            data += part;
            size -= part;
            if (filled == piece) {
                // The buffer is used again for the next piece, so `take` must finish with the
                // bytes before it returns.
                take(buffer.data());
                filled = 0;
            }
        }
    });
}

// The index of the `nth` stream of a kind, or -1.
int nth_stream(const AVFormatContext *format, AVMediaType kind, int nth) {
    for (unsigned i = 0, seen = 0; i < format->nb_streams; i++)
        if (format->streams[i]->codecpar->codec_type == kind && seen++ == unsigned(nth))
            return static_cast<int>(i);
    return -1;
}

// FFmpeg's timestamps of the pictures of video stream `nth` (seconds, NaN
// where it gives none), decoded on one thread; the picture size into
// `width` and `height`. False when it cannot be decoded.
bool picture_times(const std::string &path, int nth, std::vector<double> &times, int &width,
                   int &height, double &last_packet) {
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return false;
    bool ok = avformat_find_stream_info(format, nullptr) >= 0;
    int stream = ok ? nth_stream(format, AVMEDIA_TYPE_VIDEO, nth) : -1;
    AVCodecContext *codec = nullptr;
    AVRational base = {1, 1000};
    if (stream >= 0) {
        const AVStream *s = format->streams[stream];
        base = s->time_base;
        width = s->codecpar->width;
        height = s->codecpar->height;
        const AVCodec *decoder = avcodec_find_decoder(s->codecpar->codec_id);
        codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        ok = codec && avcodec_parameters_to_context(codec, s->codecpar) >= 0;
        if (ok) {
            codec->pkt_timebase = s->time_base;
            codec->thread_count = 1;
            ok = avcodec_open2(codec, decoder, nullptr) >= 0;
        }
    }
    ok = ok && stream >= 0;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    ok = ok && packet && frame;
    // Runs after each packet and again after the flush, so pictures the decoder held back are
    // timed too. NaN keeps the place of a picture without a time, so that positions still match
    // the hashes.
    auto receive = [&] {
        while (avcodec_receive_frame(codec, frame) == 0)
            times.push_back(frame->best_effort_timestamp == AV_NOPTS_VALUE
                                ? NAN
                                : frame->best_effort_timestamp * av_q2d(base));
    };
    while (ok && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream) {
            int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            // Keeps the latest time and not the last one read, since coding order can differ from
            // presentation order. It does not fall below the value the caller passed in.
            if (t != AV_NOPTS_VALUE)
                last_packet = std::max(last_packet, t * av_q2d(base));
            avcodec_send_packet(codec, packet);
            receive();
        }
        av_packet_unref(packet);
    }
    if (ok) {
        avcodec_send_packet(codec, nullptr);
        receive();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return ok;
}

} // namespace

// Each byte is mixed in by xor and then a multiplication that wraps at 64 bits, so the order of
// bytes matters. Empty input gives the starting value.
uint64_t picture_hash(const uint8_t *bytes, size_t size) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; i++)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

video_digest digest_video(const std::string &path, int nth, double rate) {
    video_digest digest;
    std::vector<double> times;
    int width = 0, height = 0;
    double last_packet = 0;
    if (!picture_times(path, nth, times, width, height, last_packet) || width <= 0 || height <= 0)
        return digest;
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    std::vector<uint64_t> hashes;
    if (!run_in_pieces(
            // One thread for the decoder and one for the conversion: the same
            // pictures, without the cost of threads for tiny ones.
            {"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-filter_threads", "1", "-i",
             path, "-map", "0:v:" + std::to_string(nth), "-fps_mode", "passthrough", "-f",
             "rawvideo", "-pix_fmt", "bgr24", "-"},
            bytes, [&](const uint8_t *picture) { hashes.push_back(picture_hash(picture, bytes)); }))
        return digest;
    digest.width = width;
    digest.height = height;
    digest.hashes = std::move(hashes);
    // With unequal counts there is no telling which time belongs to which hash, so the digest
    // keeps its size and hashes but no times.
    if (times.size() != digest.hashes.size())
        return digest;
    // Going forward lets a filled time serve the next one: at rate 25, the times 0.2, NaN, NaN
    // become 0.2, 0.24, 0.28. A first picture without a time gets 0.
    for (size_t i = 0; i < times.size(); i++)
        if (std::isnan(times[i]))
            times[i] = i > 0 && rate > 0 ? times[i - 1] + 1 / rate : 0;
    digest.times = std::move(times);
    digest.last_packet = last_packet;
    return digest;
}

std::vector<size_t> frames_of(const video_digest &pictures, double rate) {
    const std::vector<double> &times = pictures.times;
    std::vector<size_t> shown;
    if (times.empty())
        return shown;
    // The result is an unsigned index, so no time may lie more than about half a frame before the
    // first one.
    auto frame_of = [&](double t) {
        // A tie goes to the later frame, as on the reader's grid; the
        // product of seconds and rate may fall a hair short of it.
        return static_cast<size_t>(std::floor((t - times[0]) * rate + 0.5 + 1e-9));
    };
    // At rate 25, times 0, 0.04 and 0.16 fall on frames 0, 1 and 4. The gap repeats the picture
    // before it, giving 0, 1, 1, 1, 2. Of two pictures on one frame the later in order stays.
    for (size_t i = 0; i < times.size(); i++) {
        size_t frame = frame_of(times[i]);
        if (shown.size() <= frame)
            shown.resize(frame + 1, i == 0 ? 0 : shown.back());
        shown[frame] = i;
    }
    // The last picture is held up to the last packet's frame: in the example above, a last packet
    // at 0.24 s is frame 6 and adds two more entries of 2.
    if (frame_of(pictures.last_packet) >= shown.size())
        shown.resize(frame_of(pictures.last_packet) + 1, shown.back());
    return shown;
}

std::optional<double> first_packet_time(const std::string &path, bool video, int nth) {
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<double> first;
    int stream = nth_stream(format, video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO, nth);
    AVPacket *packet = av_packet_alloc();
    // `first` is tested before the read, so no packet is read after the match. Packets of other
    // streams, and those with neither time, are passed over.
    while (stream >= 0 && packet && !first && av_read_frame(format, packet) >= 0) {
        int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (packet->stream_index == stream && t != AV_NOPTS_VALUE)
            first = t * av_q2d(format->streams[stream]->time_base);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return first;
}

} // namespace media

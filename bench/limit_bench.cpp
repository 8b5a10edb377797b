// limit_bench: what FFmpeg's libraries alone do with a file, set up as the
// FFmpeg runtime sets them up: the ASF demuxer opened on the file's first
// video stream with every other stream discarded, one decoder thread, and
// libswscale's bicubic BGR24 conversion, delivered in rows padded to 4
// bytes, bottom row first. These are the floors the tessra figures are held
// against. It reports key=value lines as the other bench programs do.
//
//   decode FILE                  demux + decode every frame
//   convert FILE                 the same plus one conversion per frame
//   pipelined FILE               the same work on two threads: frame n+1 is
//                                demuxed and decoded while frame n is
//                                converted (the decoder keeps one thread)
//   seek FILE INDICES HASHES     per index: seek to the last key frame at
//                                or before it, decode to it, convert once
#include "bench_util.h"
#include "frame_hash.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Frames in flight in the pipelined read: the one being converted and the
// one being decoded after it.
constexpr size_t kPipelineDepth = 2;

// The demuxer and decoder of one video stream.
struct input {
    AVFormatContext *fmt_ctx = nullptr;
    AVCodecContext *dec_ctx = nullptr;
    AVPacket *pkt = nullptr;
    int stream = -1;
    bool flushed = false;

    input() = default;
    input(const input &) = delete;
    input &operator=(const input &) = delete;
    ~input() {
        av_packet_free(&pkt);
        avcodec_free_context(&dec_ctx);
        avformat_close_input(&fmt_ctx);
    }
    const AVStream *video() const { return fmt_ctx->streams[stream]; }
};

void open_input(input &in, const char *path) {
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = std::string("file:") + path;
    int result =
        avformat_open_input(&in.fmt_ctx, url.c_str(), av_find_input_format("asf"), &options);
    av_dict_free(&options);
    if (result < 0)
        die("cannot open %s as ASF", path);
    for (unsigned i = 0; i < in.fmt_ctx->nb_streams; i++) {
        if (in.stream < 0 && in.fmt_ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            in.stream = int(i);
        else
            in.fmt_ctx->streams[i]->discard = AVDISCARD_ALL;
    }
    if (in.stream < 0)
        die("%s has no video stream", path);
    const AVCodecParameters *par = in.video()->codecpar;
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    in.dec_ctx = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (in.dec_ctx == nullptr || avcodec_parameters_to_context(in.dec_ctx, par) < 0)
        die("no decoder for the video of %s", path);
    in.dec_ctx->pkt_timebase = in.video()->time_base;
    in.dec_ctx->thread_count = 1;
    in.pkt = av_packet_alloc();
    if (avcodec_open2(in.dec_ctx, codec, nullptr) < 0 || in.pkt == nullptr)
        die("cannot open the decoder for %s", path);
}

// The next packet of the video stream into in.pkt; false at the end.
bool read_video_packet(input &in) {
    for (;;) {
        av_packet_unref(in.pkt);
        if (av_read_frame(in.fmt_ctx, in.pkt) < 0)
            return false;
        if (in.pkt->stream_index == in.stream)
            return true;
    }
}

// The next decoded frame into `frame`; false once the decoder is drained.
bool decode_next(input &in, AVFrame *frame) {
    for (;;) {
        int result = avcodec_receive_frame(in.dec_ctx, frame);
        if (result == 0)
            return true;
        if (result != AVERROR(EAGAIN))
            return false;
        if (read_video_packet(in)) {
            avcodec_send_packet(in.dec_ctx, in.pkt); // a refused packet is skipped
        } else if (!in.flushed) {
            avcodec_send_packet(in.dec_ctx, nullptr);
            in.flushed = true;
        } else {
            return false;
        }
    }
}

AVFrame *frame_or_die() {
    AVFrame *frame = av_frame_alloc();
    if (frame == nullptr)
        die("out of memory");
    return frame;
}

// BGR24, bottom row first, rows padded to 4 bytes, into one buffer reused
// for every frame, as the runtime converts into a sample: libswscale writes
// a BGR24 frame aligned as FFmpeg aligns its own frames, whose rows are
// then copied into the image, last row first.
struct converter {
    SwsContext *sws = nullptr;
    AVFrame *converted = nullptr;
    int width = 0, height = 0, stride = 0;
    uint8_t *image = nullptr;

    converter(const AVCodecParameters *par)
        : width(par->width), height(par->height), stride((par->width * 3 + 3) & ~3) {
        if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
            die("a picture of %dx%d", width, height);
        image = static_cast<uint8_t *>(av_mallocz(image_bytes()));
        converted = frame_or_die();
        converted->format = AV_PIX_FMT_BGR24;
        converted->width = width;
        converted->height = height;
        if (image == nullptr || av_frame_get_buffer(converted, 0) < 0)
            die("out of memory");
    }
    converter(const converter &) = delete;
    converter &operator=(const converter &) = delete;
    ~converter() {
        sws_freeContext(sws);
        av_frame_free(&converted);
        av_free(image);
    }
    size_t image_bytes() const { return size_t(stride) * size_t(height); }
};

// One conversion, in the runtime's way, the context looked up per frame.
void convert(converter &c, const AVFrame *frame) {
    const AVPixelFormat format = AVPixelFormat(frame->format);
    c.sws = sws_getCachedContext(c.sws, frame->width, frame->height, format, c.width, c.height,
                                 AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (c.sws == nullptr)
        die("libswscale cannot convert %s", av_get_pix_fmt_name(format));
    sws_scale(c.sws, frame->data, frame->linesize, 0, frame->height, c.converted->data,
              c.converted->linesize);
    const size_t row = size_t(c.width) * 3;
    const size_t padding = size_t(c.stride) - row;
    for (int y = 0; y < c.height; y++) {
        uint8_t *to = c.image + size_t(c.height - 1 - y) * size_t(c.stride);
        std::memcpy(to, c.converted->data[0] + ptrdiff_t(y) * c.converted->linesize[0], row);
        std::memset(to + row, 0, padding);
    }
}

void report_read(uint64_t frames, double seconds) {
    report("frames", double(frames));
    report("seconds", seconds);
    report("maxrss_kb", peak_rss_kb());
}

// Times the opening and the reads together, as tessra_bench times wm_open
// and its reads.
int run_sequential(const char *path, bool with_conversion) {
    double start = now_seconds();
    input in;
    open_input(in, path);
    converter c(in.video()->codecpar);
    AVFrame *frame = frame_or_die();
    uint64_t frames = 0;
    while (decode_next(in, frame)) {
        if (with_conversion)
            convert(c, frame);
        av_frame_unref(frame);
        frames++;
    }
    double seconds = now_seconds() - start;
    av_frame_free(&frame);
    report_read(frames, seconds);
    return 0;
}

// Decoded frames handed from the decoding thread to the converting one in
// order, at most kPipelineDepth at a time.
class frame_queue {
  public:
    frame_queue() {
        for (AVFrame *&slot : slots_)
            slot = frame_or_die();
    }
    frame_queue(const frame_queue &) = delete;
    frame_queue &operator=(const frame_queue &) = delete;
    ~frame_queue() {
        for (AVFrame *&slot : slots_)
            av_frame_free(&slot);
    }

    // The slot to decode into next, once the converter has given it back.
    AVFrame *free_slot() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return count_ < kPipelineDepth; });
        return slots_[(first_ + count_) % kPipelineDepth];
    }
    void publish() {
        change([&] { count_++; });
    }
    void finish() {
        change([&] { ended_ = true; });
    }

    // The oldest decoded frame, or nullptr when the decoder has ended.
    AVFrame *oldest() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return count_ > 0 || ended_; });
        return count_ > 0 ? slots_[first_] : nullptr;
    }
    void release_oldest() {
        av_frame_unref(slots_[first_]);
        change([&] {
            first_ = (first_ + 1) % kPipelineDepth;
            count_--;
        });
    }

  private:
    template <class F> void change(F f) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            f();
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    AVFrame *slots_[kPipelineDepth] = {};
    size_t first_ = 0, count_ = 0;
    bool ended_ = false;
};

int run_pipelined(const char *path) {
    double start = now_seconds();
    input in;
    open_input(in, path);
    converter c(in.video()->codecpar);
    frame_queue queue;
    std::thread decoding([&] {
        while (decode_next(in, queue.free_slot()))
            queue.publish();
        queue.finish();
    });
    uint64_t frames = 0;
    while (AVFrame *frame = queue.oldest()) {
        convert(c, frame);
        queue.release_oldest();
        frames++;
    }
    decoding.join();
    report_read(frames, now_seconds() - start);
    return 0;
}

// Where each frame is in the stream, from one untimed pass over its
// packets: the packets in presentation order, each with the index of the
// last key frame at or before it.
struct frame_map {
    std::vector<int64_t> pts;
    std::vector<size_t> key;
};

frame_map map_frames(input &in) {
    std::vector<std::pair<int64_t, bool>> packets;
    int64_t previous = AV_NOPTS_VALUE;
    while (read_video_packet(in)) {
        int64_t pts = in.pkt->pts != AV_NOPTS_VALUE ? in.pkt->pts : in.pkt->dts;
        if (pts == AV_NOPTS_VALUE)
            pts = previous == AV_NOPTS_VALUE ? 0 : previous + 1;
        previous = pts;
        packets.emplace_back(pts, (in.pkt->flags & AV_PKT_FLAG_KEY) != 0);
    }
    std::stable_sort(packets.begin(), packets.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    frame_map map;
    size_t key = 0;
    for (size_t i = 0; i < packets.size(); i++) {
        if (packets[i].second)
            key = i;
        map.pts.push_back(packets[i].first);
        map.key.push_back(key);
    }
    if (map.pts.empty())
        die("the video stream has no packets");
    return map;
}

// Seeks to the key frame at `key_pts` and leaves its packet in in.pkt. A
// landing past it (a file without an index) starts again from the top.
void land_on_key(input &in, int64_t key_pts) {
    avcodec_flush_buffers(in.dec_ctx);
    in.flushed = false;
    for (int attempt = 0; attempt < 2; attempt++) {
        if (attempt == 0)
            av_seek_frame(in.fmt_ctx, in.stream, key_pts, AVSEEK_FLAG_BACKWARD);
        else
            avformat_seek_file(in.fmt_ctx, -1, INT64_MIN, 0, 0, 0);
        while (read_video_packet(in)) {
            if (in.pkt->pts == key_pts && (in.pkt->flags & AV_PKT_FLAG_KEY))
                return;
            if (in.pkt->pts != AV_NOPTS_VALUE && in.pkt->pts > key_pts)
                break;
        }
    }
    die("no key frame at pts %lld", (long long)key_pts);
}

// Decodes from the key frame in in.pkt to the frame at `pts`.
void decode_to(input &in, AVFrame *frame, int64_t pts) {
    avcodec_send_packet(in.dec_ctx, in.pkt);
    while (decode_next(in, frame)) {
        int64_t at = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp
                                                                    : frame->pts;
        if (at >= pts)
            return;
        av_frame_unref(frame);
    }
    die("the decoder ended before pts %lld", (long long)pts);
}

// The converted picture as the ffmpeg command packs it (top row first, rows
// back to back), hashed.
uint64_t packed_hash(const converter &c, std::vector<uint8_t> &packed) {
    const size_t row = size_t(c.width) * 3;
    packed.resize(row * size_t(c.height));
    for (int y = 0; y < c.height; y++)
        std::memcpy(packed.data() + size_t(y) * row,
                    c.image + size_t(c.height - 1 - y) * size_t(c.stride), row);
    return frame_hash_final(frame_hash_update(FRAME_HASH_SEED, packed.data(), packed.size()));
}

int run_seek(const char *path, const char *indices_path, const char *hashes_path) {
    std::vector<uint32_t> indices = read_indices(indices_path);
    FILE *hashes = open_output(hashes_path);
    input in;
    open_input(in, path);
    converter c(in.video()->codecpar);
    const frame_map map = map_frames(in);
    AVFrame *frame = frame_or_die();
    std::vector<uint8_t> packed;
    double timed = 0;
    for (uint32_t index : indices) {
        if (index >= map.pts.size())
            die("frame %u is past the last frame, %zu", index, map.pts.size() - 1);
        double start = now_seconds();
        land_on_key(in, map.pts[map.key[index]]);
        decode_to(in, frame, map.pts[index]);
        convert(c, frame);
        timed += now_seconds() - start;
        av_frame_unref(frame);
        std::fprintf(hashes, "%u %016llx\n", index, (unsigned long long)packed_hash(c, packed));
    }
    av_frame_free(&frame);
    std::fclose(hashes);
    report("seeks", double(indices.size()));
    report("seconds", timed);
    report("maxrss_kb", peak_rss_kb());
    return 0;
}

[[noreturn]] void usage() {
    std::fputs("usage: limit_bench decode|convert|pipelined FILE\n"
               "       limit_bench seek FILE INDICES HASHES\n",
               stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3)
        usage();
    av_log_set_level(AV_LOG_ERROR);
    const std::string mode = argv[1];
    const int rest = argc - 2;
    if (mode == "decode" && rest == 1)
        return run_sequential(argv[2], false);
    if (mode == "convert" && rest == 1)
        return run_sequential(argv[2], true);
    if (mode == "pipelined" && rest == 1)
        return run_pipelined(argv[2]);
    if (mode == "seek" && rest == 3)
        return run_seek(argv[2], argv[3], argv[4]);
    usage();
}

#include "write/mux.h"

#include "clock.h"
#include "recorded_rate.h"
#include "write/cut_file.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <climits>
#include <unistd.h>

namespace ffrt {
namespace {

void close_file(AVFormatContext *fmt_ctx, int &error) {
    if (!fmt_ctx || !fmt_ctx->pb)
        return;
    avio_flush(fmt_ctx->pb);
    if (fmt_ctx->pb->error < 0 && error == 0)
        error = fmt_ctx->pb->error;
    int result = avio_closep(&fmt_ctx->pb);
    if (result < 0 && error == 0)
        error = result;
}

int add_stream(AVFormatContext *fmt_ctx, const mux_stream &stream) {
    AVStream *added = avformat_new_stream(fmt_ctx, nullptr);
    if (!added)
        return AVERROR(ENOMEM);
    int result = avcodec_parameters_from_context(added->codecpar, stream.enc_ctx);
    if (result < 0)
        return result;
    added->codecpar->codec_tag = stream.codec_tag;
    added->time_base = stream.enc_ctx->time_base;
    return 0;
}

// The muxer puts "Title", "Author" and "Copyright" into the content
// description (it looks for them by name, in any case) and every key
// into the extended content description under the key as given, after
// renaming FFmpeg's own generic keys (artist, comment, genre, ...) to
// their ASF names. An ASF name is therefore its own key: "Description",
// "WM/Genre" and "WM/Year" land under those names too.
int set_attributes(AVFormatContext *fmt_ctx, const std::vector<text_attribute> &attributes) {
    for (const text_attribute &attribute : attributes) {
        int result =
            av_dict_set(&fmt_ctx->metadata, attribute.first.c_str(), attribute.second.c_str(), 0);
        if (result < 0)
            return result;
    }
    return 0;
}

int build(muxer &mux, const std::vector<mux_stream> &streams,
          const std::vector<text_attribute> &attributes) {
    int result = avformat_alloc_output_context2(&mux.fmt_ctx, nullptr, "asf", mux.path.c_str());
    if (result < 0)
        return result;
    for (const mux_stream &stream : streams) {
        result = add_stream(mux.fmt_ctx, stream);
        if (result < 0)
            return result;
    }
    result = set_attributes(mux.fmt_ctx, attributes);
    if (result < 0)
        return result;
    // The video's rate, which the file would otherwise not give back for a
    // stream too short to measure.
    for (const mux_stream &stream : streams) {
        AVRational rate = stream.frame_rate;
        if (stream.enc_ctx->codec_type == AVMEDIA_TYPE_VIDEO && rate.num > 0 && rate.den > 0)
            return av_dict_set(&mux.fmt_ctx->metadata, recorded_rate_key,
                               recorded_rate_text(rate).c_str(), 0);
    }
    return 0;
}

int write_header(muxer &mux) {
    int result = avio_open(&mux.fmt_ctx->pb, mux.path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0)
        return result;
    // The audio's leading silence has packets before time 0, which the
    // file's preroll holds; every other stream keeps its times as given.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "avoid_negative_ts", "disabled", 0);
    // Each packet goes out to the file as it is written, so that a full
    // disk fails the write that met it, not one 256 KB of buffer later.
    av_dict_set(&options, "flush_packets", "1", 0);
    result = avformat_write_header(mux.fmt_ctx, &options);
    av_dict_free(&options);
    if (result >= 0) {
        // Out to the file now: a file that cannot hold even its header
        // fails here, not at a later write.
        avio_flush(mux.fmt_ctx->pb);
        result = mux.fmt_ctx->pb->error;
    }
    if (result >= 0) {
        mux.data_start = avio_tell(mux.fmt_ctx->pb);
        int64_t packet_size = 0;
        if (av_opt_get_int(mux.fmt_ctx->priv_data, "packet_size", 0, &packet_size) >= 0)
            mux.packet_size = packet_size;
        return 0;
    }
    int ignored = 0;
    close_file(mux.fmt_ctx, ignored);
    unlink(mux.path.c_str());
    return result;
}

} // namespace

muxer::~muxer() {
    int ignored = 0;
    close_file(fmt_ctx, ignored);
    avformat_free_context(fmt_ctx);
}

int mux_open(const std::string &path, const std::vector<mux_stream> &streams,
             const std::vector<text_attribute> &attributes, std::unique_ptr<muxer> &out) {
    out.reset();
    auto mux = std::make_unique<muxer>();
    mux->path = path;
    int result = build(*mux, streams, attributes);
    if (result >= 0)
        result = write_header(*mux);
    if (result < 0)
        return result;
    mux->last_dts.assign(streams.size(), no_time);
    out = std::move(mux);
    return 0;
}

int mux_write(muxer &mux, int stream, AVPacket *pkt) {
    if (mux.error < 0)
        return mux.error;
    if (stream < 0 || static_cast<size_t>(stream) >= mux.last_dts.size())
        return AVERROR(EINVAL);
    AVRational time_base = mux.fmt_ctx->streams[stream]->time_base;
    av_packet_rescale_ts(pkt, runtime_time_base, time_base);
    // The file counts in coarser units than the runtime: two packets that
    // fall into one unit are kept in order one unit apart.
    int64_t &last = mux.last_dts[static_cast<size_t>(stream)];
    if (last != no_time && pkt->dts <= last)
        pkt->pts = pkt->dts = last + 1;
    last = pkt->dts;
    pkt->stream_index = stream;
    int result = av_interleaved_write_frame(mux.fmt_ctx, pkt);
    if (result < 0)
        mux.error = result;
    return result;
}

int mux_finish(muxer &mux) {
    if (!mux.fmt_ctx)
        return mux.error;
    if (mux.fmt_ctx->pb) {
        // Everything before the trailer is header and data packets; the
        // trailer writes the packets still held, then the index.
        const int64_t data_written = avio_tell(mux.fmt_ctx->pb);
        int result = av_write_trailer(mux.fmt_ctx);
        if (result < 0 && mux.error == 0)
            mux.error = result;
        close_file(mux.fmt_ctx, mux.error);
        if (mux.error < 0 && mux.packet_size > 0)
            keep_written_packets(mux.path, mux.data_start, mux.packet_size, data_written);
    }
    avformat_free_context(mux.fmt_ctx);
    mux.fmt_ctx = nullptr;
    return mux.error;
}

} // namespace ffrt

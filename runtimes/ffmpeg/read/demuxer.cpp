#include "read/demuxer.h"

#include <memory>

namespace ffrt {

namespace {

// FFmpeg's own buffer size for files.
constexpr int io_buffer_size = 32768;

// A short read is passed on as it is. FFmpeg's I/O layer wants AVERROR_EOF at the end, not a count
// of 0.
int read_input(void *opaque, uint8_t *buffer, int size) {
    auto *at = static_cast<input_position *>(opaque);
    int got = at->file->read_at(buffer, size, at->offset);
    if (got < 0)
        return AVERROR(-got);
    if (got == 0)
        return AVERROR_EOF;
    at->offset += got;
    return got;
}

int64_t seek_input(void *opaque, int64_t offset, int whence) {
    auto *at = static_cast<input_position *>(opaque);
    // AVSEEK_FORCE is a flag that can be combined with a whence value; left in, it would make the
    // comparisons below fail.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return at->file->size();
    int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = at->offset;
    } else if (whence == SEEK_END) {
        base = at->file->size();
        if (base < 0)
            return base;
    } else if (whence != SEEK_SET) {
        return AVERROR(EINVAL);
    }
    // The overflow is tested before adding: base is not negative here, so only a positive offset
    // can overflow the sum.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
        return AVERROR(EINVAL);
    at->offset = base + offset;
    return at->offset;
}

} // namespace

int demuxer::open(const std::string &path, int stream, std::unique_ptr<demuxer> &out) {
    const AVInputFormat *asf = av_find_input_format("asf");
    if (!asf)
        return AVERROR_DEMUXER_NOT_FOUND;
    // The name is a file's name, never a URL: the file is opened here and
    // the demuxer reads it through callbacks, reaching no protocol.
    std::unique_ptr<demuxer> d(new demuxer);
    d->position_ = std::make_unique<input_position>();
    d->position_->file = input_file::open(path);
    if (!d->position_->file)
        return AVERROR(ENOENT);
    auto *buffer = static_cast<uint8_t *>(av_malloc(io_buffer_size));
    if (!buffer)
        return AVERROR(ENOMEM);
    d->io_.reset(avio_alloc_context(buffer, io_buffer_size, 0, d->position_.get(), read_input,
                                    nullptr, seek_input));
    if (!d->io_) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    AVFormatContext *fmt_ctx = avformat_alloc_context();
    if (!fmt_ctx)
        return AVERROR(ENOMEM);
    fmt_ctx->pb = d->io_.get();
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // A failed open frees the format context.
    int result = avformat_open_input(&fmt_ctx, "", asf, &options);
    av_dict_free(&options);
    if (result < 0)
        return result;
    d->fmt_ctx_.reset(fmt_ctx);
    if (stream >= static_cast<int>(fmt_ctx->nb_streams))
        return AVERROR_STREAM_NOT_FOUND;
    if (stream >= 0)
        d->keep_only(stream);
    d->pkt_.reset(av_packet_alloc());
    if (!d->pkt_)
        return AVERROR(ENOMEM);
    // FFmpeg corrects wrapped timestamps against the first one it reads,
    // less a minute. The stream's first packet is read here, as a
    // sequential read takes it first: a demuxer whose first use is a seek
    // near the end of a long file would take every time more than a minute
    // before that point for wrapped, and move it 2^32 ms on.
    if (d->read_packet() == 0)
        d->rewind();
    out = std::move(d);
    return 0;
}

// The index must be in range, as stream() later uses it unchecked.
void demuxer::keep_only(int stream) {
    for (unsigned i = 0; i < fmt_ctx_->nb_streams; i++)
        if (static_cast<int>(i) != stream)
            fmt_ctx_->streams[i]->discard = AVDISCARD_ALL;
    stream_ = stream;
}

// Packets of other streams that arrive in spite of the discard setting are skipped here. The
// packet is unreferenced on each round, which invalidates what pkt() gave before.
int demuxer::read_packet() {
    for (;;) {
        av_packet_unref(pkt_.get());
        int result = av_read_frame(fmt_ctx_.get(), pkt_.get());
        if (result < 0)
            return result;
        if (stream_ < 0 || pkt_->stream_index == stream_)
            return 0;
    }
}

int demuxer::seek(int64_t timestamp) {
    av_packet_unref(pkt_.get());
    // With stream_ at -1 FFmpeg picks a stream itself and takes the timestamp in AV_TIME_BASE
    // units, not in a stream's time base.
    int result = av_seek_frame(fmt_ctx_.get(), stream_, timestamp, AVSEEK_FLAG_BACKWARD);
    return result < 0 ? result : 0;
}

int demuxer::rewind() {
    // The ASF demuxer takes a seek to time 0 straight to its first data
    // packet.
    return seek(0);
}

AVStream *demuxer::stream() const {
    return stream_ >= 0 ? fmt_ctx_->streams[stream_] : nullptr;
}

} // namespace ffrt

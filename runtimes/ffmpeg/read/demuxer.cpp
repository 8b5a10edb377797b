#include "read/demuxer.h"

#include <memory>

namespace ffrt {

namespace {

// FFmpeg's own buffer size for files.
constexpr int io_buffer_size = 32768;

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
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
        return AVERROR(EINVAL);
    at->offset = base + offset;
    return at->offset;
}

void free_io(AVIOContext *&io) {
    if (!io)
        return;
    av_freep(&io->buffer);
    avio_context_free(&io);
}

} // namespace

bool open_demuxer(demuxer &d, const std::string &path, int stream) {
    close_demuxer(d);
    const AVInputFormat *asf = av_find_input_format("asf");
    if (!asf)
        return false;
    // The name is a file's name, never a URL: the file is opened here and
    // the demuxer reads it through callbacks, reaching no protocol.
    auto position = std::make_unique<input_position>();
    position->file = input_file::open(path);
    if (!position->file)
        return false;
    auto *buffer = static_cast<uint8_t *>(av_malloc(io_buffer_size));
    AVIOContext *io = buffer ? avio_alloc_context(buffer, io_buffer_size, 0, position.get(),
                                                  read_input, nullptr, seek_input)
                             : nullptr;
    if (!io) {
        av_free(buffer);
        return false;
    }
    AVFormatContext *format = avformat_alloc_context();
    if (!format) {
        free_io(io);
        return false;
    }
    format->pb = io;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int result = avformat_open_input(&format, "", asf, &options);
    av_dict_free(&options);
    if (result < 0) {
        free_io(io); // the failed open freed the format context
        return false;
    }
    if (stream >= static_cast<int>(format->nb_streams)) {
        avformat_close_input(&format);
        free_io(io);
        return false;
    }
    for (unsigned i = 0; i < format->nb_streams; i++)
        if (stream >= 0 && static_cast<int>(i) != stream)
            format->streams[i]->discard = AVDISCARD_ALL;
    d.pkt = av_packet_alloc();
    if (!d.pkt) {
        avformat_close_input(&format);
        free_io(io);
        return false;
    }
    d.fmt_ctx = format;
    d.io = io;
    d.position = std::move(position);
    d.stream = stream;
    return true;
}

void close_demuxer(demuxer &d) {
    av_packet_free(&d.pkt);
    if (d.fmt_ctx)
        avformat_close_input(&d.fmt_ctx);
    free_io(d.io);
    d.position.reset();
    d.stream = -1;
}

int read_packet(demuxer &d) {
    if (!d.fmt_ctx)
        return AVERROR_EOF;
    for (;;) {
        av_packet_unref(d.pkt);
        int result = av_read_frame(d.fmt_ctx, d.pkt);
        if (result < 0)
            return result;
        if (d.stream < 0 || d.pkt->stream_index == d.stream)
            return 0;
    }
}

bool seek_demuxer(demuxer &d, int64_t timestamp) {
    if (!d.fmt_ctx)
        return false;
    av_packet_unref(d.pkt);
    int stream = d.stream >= 0 ? d.stream : -1;
    return av_seek_frame(d.fmt_ctx, stream, timestamp, AVSEEK_FLAG_BACKWARD) >= 0;
}

bool rewind_demuxer(demuxer &d) {
    if (!d.fmt_ctx)
        return false;
    av_packet_unref(d.pkt);
    // The ASF demuxer takes a seek to time 0 straight to its first data
    // packet.
    return av_seek_frame(d.fmt_ctx, d.stream >= 0 ? d.stream : -1, 0, AVSEEK_FLAG_BACKWARD) >= 0;
}

AVStream *demuxed_stream(const demuxer &d) {
    if (!d.fmt_ctx || d.stream < 0)
        return nullptr;
    return d.fmt_ctx->streams[d.stream];
}

} // namespace ffrt

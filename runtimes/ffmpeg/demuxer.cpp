#include "demuxer.h"

namespace ffrt {

bool open_demuxer(demuxer &d, const std::string &path, int stream) {
    close_demuxer(d);
    const AVInputFormat *asf = av_find_input_format("asf");
    if (!asf)
        return false;
    // The name is a file's name, never a URL: the "file:" prefix and the
    // protocol whitelist keep a name like "http:x" or "concat:a|b" from
    // reaching another protocol.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext *format = nullptr;
    int result = avformat_open_input(&format, ("file:" + path).c_str(), asf, &options);
    av_dict_free(&options);
    if (result < 0)
        return false;
    if (stream >= static_cast<int>(format->nb_streams)) {
        avformat_close_input(&format);
        return false;
    }
    for (unsigned i = 0; i < format->nb_streams; i++)
        if (stream >= 0 && static_cast<int>(i) != stream)
            format->streams[i]->discard = AVDISCARD_ALL;
    d.packet = av_packet_alloc();
    if (!d.packet) {
        avformat_close_input(&format);
        return false;
    }
    d.format = format;
    d.stream = stream;
    return true;
}

void close_demuxer(demuxer &d) {
    av_packet_free(&d.packet);
    if (d.format)
        avformat_close_input(&d.format);
    d.stream = -1;
}

int read_packet(demuxer &d) {
    if (!d.format)
        return AVERROR_EOF;
    for (;;) {
        av_packet_unref(d.packet);
        int result = av_read_frame(d.format, d.packet);
        if (result < 0)
            return result;
        if (d.stream < 0 || d.packet->stream_index == d.stream)
            return 0;
    }
}

bool seek_demuxer(demuxer &d, int64_t timestamp) {
    if (!d.format)
        return false;
    av_packet_unref(d.packet);
    int stream = d.stream >= 0 ? d.stream : -1;
    return av_seek_frame(d.format, stream, timestamp, AVSEEK_FLAG_BACKWARD) >= 0;
}

bool rewind_demuxer(demuxer &d) {
    if (!d.format)
        return false;
    av_packet_unref(d.packet);
    // The ASF demuxer takes a seek to time 0 straight to its first data
    // packet.
    return av_seek_frame(d.format, d.stream >= 0 ? d.stream : -1, 0, AVSEEK_FLAG_BACKWARD) >= 0;
}

AVStream *demuxed_stream(const demuxer &d) {
    if (!d.format || d.stream < 0)
        return nullptr;
    return d.format->streams[d.stream];
}

} // namespace ffrt

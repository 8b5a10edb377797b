/*
 * Opens a file with libavformat, records the parameters of each stream, then reads the packets in
 * one pass, noting times and key flags and decoding the first audio stream to float samples per
 * channel. The decoder is drained after each packet sent to it and again after a final null
 * packet, which releases the frames it still holds. A file that cannot be opened or probed comes
 * back with opened false. If no decoder opens, the packets are still listed and the audio stays
 * empty.
 */
#include "decoded_file.h"

#include "av_owned.h"

namespace {

// Closes the demuxer on every return path; after a failed open the pointer is null, which
// avformat_close_input accepts.
struct input {
    AVFormatContext *format = nullptr;
    ~input() { avformat_close_input(&format); }
};

void take_audio(const AVFrame *frame, decoded_file &file) {
    int channels = frame->ch_layout.nb_channels;
    if (file.audio.empty())
        file.audio.resize(static_cast<size_t>(channels));
    // The first frame fixes the channel count. Later frames with another count, and frames that
    // are not planar float, add no samples, so they show up as missing length.
    if (frame->format != AV_SAMPLE_FMT_FLTP || static_cast<size_t>(channels) != file.audio.size())
        return;
    for (int c = 0; c < channels; c++) {
        // extended_data also reaches planes beyond the eight that data can hold.
        const float *data = reinterpret_cast<const float *>(frame->extended_data[c]);
        file.audio[static_cast<size_t>(c)].insert(file.audio[static_cast<size_t>(c)].end(), data,
                                                  data + frame->nb_samples);
    }
}

void drain(AVCodecContext *decoder, AVFrame *frame, decoded_file &file) {
    // Any nonzero result ends the loop, be it a need for more input, the end of the stream or an
    // error.
    while (avcodec_receive_frame(decoder, frame) == 0)
        take_audio(frame, file);
}

} // namespace

decoded_file decode_file(const std::string &path) {
    decoded_file file;
    input in;
    if (avformat_open_input(&in.format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(in.format, nullptr) < 0)
        return file;
    file.opened = true;
    int audio_index = -1;
    for (unsigned i = 0; i < in.format->nb_streams; i++) {
        const AVCodecParameters *p = in.format->streams[i]->codecpar;
        file_stream s;
        s.video = p->codec_type == AVMEDIA_TYPE_VIDEO;
        s.codec = avcodec_get_name(p->codec_id);
        s.codec_tag = p->codec_tag;
        s.width = p->width;
        s.height = p->height;
        s.sample_rate = p->sample_rate;
        s.channels = p->ch_layout.nb_channels;
        s.bit_rate = p->bit_rate;
        file.streams.push_back(s);
        if (p->codec_type == AVMEDIA_TYPE_AUDIO && audio_index < 0)
            audio_index = static_cast<int>(i);
    }
    ffrt::codec_context_ptr decoder;
    if (audio_index >= 0) {
        const AVCodecParameters *p = in.format->streams[audio_index]->codecpar;
        const AVCodec *codec = avcodec_find_decoder(p->codec_id);
        decoder.reset(avcodec_alloc_context3(codec));
        if (!decoder || avcodec_parameters_to_context(decoder.get(), p) < 0 ||
            avcodec_open2(decoder.get(), codec, nullptr) < 0)
            decoder.reset();
    }
    ffrt::packet_ptr packet(av_packet_alloc());
    ffrt::frame_ptr frame(av_frame_alloc());
    while (av_read_frame(in.format, packet.get()) >= 0) {
        const AVStream *stream = in.format->streams[packet->stream_index];
        file_stream &s = file.streams[static_cast<size_t>(packet->stream_index)];
        // Rescaled to milliseconds: a pts of 4410 in units of 1/44100 s becomes 100.
        s.packet_ms.push_back(av_rescale_q(packet->pts, stream->time_base, AVRational{1, 1000}));
        s.key.push_back(packet->flags & AV_PKT_FLAG_KEY);
        if (decoder && packet->stream_index == audio_index) {
            avcodec_send_packet(decoder.get(), packet.get());
            drain(decoder.get(), frame.get(), file);
        }
        av_packet_unref(packet.get());
    }
    if (decoder) {
        avcodec_send_packet(decoder.get(), nullptr);
        drain(decoder.get(), frame.get(), file);
    }
    return file;
}

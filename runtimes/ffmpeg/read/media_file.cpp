#include "read/media_file.h"

#include "clock.h"
#include "read/decoder.h"
#include "read/demuxer.h"
#include "read/picture_budget.h"
#include "read/video_source.h"
#include "recorded_rate.h"

#include <algorithm>

namespace ffrt {
namespace {

// Packets read at most, at opening, to find the first video frame.
constexpr int max_packets_to_first_video = 4096;
// Timed packets of the first video stream that the origin is the earliest of.
constexpr int origin_packets = 16;

// Whether the audio stream `index` has audio ending after `time` (100 ns of
// stream time), from its packets after a seek there. Unknown counts as yes.
bool audio_reaches(const std::string &path, int index, int64_t time) {
    std::unique_ptr<demuxer> d;
    if (demuxer::open(path, index, d) < 0)
        return true;
    AVRational base = d->stream()->time_base;
    if (d->seek(av_rescale_q(time, {1, clock_rate}, base)) < 0)
        d->rewind();
    bool ended = false, reaches = false;
    for (int n = 0; n < max_packets_to_first_video && !reaches; n++) {
        if (d->read_packet() != 0) {
            ended = true;
            break;
        }
        const AVPacket *pkt = d->pkt();
        if (pkt->pts != no_time)
            reaches = av_rescale_q(pkt->pts + std::max<int64_t>(pkt->duration, 0), base,
                                   {1, clock_rate}) > time;
    }
    return reaches || !ended;
}

// FFmpeg's stream information, for the streams the reader offers only. A
// stream it does not offer (a picture beyond the budget, an attached
// picture) is a data stream here, discarded: FFmpeg then neither opens a
// decoder for it nor waits for its frames.
bool find_stream_info_of_deliverable(AVFormatContext *fmt_ctx,
                                     const std::vector<media_stream> &streams) {
    for (unsigned i = 0; i < fmt_ctx->nb_streams; i++) {
        bool offered = std::any_of(streams.begin(), streams.end(), [&](const media_stream &s) {
            return s.index == static_cast<int>(i) && s.deliverable;
        });
        if (!offered) {
            fmt_ctx->streams[i]->discard = AVDISCARD_ALL;
            fmt_ctx->streams[i]->codecpar->codec_type = AVMEDIA_TYPE_DATA;
        }
    }
    return avformat_find_stream_info(fmt_ctx, nullptr) >= 0;
}

} // namespace

media_file::~media_file() {
    av_dict_free(&metadata);
}

bool read_media_file(const std::string &path, media_file &file) {
    std::unique_ptr<demuxer> d;
    if (demuxer::open(path, -1, d) < 0)
        return false;
    AVFormatContext *fmt_ctx = d->fmt_ctx();
    file.path = path;
    asf_header header;
    read_asf_header(path, header);
    file.have_properties = header.have_properties;
    file.properties = header.properties;
    av_dict_copy(&file.metadata, fmt_ctx->metadata, 0);
    int first_video = -1;
    for (unsigned i = 0; i < fmt_ctx->nb_streams; i++) {
        const AVStream *stream = fmt_ctx->streams[i];
        const AVCodecParameters *p = stream->codecpar;
        // A WM/Picture attribute comes as an attached picture: no stream of
        // the file.
        if ((p->codec_type != AVMEDIA_TYPE_VIDEO && p->codec_type != AVMEDIA_TYPE_AUDIO) ||
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        media_stream s;
        s.index = static_cast<int>(i);
        s.number = static_cast<WORD>(stream->id > 0 && stream->id < 128 ? stream->id : i + 1);
        s.video = p->codec_type == AVMEDIA_TYPE_VIDEO;
        s.codec = p->codec_id;
        s.codec_tag = p->codec_tag;
        s.width = p->width;
        s.height = p->height;
        s.sample_rate = p->sample_rate;
        s.channels = p->ch_layout.nb_channels;
        s.bit_rate = p->bit_rate;
        const header_stream *declared = find_header_stream(header, s.number);
        s.readable =
            header.has_packets && !header.content_encrypted && !(declared && declared->encrypted);
        if (s.video && first_video < 0)
            first_video = s.index;
        if (stream->duration != no_time && stream->duration > 0)
            file.duration = std::max(
                file.duration, av_rescale_q(stream->duration, stream->time_base, {1, clock_rate}));
        file.streams.push_back(s);
    }
    mark_deliverable(file.streams);
    // The clock starts at the first video frame.
    if (first_video >= 0) {
        d->keep_only(first_video);
        // The earliest of its first timed packets: a reordered stream may
        // begin with a later picture.
        int64_t first = INT64_MAX, previous = no_time;
        for (int n = 0, timed = 0;
             n < max_packets_to_first_video && timed < origin_packets && d->read_packet() == 0;
             n++) {
            int64_t t = packet_time(d->pkt(), previous, 0, no_time);
            if (t == no_time)
                continue;
            previous = t;
            first = std::min(first, t);
            timed++;
        }
        if (first != INT64_MAX)
            file.origin =
                av_rescale_q(first, fmt_ctx->streams[first_video]->time_base, {1, clock_rate});
    }
    d.reset();
    // Audio is on the video's clock, unless all of it ends before the first
    // video frame (GStreamer's muxer stamps such video 1000 hours late):
    // cut at the origin, it would vanish, so it keeps its own start.
    for (media_stream &s : file.streams)
        if (!s.video && file.origin >= 0 && audio_reaches(path, s.index, file.origin))
            s.origin = file.origin;
    // The average frame rates, as the ffmpeg command finds them: over the
    // first frames when the header does not give them.
    if (first_video >= 0 && demuxer::open(path, -1, d) == 0 &&
        find_stream_info_of_deliverable(d->fmt_ctx(), file.streams)) {
        for (media_stream &s : file.streams) {
            const AVStream *stream = d->fmt_ctx()->streams[s.index];
            AVRational rate = stream->avg_frame_rate;
            if (s.video && rate.num > 0 && rate.den > 0)
                s.frame_rate = rate;
        }
    }
    d.reset();
    // A stream too short for FFmpeg to find its rate: the average frame
    // time of its Extended Stream Properties, else the rate the writer
    // recorded, if any.
    AVRational recorded = recorded_rate(file.metadata);
    for (media_stream &s : file.streams) {
        if (!s.video || s.frame_rate.num > 0)
            continue;
        const header_stream *declared = find_header_stream(header, s.number);
        AVRational rate = declared ? frame_time_rate(declared->time_per_frame) : AVRational{0, 1};
        s.frame_rate = rate.num > 0 ? rate : recorded;
    }
    // The rate the packets' times lie on, where FFmpeg's average misses
    // them (it is found from the first frames' millisecond durations) or
    // there is none.
    for (media_stream &s : file.streams)
        if (s.video)
            s.frame_rate = rate_from_packets(path, s.index, s.frame_rate);
    return true;
}

} // namespace ffrt

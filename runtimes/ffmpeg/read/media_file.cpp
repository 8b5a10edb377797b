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
// Packets read at most after a landing near the end of the file.
constexpr int max_end_packets = 1 << 16;
// Far past the end of any file (microseconds): a seek there lands on the
// last key frame the file's index or its packets know.
constexpr int64_t far_past_any_end = int64_t(1) << 50;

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

// The end of a file as its last packets give it: the second latest end of
// a packet (100 ns of stream time) from a landing near the end of the
// file, so that one damaged time cannot move it; 0 when none is found.
int64_t end_of_packets(demuxer &d) {
    if (d.seek(far_past_any_end) < 0)
        return 0;
    int64_t latest = 0, second = 0;
    for (int n = 0; n < max_end_packets && d.read_packet() == 0; n++) {
        const AVPacket *pkt = d.pkt();
        int64_t t = packet_time(pkt, no_time, 0, no_time);
        const AVStream *stream = d.fmt_ctx()->streams[pkt->stream_index];
        if (t == no_time || stream->time_base.num <= 0 || stream->time_base.den <= 0)
            continue;
        t = av_rescale_q(av_sat_add64(t, std::max<int64_t>(pkt->duration, 0)), stream->time_base,
                         {1, clock_rate});
        if (t > latest) {
            second = latest;
            latest = t;
        } else if (t > second && t < latest) {
            second = t;
        }
    }
    return second;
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
    // The end of the file as its last packets give it, where the header's
    // play duration ends before (a damaged header).
    file.duration = std::max(file.duration, end_of_packets(*d));
    d.reset();
    // The average frame rates, as the ffmpeg command finds them: over the
    // first frames when the header does not give them; and the pictures
    // each decoder holds back.
    std::vector<int> delays(file.streams.size(), 0);
    if (first_video >= 0 && demuxer::open(path, -1, d) == 0 &&
        find_stream_info_of_deliverable(d->fmt_ctx(), file.streams)) {
        for (size_t i = 0; i < file.streams.size(); i++) {
            media_stream &s = file.streams[i];
            const AVStream *stream = d->fmt_ctx()->streams[s.index];
            AVRational rate = stream->avg_frame_rate;
            if (s.video && rate.num > 0 && rate.den > 0)
                s.frame_rate = rate;
            if (s.video && s.deliverable)
                delays[i] = stream->codecpar->video_delay;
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
    // there is none, and where the pictures' times begin.
    std::vector<int64_t> firsts(file.streams.size(), no_time);
    for (size_t i = 0; i < file.streams.size(); i++) {
        media_stream &s = file.streams[i];
        if (!s.video)
            continue;
        stream_timing timing = timing_from_packets(path, s.index, s.frame_rate, delays[i]);
        s.frame_rate = timing.rate;
        s.lead = timing.lead;
        firsts[i] = timing.first;
    }
    // The clock starts at the first picture of the video stream the
    // library reads: the last one offered that has pictures (a file of
    // several bit rates may hold packets for one stream only).
    int64_t first = no_time;
    for (size_t i = file.streams.size(); i-- > 0 && first == no_time;)
        if (file.streams[i].video && file.streams[i].deliverable)
            first = firsts[i];
    for (size_t i = file.streams.size(); i-- > 0 && first == no_time;)
        if (file.streams[i].video)
            first = firsts[i];
    if (first != no_time)
        file.origin = first;
    // Audio is on the video's clock, unless all of it ends before the first
    // video frame (GStreamer's muxer stamps such video 1000 hours late):
    // cut at the origin, it would vanish, so it keeps its own start.
    for (media_stream &s : file.streams)
        if (!s.video && file.origin >= 0 && audio_reaches(path, s.index, file.origin))
            s.origin = file.origin;
    return true;
}

} // namespace ffrt

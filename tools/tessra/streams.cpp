/*
 * Describes an ASF file from its header and, when asked, from its counted payload. summarize
 * builds a file_summary with one entry per stream, names the codecs, and marks the video and audio
 * streams that match what the library opened. The other functions work from that summary:
 * read_stream finds a marked stream, summary_line puts the whole on one line, and refusal_reason
 * explains why a file cannot be used. An unreadable header does not stop summarize; its error is
 * kept for refusal_reason to return.
 */
#include "streams.h"

#include "asf_packets.h"
#include "options.h"
#include "system.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

std::string tag_text(uint16_t tag) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", tag);
    return text;
}

// A listed name that says more than the code itself ("wmv2" does not).
std::string useful_name(std::string listed, const std::string &code) {
    // Trailing blanks go first, or a padded "wmv2 " would differ in length from "WMV2" and pass as
    // a useful name.
    while (!listed.empty() && (listed.back() == ' ' || listed.back() == '\t'))
        listed.pop_back();
    if (listed.size() != code.size())
        return listed;
    // The casts matter because tolower is undefined for negative char values other than EOF.
    for (size_t i = 0; i < code.size(); i++)
        if (std::tolower(static_cast<unsigned char>(listed[i])) !=
            std::tolower(static_cast<unsigned char>(code[i])))
            return listed;
    return "";
}

// The codec list names the codecs of each kind in the order of the
// streams of that kind; the n-th stream of a kind takes the n-th name.
std::string listed_name(const asf_header &header, uint16_t type, size_t nth) {
    // nth drops only on entries of the right type, since && skips the decrement for the others.
    // With nth 1, the first match lowers it to 0 and the second is returned. A list that is too
    // short gives an empty name.
    for (const asf_codec &codec : header.codecs)
        if (codec.type == type && nth-- == 0)
            return codec.name;
    return "";
}

} // namespace

const char *stream_kind_name(asf_stream_kind kind) {
    switch (kind) {
    case asf_stream_kind::video:
        return "video";
    case asf_stream_kind::audio:
        return "audio";
    case asf_stream_kind::command:
        return "command";
    case asf_stream_kind::image:
        return "image";
    case asf_stream_kind::file_transfer:
        return "file transfer";
    case asf_stream_kind::binary:
        return "binary";
    // Leaves the switch for the shared return, which also serves a value outside the enumeration.
    case asf_stream_kind::other:
        break;
    }
    return "other";
}

// Passing the opened file along is what lets streams be marked as read.
file_summary summarize(const media_file &file, bool measure) {
    return summarize(file.path, &file, measure);
}

file_summary summarize(const char *path, const media_file *opened, bool measure) {
    // Stands in when no file is opened, so the tests below need no null checks.
    const media_file none;
    const media_file &file = opened ? *opened : none;
    file_summary summary;
    summary.size = file_size(path);
    summary.header_read = read_asf_header(path, summary.header, summary.header_error);
    const asf_header &header = summary.header;
    summary.duration = header.duration();
    // The rate of the whole file, headers included, rounded to the nearest bit: 1000000 bytes over
    // 62.5 seconds give 128000. It is left alone when the duration is not positive, which also
    // avoids dividing by 0.
    if (summary.duration > 0)
        summary.bitrate = static_cast<uint64_t>(summary.size * 8 / summary.duration + 0.5);
    size_t videos = 0, audios = 0;
    int last_video = -1, last_audio = -1;
    for (const asf_stream &stream : header.streams) {
        stream_summary entry;
        entry.stream = stream;
        if (stream.kind == asf_stream_kind::video) {
            entry.codec = fourcc_text(stream.fourcc);
            // The counter moves on for each video stream, named or not, to stay in step with the
            // codec list. An empty result falls back to the known codecs, and may stay empty.
            entry.codec_name = useful_name(listed_name(header, 1, videos++), entry.codec);
            if (entry.codec_name.empty() && known_video_codec(stream.fourcc))
                entry.codec_name = known_video_codec(stream.fourcc);
            // The library reads the last video stream it takes; it takes
            // the stream's own geometry, and has frames of it (a stream
            // it measured and left unread keeps its geometry).
            if (file.has_video() && stream.width == file.width &&
                std::abs(stream.height) == std::abs(file.height))
                last_video = static_cast<int>(summary.streams.size());
        } else if (stream.kind == asf_stream_kind::audio) {
            entry.codec = tag_text(stream.format_tag);
            entry.codec_name = useful_name(listed_name(header, 2, audios++), entry.codec);
            if (!entry.stream.bitrate)
                entry.stream.bitrate = stream.bytes_per_second * 8;
            if (entry.codec_name.empty() && known_audio_codec(stream.format_tag))
                entry.codec_name = known_audio_codec(stream.format_tag);
            // Audio is matched by sample rate alone. The size of the list is the index this entry
            // gets when it is pushed below, and a later match replaces an earlier one, so at most
            // one audio stream is marked.
            if (file.has_audio() && stream.sample_rate == file.audio.nSamplesPerSec)
                last_audio = static_cast<int>(summary.streams.size());
        }
        summary.streams.push_back(entry);
    }
    if (last_video >= 0)
        summary.streams[last_video].read = true;
    if (last_audio >= 0)
        summary.streams[last_audio].read = true;
    // A bit rate the header does not give (FFmpeg's muxer gives none for
    // video) is the stream's payload bytes over the file's duration.
    bool missing = false;
    // Without measuring, a stream whose rate the header lacks keeps 0.
    if (!measure)
        return summary;
    for (const stream_summary &entry : summary.streams)
        missing = missing || entry.stream.bitrate == 0;
    stream_bytes counts;
    // The order of the tests spares the count unless some rate is missing and there is a duration
    // to divide by; counts is used only if counting succeeded. 500000 bytes over 40 seconds give
    // 100000 b/s, and larger results stop at UINT32_MAX.
    if (missing && summary.duration > 0 && count_stream_bytes(path, header, counts))
        for (stream_summary &entry : summary.streams)
            if (entry.stream.bitrate == 0 && counts.bytes[entry.stream.number] > 0)
                entry.stream.bitrate = static_cast<uint32_t>(std::min<double>(
                    UINT32_MAX, counts.bytes[entry.stream.number] * 8 / summary.duration + 0.5));
    return summary;
}

// The first reason that applies is returned, and an empty string means none was found. The
// broadcast test comes before the seekable one so that a live file gets the more specific message.
std::string refusal_reason(const char *path, const file_summary &summary) {
    const asf_header &header = summary.header;
    if (!summary.header_read)
        return summary.header_error;
    if (header.content_encrypted)
        return "the file is encrypted (DRM)";
    if (header.has_file_properties && header.broadcast)
        return "the file is a live broadcast, not seekable";
    if (header.has_file_properties && !header.seekable)
        return "the file is not seekable";
    stream_bytes counts;
    // A packet count of 0 in the header settles it without counting. If counting fails, nothing is
    // concluded from it.
    if ((header.has_file_properties && header.data_packets == 0) ||
        (count_stream_bytes(path, header, counts) && counts.packets == 0))
        return "the file holds no data packets";
    bool media = false;
    for (const stream_summary &entry : summary.streams)
        media = media || entry.stream.kind == asf_stream_kind::video ||
                entry.stream.kind == asf_stream_kind::audio;
    return media ? "" : "the file has no video or audio stream";
}

// The pointer leads into summary.streams, so it holds only while the summary lives and its list is
// unchanged. Callers must expect null when no stream of the kind was marked.
const stream_summary *read_stream(const file_summary &summary, asf_stream_kind kind) {
    for (const stream_summary &entry : summary.streams)
        if (entry.read && entry.stream.kind == kind)
            return &entry;
    return nullptr;
}

std::string summary_line(const char *path, const media_file &file, const file_summary &summary) {
    std::string line = path;
    // Without a duration from the header, the length comes from the frames: 300 frames at 25 a
    // second make 12 seconds. With neither, it is 0.
    double seconds = summary.duration > 0  ? summary.duration
                     : file.frame_rate > 0 ? file.frame_count / file.frame_rate
                                           : 0;
    line += "  " + clock_text(seconds) + "  " + size_text(summary.size);
    std::string codecs;
    for (const stream_summary &entry : summary.streams) {
        // summarize sets a codec for video and audio streams only, so past this test a stream that
        // is not video is audio. Two streams might read "WMV2 320x240, 0x0161 44100 Hz 2
        // channels".
        if (entry.codec.empty())
            continue;
        codecs += codecs.empty() ? "  " : ", ";
        const asf_stream &s = entry.stream;
        if (s.kind == asf_stream_kind::video)
            codecs += entry.codec + " " + std::to_string(s.width) + "x" +
                      std::to_string(std::abs(s.height));
        else
            codecs += entry.codec + " " + std::to_string(s.sample_rate) + " Hz " +
                      count_text(s.channels, "channel", "channels");
    }
    return line + codecs;
}

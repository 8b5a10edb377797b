// tessra info: what the library reports about each file.
#include "attributes.h"
#include "commands.h"
#include "exit_codes.h"
#include "json.h"
#include "media.h"
#include "options.h"
#include "streams.h"
#include "system.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What print_text and json_object need to know about one opened file. The attributes array runs
// parallel to text_attributes: entry i holds the value of the attribute named there at i.
struct file_report {
    media_file file;
    file_summary summary;
    std::string attributes[text_attribute_count];
};

// The buffer starts zeroed and its last byte is forced to zero, so it ends as a string even if the
// getter writes nothing or fills it completely. The values are converted to UTF-8 because
// json_string replaces bytes that are not.
void read_attributes(file_report &report) {
    for (size_t i = 0; i < text_attribute_count; i++) {
        char buffer[text_attribute_buffer] = {};
        text_attributes[i].get(report.file.handle, buffer);
        buffer[text_attribute_buffer - 1] = 0;
        report.attributes[i] = ansi_to_utf8(buffer);
    }
}

// A rate of 0 gives 0 seconds instead of a division by zero. Otherwise 441000 sample frames at
// 44100 Hz make 10 seconds.
double audio_seconds(const media_file &file) {
    return file.audio.nSamplesPerSec
               ? static_cast<double>(file.sample_count) / file.audio.nSamplesPerSec
               : 0;
}

double video_seconds(const media_file &file) {
    return file.frame_rate > 0 ? file.frame_count / file.frame_rate : 0;
}

// What the library decodes the sound from, and to: "Windows Media Audio
// V8 (0x0161) as PCM".
std::string audio_format_name(const file_report &report) {
    char pcm[32];
    uint16_t tag = report.file.audio.wFormatTag;
    // With tag 1 the format string has no conversion, and the extra argument is ignored. Other
    // tags show as four hex digits.
    std::snprintf(pcm, sizeof pcm, tag == 1 ? "PCM" : "format 0x%04x", tag);
    // When no audio stream is found to be the one read, just the decoded format can be named.
    const stream_summary *stream = read_stream(report.summary, asf_stream_kind::audio);
    if (!stream)
        return pcm;
    std::string codec = stream->codec_name.empty()
                            ? stream->codec
                            : stream->codec_name + " (" + stream->codec + ")";
    return codec + " as " + pcm;
}

// The ratio the rate is, when one is within a part in 10^9 of it.
bool exact_ratio(double rate, ratio &r) {
    // r is filled in even when the answer is false, so callers must look at the result before
    // using it. The numerator test rejects an empty ratio, and the tolerance grows with the rate:
    // at 25 fps it is 0.000000025.
    r = rate_ratio(rate);
    return r.numerator > 0 &&
           std::fabs(static_cast<double>(r.numerator) / r.denominator - rate) <= 1e-9 * rate;
}

// "25 fps", "29.97 fps (30000/1001)", "3.0000003 fps": as many digits as
// tell the rate from its neighbours.
std::string rate_text(double rate) {
    char text[64];
    // Tries 7 to 11 significant digits and stops at the first text that reads back within a part
    // in 10^9. 25 stops at once, as %g drops trailing zeros. 3.0000003 reads as 3 with seven
    // digits, too far off, and is kept with eight. If none is close enough, the 11-digit text
    // stays.
    int digits = 7;
    for (; digits < 12; digits++) {
        std::snprintf(text, sizeof text, "%.*g", digits, rate);
        if (std::fabs(std::strtod(text, nullptr) - rate) <= 1e-9 * rate)
            break;
    }
    std::string shown = text;
    ratio r;
    // A whole rate has denominator 1 and is shown without a ratio, since it would only repeat the
    // number.
    if (exact_ratio(rate, r) && r.denominator > 1)
        return shown + " fps (" + ratio_text(r) + ")";
    return shown + " fps";
}

// The header's attributes other than the six the library reads.
bool library_attribute(const asf_attribute &attribute) {
    static const char *const names[] = {"Title",       "Author",   "Copyright",
                                        "Description", "WM/Genre", "WM/Year"};
    // An attribute tied to one stream is listed even if it shares a name with one of the six,
    // because those belong to the file as a whole.
    if (attribute.stream != 0)
        return false;
    for (const char *name : names)
        if (attribute.name == name)
            return true;
    return false;
}

// With all unset, the attributes that print_text has already shown through the library are left
// out. print_refused sets it, because for a refused file nothing was read through the library and
// the header is the sole source.
void print_header_attributes(const asf_header &header, bool all) {
    for (const asf_attribute &attribute : header.attributes) {
        if (!all && library_attribute(attribute))
            continue;
        std::string name = attribute.name;
        if (attribute.stream)
            name += " (stream " + std::to_string(attribute.stream) + ")";
        std::printf("  %-12s %s:%s%s\n", "attribute", name.c_str(),
                    attribute.value.empty() ? "" : " ", attribute.value.c_str());
    }
}

// Unlike the text output, this keeps the names the library also reads, so a JSON reader finds the
// header's complete list here. An empty list gives "[]".
std::string json_attributes(const asf_header &header) {
    std::string out = "[";
    for (size_t i = 0; i < header.attributes.size(); i++) {
        const asf_attribute &a = header.attributes[i];
        out += (i ? ", " : "") + std::string("{\"name\": ") + json_string(a.name) +
               ", \"value\": " + json_string(a.value) +
               ", \"stream\": " + std::to_string(a.stream) + "}";
    }
    return out + "]";
}

// Builds one line from whatever is known: an empty codec, an empty codec name or a bit rate of 0
// is left out rather than shown blank. Whether the library reads the stream is said for video and
// audio alone.
std::string stream_text(const stream_summary &entry) {
    const asf_stream &s = entry.stream;
    std::string text = stream_kind_name(s.kind);
    if (!entry.codec.empty()) {
        text += ", " + entry.codec;
        if (!entry.codec_name.empty())
            text += " (" + entry.codec_name + ")";
    }
    // A negative height marks the row order of a Windows bitmap, not a size, so the sign is
    // dropped: -480 shows as 480.
    if (s.kind == asf_stream_kind::video)
        text += ", " + std::to_string(s.width) + "x" +
                std::to_string(s.height < 0 ? -s.height : s.height);
    else if (s.kind == asf_stream_kind::audio)
        text += ", " + std::to_string(s.sample_rate) + " Hz, " +
                count_text(s.channels, "channel", "channels");
    if (s.bitrate)
        text += ", " + bitrate_text(s.bitrate);
    if (s.kind == asf_stream_kind::video || s.kind == asf_stream_kind::audio)
        text += entry.read ? ", read" : ", not read by the library";
    return text;
}

// The video and audio lines give what the library delivers after decoding, while the stream lines
// give what the header declares. The two can differ, for instance in the audio format.
void print_text(const file_report &report) {
    const media_file &file = report.file;
    const file_summary &summary = report.summary;
    std::printf("%s\n", file.path);
    std::string overall = size_text(summary.size);
    // Without a known duration, the line stops at the size, and the bit rate goes too.
    if (summary.duration > 0)
        overall += ", " + clock_text(summary.duration) + ", " + bitrate_text(summary.bitrate);
    std::printf("  file         %s\n", overall.c_str());
    if (file.has_video())
        std::printf("  video        %dx%d, %d bits per pixel, %s, %s, %s\n", file.width,
                    file.height, file.bits_per_pixel, rate_text(file.frame_rate).c_str(),
                    count_text(file.frame_count, "frame", "frames").c_str(),
                    clock_text(video_seconds(file)).c_str());
    else
        std::printf("  video        none\n");
    if (file.has_audio())
        std::printf("  audio        %s, %u Hz, %s, %u bits, %s, %s\n",
                    audio_format_name(report).c_str(), file.audio.nSamplesPerSec,
                    count_text(file.audio.nChannels, "channel", "channels").c_str(),
                    file.audio.wBitsPerSample,
                    count_text(file.sample_count, "sample frame", "sample frames").c_str(),
                    clock_text(audio_seconds(file)).c_str());
    else
        std::printf("  audio        none\n");
    for (const stream_summary &entry : summary.streams) {
        std::string name = "stream " + std::to_string(entry.stream.number);
        std::printf("  %-12s %s\n", name.c_str(), stream_text(entry).c_str());
    }
    // An attribute without a value still gets its name on a line, so the list has the same rows
    // for every opened file.
    for (size_t i = 0; i < text_attribute_count; i++) {
        if (report.attributes[i].empty())
            std::printf("  %s\n", text_attributes[i].name);
        else
            std::printf("  %-12s %s\n", text_attributes[i].name, report.attributes[i].c_str());
    }
    print_header_attributes(summary.header, false);
}

// A file the library refuses: what its header holds, and why.
void print_refused(const char *path, const file_summary &summary, const std::string &message) {
    std::printf("%s\n", path);
    std::string overall = size_text(summary.size);
    if (summary.duration > 0)
        overall += ", " + clock_text(summary.duration) + ", " + bitrate_text(summary.bitrate);
    std::printf("  file         %s\n", overall.c_str());
    std::printf("  library      refuses the file: %s\n", message.c_str());
    for (const stream_summary &entry : summary.streams) {
        std::string name = "stream " + std::to_string(entry.stream.number);
        std::printf("  %-12s %s\n", name.c_str(), stream_text(entry).c_str());
    }
    print_header_attributes(summary.header, true);
}

// The codec the library decodes a stream from: its tag and name.
std::string json_codec(const stream_summary *stream) {
    // Null stands for no stream being read; a stream without a codec name still gives its tag,
    // with a null name.
    if (!stream)
        return "null";
    return "{\"format_tag\": " + std::to_string(stream->stream.format_tag) + ", \"name\": " +
           (stream->codec_name.empty() ? std::string("null") : json_string(stream->codec_name)) +
           "}";
}

// Mirrors stream_text, but with fixed keys per kind: video has a fourcc and a size, audio a
// numeric format tag, rate and channels. Unknown names and bit rates become null, so a reader can
// tell them from real values.
std::string json_stream(const stream_summary &entry) {
    const asf_stream &s = entry.stream;
    std::string out = "{\"number\": " + std::to_string(s.number) +
                      ", \"type\": " + json_string(stream_kind_name(s.kind));
    if (s.kind == asf_stream_kind::video)
        out += ", \"fourcc\": " + json_string(entry.codec) +
               ", \"width\": " + std::to_string(s.width) +
               ", \"height\": " + std::to_string(s.height < 0 ? -s.height : s.height);
    else if (s.kind == asf_stream_kind::audio)
        out += ", \"format_tag\": " + std::to_string(s.format_tag) +
               ", \"sample_rate\": " + std::to_string(s.sample_rate) +
               ", \"channels\": " + std::to_string(s.channels);
    if (s.kind == asf_stream_kind::video || s.kind == asf_stream_kind::audio)
        out += ", \"codec_name\": " +
               (entry.codec_name.empty() ? std::string("null") : json_string(entry.codec_name));
    out += ", \"bit_rate\": " + (s.bitrate ? std::to_string(s.bitrate) : std::string("null"));
    out += std::string(", \"read\": ") + (entry.read ? "true" : "false");
    return out + "}";
}

// The ratio is a JSON string, and null when no ratio is close enough to the rate. Whole rates get
// one too, unlike in rate_text.
std::string frame_rate_ratio(double rate) {
    ratio r;
    return exact_ratio(rate, r) ? json_string(ratio_text(r)) : "null";
}

std::string json_streams(const file_summary &summary) {
    std::string out = "[";
    for (size_t i = 0; i < summary.streams.size(); i++)
        out += (i ? ", " : "") + json_stream(summary.streams[i]);
    return out + "]";
}

// Uses the keys of json_object where it can, with video and audio null, so a reader can treat both
// kinds of entry alike. It adds "error" and leaves out "attributes", which are read through the
// opened file.
std::string json_refused(const char *path, const file_summary &summary,
                         const std::string &message) {
    std::string out = "{\"file\": " + json_string(path) + ", \"error\": " + json_string(message);
    out += ", \"size\": " + std::to_string(summary.size);
    out += ", \"duration\": " + (summary.duration > 0 ? json_number(summary.duration) : "null");
    out += ", \"bit_rate\": " + (summary.bitrate ? std::to_string(summary.bitrate) : "null");
    out += ", \"video\": null, \"audio\": null, \"streams\": " + json_streams(summary);
    return out + ", \"header_attributes\": " + json_attributes(summary.header) + "}";
}

std::string json_object(const file_report &report) {
    const media_file &file = report.file;
    const file_summary &summary = report.summary;
    std::string out = "{\"file\": " + json_string(file.path);
    out += ", \"size\": " + std::to_string(summary.size);
    // A duration or bit rate of 0 means unknown and is written as null, as in json_refused.
    out += ", \"duration\": " + (summary.duration > 0 ? json_number(summary.duration) : "null");
    out += ", \"bit_rate\": " + (summary.bitrate ? std::to_string(summary.bitrate) : "null");
    out += ", \"video\": ";
    if (file.has_video())
        out += "{\"width\": " + std::to_string(file.width) +
               ", \"height\": " + std::to_string(file.height) +
               ", \"bits_per_pixel\": " + std::to_string(file.bits_per_pixel) +
               ", \"frame_rate\": " + json_number(file.frame_rate) +
               ", \"frame_rate_ratio\": " + frame_rate_ratio(file.frame_rate) +
               ", \"frame_count\": " + std::to_string(file.frame_count) +
               ", \"duration\": " + json_number(video_seconds(file)) + "}";
    else
        out += "null";
    out += ", \"audio\": ";
    if (file.has_audio())
        out += "{\"format_tag\": " + std::to_string(file.audio.wFormatTag) +
               ", \"sample_rate\": " + std::to_string(file.audio.nSamplesPerSec) +
               ", \"channels\": " + std::to_string(file.audio.nChannels) +
               ", \"bits_per_sample\": " + std::to_string(file.audio.wBitsPerSample) +
               ", \"block_align\": " + std::to_string(file.audio.nBlockAlign) +
               ", \"codec\": " + json_codec(read_stream(summary, asf_stream_kind::audio)) +
               ", \"sample_frame_count\": " + std::to_string(file.sample_count) +
               ", \"duration\": " + json_number(audio_seconds(file)) + "}";
    else
        out += "null";
    out += ", \"streams\": " + json_streams(summary);
    out += ", \"attributes\": {";
    // Every name in the table becomes a key, with an empty string when the file has no value for
    // it.
    for (size_t i = 0; i < text_attribute_count; i++) {
        if (i)
            out += ", ";
        out += json_string(text_attributes[i].name) + ": " + json_string(report.attributes[i]);
    }
    return out + "}, \"header_attributes\": " + json_attributes(summary.header) + "}";
}

// Says why the library refuses the file, and shows what its header holds.
void show_refused(const char *path, const file_summary &summary, const std::string &problem,
                  bool json, bool &first) {
    // The header may explain the refusal better than the library does. When it yields a reason,
    // that is appended after a colon, and the same message goes to both the report and the output.
    std::string reason = refusal_reason(path, summary);
    std::string message = reason.empty() ? problem : problem + ": " + reason;
    report("info", path, message);
    if (json) {
        std::printf("%s\n  %s", first ? "" : ",", json_refused(path, summary, message).c_str());
    } else {
        if (!first)
            std::printf("\n");
        print_refused(path, summary, message);
    }
    // first is the caller's variable: clearing it makes the next file print its comma or blank
    // line.
    first = false;
}

} // namespace

// Handles the files one by one and goes on after a failure, so one bad file does not hide the
// others; the exit status still ends as a failure. Each file's entry is printed before the next is
// opened.
int run_info(int argc, char **argv) {
    bool json = false;
    const option_row options[] = {
        {"json", option_kind::flag, &json, "", "print a JSON array, one object per file"},
    };
    const command_syntax syntax = {"info",
                                   "FILE...",
                                   "Shows each file's video, audio and text attributes.",
                                   1,
                                   SIZE_MAX,
                                   options,
                                   sizeof options / sizeof options[0]};
    std::vector<const char *> files;
    int status = exit_ok;
    if (!parse_command_line(syntax, argc, argv, files, status))
        return status;

    // True until something has been printed for a file. It decides whether a separator goes before
    // the next entry: a comma in JSON, a blank line in text.
    bool first = true;
    if (json)
        std::printf("[");
    for (const char *path : files) {
        file_report report;
        std::string problem;
        bool refused = false;
        if (!media_open("info", path, report.file, &problem, &refused)) {
            status = exit_failure;
            // A file the library refuses still shows what its header holds.
            file_summary summary;
            // Summarized from the path, as there is no open file to pass. Any other failure leaves
            // the summary empty, and header_read then keeps it from being shown.
            if (refused)
                summary = summarize(path, nullptr);
            if (refused && summary.header_read) {
                show_refused(path, summary, problem, json, first);
            } else {
                // A refusal is left to the caller to report, so that the header's reason can be
                // added to it. The leading :: is needed because the local variable report hides
                // the function of that name.
                if (refused)
                    ::report("info", path, problem);
                // The array keeps an entry for every file named.
                if (json)
                    std::printf("%s\n  {\"file\": %s, \"error\": %s}", first ? "" : ",",
                                json_string(path).c_str(), json_string(problem).c_str());
            }
            // In JSON an entry has been printed by now, so the next one needs a comma. In text a
            // plain failure put nothing in the listing, so first keeps its value and no stray
            // blank line appears.
            first = first && !json;
            continue;
        }
        read_attributes(report);
        report.summary = summarize(report.file);
        if (json) {
            std::printf("%s\n  %s", first ? "" : ",", json_object(report).c_str());
        } else {
            if (!first)
                std::printf("\n");
            print_text(report);
        }
        first = false;
        // Reached only for files that opened; the failure branch has already moved on to the next
        // path.
        media_close(report.file);
    }
    if (json)
        std::printf("%s]\n", first ? "" : "\n");
    return status;
}

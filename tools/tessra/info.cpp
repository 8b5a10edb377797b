// tessra info: what the library reports about each file.
#include "attributes.h"
#include "commands.h"
#include "exit_codes.h"
#include "json.h"
#include "media.h"
#include "options.h"
#include "streams.h"
#include "system.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct file_report {
    media_file file;
    file_summary summary;
    std::string attributes[text_attribute_count];
};

void read_attributes(file_report &report) {
    for (size_t i = 0; i < text_attribute_count; i++) {
        char buffer[text_attribute_buffer] = {};
        text_attributes[i].get(report.file.handle, buffer);
        buffer[text_attribute_buffer - 1] = 0;
        report.attributes[i] = ansi_to_utf8(buffer);
    }
}

double audio_seconds(const media_file &file) {
    return file.audio.nSamplesPerSec
               ? static_cast<double>(file.sample_count) / file.audio.nSamplesPerSec
               : 0;
}

double video_seconds(const media_file &file) {
    return file.frame_rate > 0 ? file.frame_count / file.frame_rate : 0;
}

std::string audio_format_name(uint16_t tag) {
    char text[48];
    std::snprintf(text, sizeof text, "%s (tag 0x%04x)", tag == 1 ? "PCM" : "format", tag);
    return text;
}

// "25 fps", "29.97 fps (30000/1001)".
std::string rate_text(double rate) {
    char text[64];
    ratio r = rate_ratio(rate);
    if (r.denominator == 1 && static_cast<double>(r.numerator) == rate)
        std::snprintf(text, sizeof text, "%.7g fps", rate);
    else
        std::snprintf(text, sizeof text, "%.7g fps (%s)", rate, ratio_text(r).c_str());
    return text;
}

std::string stream_text(const stream_summary &entry) {
    const asf_stream &s = entry.stream;
    std::string text = stream_kind_name(s.kind);
    if (!entry.codec.empty()) {
        text += ", " + entry.codec;
        if (!entry.codec_name.empty())
            text += " (" + entry.codec_name + ")";
    }
    if (s.kind == asf_stream_kind::video)
        text += ", " + std::to_string(s.width) + "x" +
                std::to_string(s.height < 0 ? -s.height : s.height);
    else if (s.kind == asf_stream_kind::audio)
        text += ", " + std::to_string(s.sample_rate) + " Hz, " +
                count_text(s.channels, "channel", "channels");
    if (s.bitrate)
        text += ", " + bitrate_text(s.bitrate);
    text += entry.read ? ", read" : ", not read by the library";
    return text;
}

void print_text(const file_report &report) {
    const media_file &file = report.file;
    const file_summary &summary = report.summary;
    std::printf("%s\n", file.path);
    std::string overall = size_text(summary.size);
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
                    audio_format_name(file.audio.wFormatTag).c_str(), file.audio.nSamplesPerSec,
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
    for (size_t i = 0; i < text_attribute_count; i++) {
        if (report.attributes[i].empty())
            std::printf("  %s\n", text_attributes[i].name);
        else
            std::printf("  %-12s %s\n", text_attributes[i].name, report.attributes[i].c_str());
    }
}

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

std::string json_object(const file_report &report) {
    const media_file &file = report.file;
    const file_summary &summary = report.summary;
    std::string out = "{\"file\": " + json_string(file.path);
    out += ", \"size\": " + std::to_string(summary.size);
    out += ", \"duration\": " + (summary.duration > 0 ? json_number(summary.duration) : "null");
    out += ", \"bit_rate\": " + (summary.bitrate ? std::to_string(summary.bitrate) : "null");
    out += ", \"video\": ";
    if (file.has_video())
        out += "{\"width\": " + std::to_string(file.width) +
               ", \"height\": " + std::to_string(file.height) +
               ", \"bits_per_pixel\": " + std::to_string(file.bits_per_pixel) +
               ", \"frame_rate\": " + json_number(file.frame_rate) +
               ", \"frame_rate_ratio\": " + json_string(ratio_text(rate_ratio(file.frame_rate))) +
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
               ", \"sample_frame_count\": " + std::to_string(file.sample_count) +
               ", \"duration\": " + json_number(audio_seconds(file)) + "}";
    else
        out += "null";
    out += ", \"streams\": [";
    for (size_t i = 0; i < summary.streams.size(); i++)
        out += (i ? ", " : "") + json_stream(summary.streams[i]);
    out += "], \"attributes\": {";
    for (size_t i = 0; i < text_attribute_count; i++) {
        if (i)
            out += ", ";
        out += json_string(text_attributes[i].name) + ": " + json_string(report.attributes[i]);
    }
    return out + "}}";
}

} // namespace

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

    bool first = true;
    if (json)
        std::printf("[");
    for (const char *path : files) {
        file_report report;
        std::string problem;
        if (!media_open("info", path, report.file, json ? &problem : nullptr)) {
            status = exit_failure;
            if (json) {
                // The array keeps an entry for every file named.
                std::printf("%s\n  {\"file\": %s, \"error\": %s}", first ? "" : ",",
                            json_string(path).c_str(), json_string(problem).c_str());
                first = false;
            }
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
        media_close(report.file);
    }
    if (json)
        std::printf("%s]\n", first ? "" : "\n");
    return status;
}

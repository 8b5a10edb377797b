// tessra info: what the library reports about each file.
#include "attributes.h"
#include "commands.h"
#include "exit_codes.h"
#include "json.h"
#include "media.h"
#include "options.h"
#include "system.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct file_report {
    media_file file;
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

void print_text(const file_report &report) {
    const media_file &file = report.file;
    std::printf("%s\n", file.path);
    if (file.width > 0 && file.height > 0)
        std::printf("  video        %dx%d, %d bits per pixel, %.7g fps, %u frames, %s\n",
                    file.width, file.height, file.bits_per_pixel, file.frame_rate, file.frame_count,
                    clock_text(video_seconds(file)).c_str());
    else
        std::printf("  video        none\n");
    if (file.has_audio())
        std::printf("  audio        %s, %u Hz, %u channels, %u bits, %u samples, %s\n",
                    audio_format_name(file.audio.wFormatTag).c_str(), file.audio.nSamplesPerSec,
                    file.audio.nChannels, file.audio.wBitsPerSample, file.sample_count,
                    clock_text(audio_seconds(file)).c_str());
    else
        std::printf("  audio        none\n");
    for (size_t i = 0; i < text_attribute_count; i++) {
        if (report.attributes[i].empty())
            std::printf("  %s\n", text_attributes[i].name);
        else
            std::printf("  %-12s %s\n", text_attributes[i].name, report.attributes[i].c_str());
    }
}

std::string json_object(const file_report &report) {
    const media_file &file = report.file;
    std::string out = "{\"file\": " + json_string(file.path);
    out += ", \"video\": ";
    if (file.width > 0 && file.height > 0)
        out += "{\"width\": " + std::to_string(file.width) +
               ", \"height\": " + std::to_string(file.height) +
               ", \"bits_per_pixel\": " + std::to_string(file.bits_per_pixel) +
               ", \"frame_rate\": " + json_number(file.frame_rate) +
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
               ", \"sample_count\": " + std::to_string(file.sample_count) +
               ", \"duration\": " + json_number(audio_seconds(file)) + "}";
    else
        out += "null";
    out += ", \"attributes\": {";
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
        if (!media_open("info", path, report.file)) {
            status = exit_failure;
            continue;
        }
        read_attributes(report);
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

// What a file holds beyond what the library reads: its size, duration and
// every stream of its header with the codec's code and name, and which of
// them the library reads.
#ifndef TESSRA_TOOL_STREAMS_H
#define TESSRA_TOOL_STREAMS_H

#include "asf_header.h"
#include "media.h"

#include <string>
#include <vector>

struct stream_summary {
    asf_stream stream;      // its bitrate from the packets when the header gives none
    std::string codec;      // "WMV2", "0x0161", "" for other kinds
    std::string codec_name; // "Windows Media Video 8", "" when unknown
    bool read = false;      // the stream the library reads
};

struct file_summary {
    uint64_t size = 0;        // bytes on disk
    double duration = 0;      // seconds, from the header (0: unknown)
    uint64_t bitrate = 0;     // of the whole file: size over duration
    bool header_read = false; // the header parsed
    std::string header_error; // why it did not
    asf_header header;
    std::vector<stream_summary> streams;
};

// The summary of a file from its header, read again by the command; with
// the file as the library opened it (else null), which streams it reads.
// With measure, a stream's bit rate that the header does not give comes
// from its packets (a walk through the whole file).
file_summary summarize(const char *path, const media_file *file, bool measure = true);
file_summary summarize(const media_file &file, bool measure = true);

// Why the library would refuse the file, as far as its header tells:
// "the file is encrypted (DRM)", ...; "" when it tells nothing.
std::string refusal_reason(const char *path, const file_summary &summary);

// The summary's stream that the library reads of the kind, or null.
const stream_summary *read_stream(const file_summary &summary, asf_stream_kind kind);

// "video", "audio", "command", ...
const char *stream_kind_name(asf_stream_kind kind);

// "clip.wmv  0:04.000  1.2 MB  WMV2 320x240, WMA V2 44100 Hz 2 ch": one
// line for the top of a contact sheet.
std::string summary_line(const char *path, const media_file &file, const file_summary &summary);

#endif

// An ASF file as FFmpeg's demuxer describes it at opening: its ASF streams
// in header order (cover pictures, which FFmpeg shows as streams, are
// none), its text attributes, and the clock's origin (the first picture's
// time of the video stream read). Read once per open file and shared, read-only, by the
// reader, its profile and its header information.
#ifndef TESSRA_FFMPEG_MEDIA_FILE_H
#define TESSRA_FFMPEG_MEDIA_FILE_H

#include "ffmpeg.h"
#include "media_type.h"
#include "read/asf_header.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ffrt {

struct media_stream {
    int index = 0;      // FFmpeg's stream index
    WORD number = 0;    // the ASF stream number
    bool video = false; // else audio
    AVCodecID codec = AV_CODEC_ID_NONE;
    uint32_t codec_tag = 0;
    AVRational frame_rate = {0, 1};    // video: the rate of its frame grid (stream_timing)
    int lead = 0;                      // video: packet times before its first picture's
    int width = 0, height = 0;         // video
    int sample_rate = 0, channels = 0; // audio, as coded
    int64_t bit_rate = 0;
    int64_t origin = -1; // audio: the clock's origin it keeps; -1: its own first sample
    // False when its payloads are encrypted or the file holds no packet:
    // the stream is listed, and nothing of it is decoded.
    bool readable = true;
    bool deliverable = false; // readable and offered by the reader (picture_budget.h)
};

struct media_file {
    std::string path; // UTF-8
    file_properties properties;
    bool have_properties = false;
    std::vector<media_stream> streams; // video and audio streams only
    AVDictionary *metadata = nullptr;  // as the demuxer named it
    int64_t origin = -1;               // 100 ns of stream time; -1: no video
    // 100 ns: the demuxer's (the header's play duration), or the end of
    // the last packets where they run later; 0 unknown.
    int64_t duration = 0;
    ~media_file();
};

// Reads the description of `path`. False when it is not an ASF file
// FFmpeg can open.
bool read_media_file(const std::string &path, media_file &file);

} // namespace ffrt

#endif

// A written file as FFmpeg's libraries read it back in this process:
// each stream's parameters and packets, and the decoded audio of the
// first audio stream.
#ifndef TESSRA_TESTS_FFMPEG_WRITER_DECODED_FILE_H
#define TESSRA_TESTS_FFMPEG_WRITER_DECODED_FILE_H

#include <cstdint>
#include <string>
#include <vector>

struct file_stream {
    bool video = false;
    std::string codec;      // FFmpeg's codec name
    uint32_t codec_tag = 0; // FOURCC or format tag
    int width = 0, height = 0;
    int sample_rate = 0, channels = 0;
    int64_t bit_rate = 0;
    std::vector<int64_t> packet_ms; // presentation times in the file, ms
    std::vector<bool> key;
};

struct decoded_file {
    bool opened = false;
    std::vector<file_stream> streams;
    std::vector<std::vector<float>> audio; // per channel, of the first audio stream
};

decoded_file decode_file(const std::string &path);

#endif

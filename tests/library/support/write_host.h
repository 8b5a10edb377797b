// Writing files through libtessra.so as a host does, with what a test
// needs to check them afterwards: the frames as they were written, and
// the file as ffprobe sees it.
#ifndef TESSRA_TESTS_FFMPEG_WRITE_HOST_H
#define TESSRA_TESTS_FFMPEG_WRITE_HOST_H

#include "tessra.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t FOURCC_WMV1 = 0x31564D57;
constexpr uint32_t FOURCC_WMV2 = 0x32564D57;
constexpr uint32_t FOURCC_MP43 = 0x3334504D;
constexpr uint32_t FOURCC_MP42 = 0x3234504D;
constexpr uint32_t TAG_WMA1 = 0x0160;
constexpr uint32_t TAG_WMA2 = 0x0161;

// What a host asks wm_create for, and how much it writes.
struct write_request {
    uint32_t fourcc = 0;
    int32_t width = 0; // 0: no video
    int32_t height = 0;
    int32_t bits_per_pixel = 24;
    double frame_rate = 25;
    uint32_t video_bitrate = 0;
    uint32_t format_tag = 0;
    uint32_t sample_rate = 0; // 0: no audio
    uint32_t channels = 0;
    uint32_t audio_bitrate = 0;
    double seconds = 1;
    bool attributes = false; // the six texts of write_texts()
};

// The six texts the writing tests store, by their ASF names.
struct named_text {
    const char *asf_name;
    const char *ffmpeg_key; // what FFmpeg's demuxer calls it
    std::string text;
};
const std::vector<named_text> &write_texts();

struct written {
    std::string error; // wm_create's message
    bool created = false;
    int refused_writes = 0;                     // writes that returned 0
    int32_t closed = -1;                        // wm_close's result
    int64_t frames = 0;                         // video frames handed over
    int64_t sample_frames = 0;                  // audio sample frames handed over
    std::vector<std::vector<uint8_t>> pictures; // each frame as top-down BGR24
};

// Writes `seconds` of a moving picture and the tone (tone.h), the audio
// in buffers of one frame's time (or of varying length without video),
// video and audio alternating as a host interleaves them.
written write_file(const std::string &path, const write_request &request);

// The moving picture's frame `index` as the host hands it over: a
// bottom-up DIB at 3 or 4 bytes a pixel. `top_down` receives the same
// picture as top-down BGR24.
std::vector<uint8_t> host_frame(int width, int height, int bytes_per_pixel, int index,
                                std::vector<uint8_t> *top_down = nullptr);

double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

// ffprobe's view of a file's streams, one record each.
struct probed_stream {
    std::string type; // "video" or "audio"
    std::string codec;
    uint32_t codec_tag = 0;
    int width = 0, height = 0;
    int sample_rate = 0, channels = 0;
    int64_t bit_rate = 0;
    std::vector<int64_t> packet_ms;
    std::vector<bool> key;
};
std::vector<probed_stream> probe_streams(const std::string &path);
// The file's tags as FFmpeg names them.
std::vector<std::pair<std::string, std::string>> probe_tags(const std::string &path);

// The time in milliseconds the file gives video frame `index` written at
// `rate`: the library's stamp, rounded to the file's milliseconds.
int64_t frame_ms(int64_t index, double rate);

#endif

// Real Windows Media files for tests, made at test time with the ffmpeg
// command, and FFmpeg's own decode of them to check a reader against:
// video as packed top-down BGR24 frames, one per coded frame
// (-fps_mode passthrough), audio as interleaved 16-bit PCM.
//
// Commands run without a shell, their arguments passed as they are.
#ifndef TESSRA_TESTS_MEDIA_MEDIA_TOOLS_H
#define TESSRA_TESTS_MEDIA_MEDIA_TOOLS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace media {

// Runs a program found on PATH; true when it exits with 0. Its standard
// output goes to `out` when given, its standard error is discarded.
bool run(const std::vector<std::string> &arguments, std::string *out = nullptr);

// The same, handing its standard output to `take` as it comes, for outputs
// too large to hold.
bool run_reading(const std::vector<std::string> &arguments,
                 const std::function<void(const uint8_t *, size_t)> &take);

// A directory of this process for made files, removed at exit.
const std::string &scratch_dir();
// A path in it.
std::string scratch_path(const std::string &name);

struct video_recipe {
    std::string codec = "wmv2"; // wmv1, wmv2, msmpeg4 (MP43), msmpeg4v2
    int width = 160;
    int height = 120;
    std::string rate = "25"; // as ffmpeg takes it: "30000/1001", "15"
    int key_interval = 12;   // frames between key frames
    int bit_rate = 400000;
};

struct audio_recipe {
    std::string codec = "wmav2"; // wmav1, wmav2, or any audio encoder ASF carries
    int rate = 44100;
    int channels = 2;
    int bit_rate = 64000;
};

struct file_recipe {
    std::optional<video_recipe> video;
    std::optional<audio_recipe> audio;
    double seconds = 2.0;
    // Attributes as the muxer is given them (ffmpeg's -metadata KEY=VALUE).
    std::vector<std::pair<std::string, std::string>> metadata;
    // A hole in the timestamps: from `hole_at` seconds of the source on,
    // every frame and sample frame is stamped `hole_seconds` later (none
    // when 0), as in a file some of whose packets were lost.
    double hole_at = 0;
    double hole_seconds = 0;
};

// Makes `path` (an ASF file) from moving test pictures and a chirp, so
// that every frame and every stretch of samples differs from its
// neighbours. False when ffmpeg fails.
bool make_asf(const std::string &path, const file_recipe &recipe);

struct decoded_video {
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint8_t>> frames; // packed BGR24, top row first
};

// FFmpeg's decode of the first video stream, every coded frame in order.
decoded_video decode_video(const std::string &path);

// FFmpeg's decode of video stream `nth` (0: the first), one picture per
// coded packet: a packet the decoder makes no picture of (a skipped-frame
// payload) repeats the picture before it (black before the first).
// `times` holds each picture's packet time in seconds (its presentation
// time, or its decode time where the file gives no other), rising. Empty
// frames when the file cannot be decoded so.
struct packet_video : decoded_video {
    std::vector<double> times;
};
packet_video decode_video_packets(const std::string &path, int nth = 0);
// The same as MD5 sums (hex) of each packet's BGR24 picture, for videos
// whose pictures would not fit memory together.
struct packet_video_sums {
    int width = 0;
    int height = 0;
    std::vector<std::string> sums; // one per packet, as packet_video's frames
    std::vector<double> times;
};
packet_video_sums decode_video_packet_sums(const std::string &path, int nth = 0);
// The MD5 sum (hex) of `size` bytes, as the ffmpeg command's framemd5
// gives a picture's.
std::string md5_hex(const uint8_t *bytes, size_t size);
// FFmpeg's decode of audio stream `stream` (0: the first) as interleaved
// 16-bit PCM with `channels` channels.
std::vector<int16_t> decode_audio(const std::string &path, int channels, int stream = 0);
// The same, with holes in its timestamps of more than `hole_seconds`
// filled with silence by FFmpeg's own timestamp matching (aresample's
// async filling).
std::vector<int16_t> decode_audio_filling_holes(const std::string &path, int channels, int stream,
                                                double hole_seconds);

// Seconds of the first video packet, and of the first decoded frame of
// audio stream `stream` (its packet's time when the frame has none), as
// ffprobe gives them; nullopt when there is none.
std::optional<double> first_video_time(const std::string &path);
std::optional<double> first_audio_frame_time(const std::string &path, int stream = 0);

// Where sample frame 0 of FFmpeg's audio decode lies on a reader's clock,
// whose origin is the first video frame (the first audio sample frame
// without video): round((audio start - video start) x rate), halves away
// from zero, on the microseconds ffprobe prints.
int64_t audio_clock_offset(const std::string &path, int rate, int stream = 0);

// The bytes of coded packet `index` of the first video (or audio) stream,
// as FFmpeg's demuxer gives them; empty when there is no such packet.
std::vector<uint8_t> packet_bytes(const std::string &path, bool video, int index);
// Overwrites, in the file's bytes, the one place that holds `packet` with
// `fill` bytes; false when the packet is not stored in one piece there.
bool overwrite_packet(std::vector<uint8_t> &file, const std::vector<uint8_t> &packet, uint8_t fill);

// The indices of the file's streams whose codec is one of `codec_ids`
// (AVCodecID values), as FFmpeg's ASF demuxer numbers them.
std::vector<int> asf_streams_of(const std::string &path, const std::vector<int> &codec_ids);

// The process's open file descriptors, -1 when they cannot be listed.
int open_descriptors();

// Bytes of a file, and a file written from bytes.
std::vector<uint8_t> read_file(const std::string &path);
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes);

} // namespace media

#endif

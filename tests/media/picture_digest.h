// FFmpeg's decode of a video stream kept as a hash per picture, for
// streams too long or too large to hold every picture in memory (a
// 76-second 512x284 stream is some 800 MB of BGR24), with the timestamps
// FFmpeg itself gives the pictures.
#ifndef TESSRA_TESTS_MEDIA_PICTURE_DIGEST_H
#define TESSRA_TESTS_MEDIA_PICTURE_DIGEST_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace media {

// A hash of a picture's bytes (64-bit FNV-1a).
uint64_t picture_hash(const uint8_t *bytes, size_t size);

struct video_digest {
    int width = 0;
    int height = 0;
    // The ffmpeg command's pictures of the stream (-fps_mode passthrough,
    // packed BGR24, top row first), hashed, in output order.
    std::vector<uint64_t> hashes;
    // FFmpeg's timestamp of each picture in seconds (best effort, from a
    // one-threaded decode as the library's); a picture FFmpeg gives none
    // (the last of a decoder that holds pictures back) one frame period
    // of `rate` after the one before it. Empty when the decode and the
    // command disagree on the number of pictures.
    std::vector<double> times;
    // The latest packet time of the stream, seconds: a decoder that makes
    // no picture of its last packets (skipped frames) leaves the last
    // picture showing until then.
    double last_packet = 0;
};

// The digest of video stream `nth` (0: the first); times spaced by
// `rate` where FFmpeg gives none. Empty hashes when it cannot be decoded.
video_digest digest_video(const std::string &path, int nth, double rate);

// Which picture each frame of a reader at `rate` shows: frame n the latest
// picture whose time lies nearest n / rate from the first picture's, or
// before it (a later picture on the same frame replaces an earlier one),
// the last until the last packet's frame.
std::vector<size_t> frames_of(const video_digest &pictures, double rate);

// Seconds of the first packet of the `nth` video (or audio) stream, as
// FFmpeg's demuxer gives it (its pts, else its dts).
std::optional<double> first_packet_time(const std::string &path, bool video, int nth);

} // namespace media

#endif

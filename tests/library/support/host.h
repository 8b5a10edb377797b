// Driving libtessra.so as a host does, with FFmpeg's decode of the same
// file at hand to check every frame and sample frame against.
#ifndef TESSRA_TESTS_FFMPEG_HOST_H
#define TESSRA_TESTS_FFMPEG_HOST_H

#include "media_tools.h"
#include "tessra.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

// An open reader handle, closed at the end of its scope.
struct open_file {
    wm_handle *handle = nullptr;
    std::string error;
    explicit open_file(const std::string &path) {
        const char *message = nullptr;
        handle = wm_open(path.c_str(), &message);
        if (message)
            error = message;
    }
    ~open_file() {
        if (handle)
            wm_close(handle);
    }
    open_file(const open_file &) = delete;
    open_file &operator=(const open_file &) = delete;
};

struct video_info {
    int32_t width = 0, height = 0, bits = 0;
    uint32_t frames = 0;
    double rate = 0;
};

inline video_info get_video_info(wm_handle *h) {
    video_info i;
    wm_video_info(h, &i.width, &i.height, &i.bits, &i.frames, &i.rate);
    return i;
}

struct audio_info {
    wm_wave_format format = {};
    uint32_t samples = 0;
};

inline audio_info get_audio_info(wm_handle *h) {
    audio_info i;
    wm_audio_info(h, &i.format, &i.samples);
    return i;
}

// The reference audio on the reader's clock: sample frame n of the clock
// is FFmpeg's sample frame n - offset (silence before FFmpeg's first).
struct clock_audio {
    std::vector<int16_t> samples; // interleaved
    int channels = 0;
    int64_t offset = 0;

    int64_t frames() const { return offset + static_cast<int64_t>(samples.size()) / channels; }
    int16_t at(int64_t frame, int channel) const {
        int64_t source = frame - offset;
        if (source < 0)
            return 0;
        return samples[static_cast<size_t>(source * channels + channel)];
    }
};

inline clock_audio reference_audio(const std::string &path, int channels, int rate) {
    clock_audio a;
    a.channels = channels;
    a.samples = media::decode_audio(path, channels);
    a.offset = media::audio_clock_offset(path, rate);
    return a;
}

// The first sample frame at or after `first` (within `count`) where
// `pcm` differs from the reference, or -1.
inline int64_t first_difference(const clock_audio &reference, int64_t first,
                                const std::vector<int16_t> &pcm, int64_t count) {
    for (int64_t i = 0; i < count; i++)
        for (int c = 0; c < reference.channels; c++)
            if (pcm[static_cast<size_t>(i * reference.channels + c)] != reference.at(first + i, c))
                return first + i;
    return -1;
}

// Which of FFmpeg's per-packet pictures each frame of a reader shows: frame
// n is the latest picture whose packet time lies nearest n / rate or
// before it, so across a hole in the times the last picture repeats.
inline std::vector<size_t> frame_pictures(const media::packet_video &video, double rate) {
    std::vector<size_t> shown;
    for (size_t i = 0; i < video.times.size() && rate > 0; i++) {
        double at = (video.times[i] - video.times[0]) * rate;
        auto frame = static_cast<size_t>(at + 0.5);
        // Frames up to this one show the picture before it; a later picture
        // at the same frame replaces it.
        if (shown.size() <= frame)
            shown.resize(frame + 1, i == 0 ? 0 : shown.back());
        shown[frame] = i;
    }
    return shown;
}

// A file name as a test name: letters and digits, the rest '_'.
inline std::string test_name_of(std::string name) {
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

#endif

// The helpers that build sample timelines and detector answers.
#include "internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sim {

// A fixed hash of both numbers, in wrapping 32-bit arithmetic: the same index and offset give the
// same byte on each run, so expected data can be recomputed instead of stored.
BYTE pattern_byte(uint32_t index, uint32_t offset) {
    uint32_t h = index * 0x9E3779B1u + offset * 0x85EBCA77u + 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<BYTE>(h >> 24);
}

std::vector<BYTE> pattern_bytes(uint32_t index, size_t length) {
    std::vector<BYTE> bytes(length);
    for (size_t i = 0; i < length; i++)
        bytes[i] = pattern_byte(index, static_cast<uint32_t>(i));
    return bytes;
}

std::vector<sample> video_frames(uint32_t count, double fps, DWORD frame_bytes, uint32_t first) {
    std::vector<sample> frames;
    for (uint32_t i = first; i < first + count; i++) {
        sample s;
        // Both ends come from the frame's index, not from a running sum, so rounding does not
        // build up. At 30 fps frame 0 lasts 333333 units and frame 1 333334, ending at 666667.
        // Time and pattern use the absolute index, so a second call with a later `first` continues
        // the first one.
        s.time = detail::round_units(i * 1e7 / fps);
        s.duration = detail::round_units((i + 1) * 1e7 / fps) - s.time;
        s.flags = 0;
        s.data = pattern_bytes(i, frame_bytes);
        frames.push_back(std::move(s));
    }
    return frames;
}

std::vector<sample> audio_buffers(const std::vector<DWORD> &lengths, DWORD sample_rate,
                                  WORD block_align) {
    std::vector<sample> buffers;
    uint64_t frames_before = 0;
    for (size_t i = 0; i < lengths.size(); i++) {
        // Whole blocks count; a partial one adds no time, and a block alignment of 0 gives no
        // frames. 4096 bytes at alignment 4 are 1024 frames, ending at 232200 units at 44100 Hz.
        uint64_t frames = block_align ? lengths[i] / block_align : 0;
        sample s;
        s.time = sample_rate ? detail::round_units(frames_before * 1e7 / sample_rate) : 0;
        QWORD end =
            sample_rate ? detail::round_units((frames_before + frames) * 1e7 / sample_rate) : 0;
        s.duration = end - s.time;
        s.data = pattern_bytes(static_cast<uint32_t>(i), lengths[i]);
        buffers.push_back(std::move(s));
        frames_before += frames;
    }
    return buffers;
}

std::vector<sample> audio_buffers(uint32_t count, DWORD length, DWORD sample_rate,
                                  WORD block_align) {
    return audio_buffers(std::vector<DWORD>(count, length), sample_rate, block_align);
}

detector_stream detector_video(double frame_rate, double length) {
    detector_stream d;
    d.majortype = MEDIATYPE_Video;
    d.frame_rate = frame_rate;
    d.length = length;
    return d;
}

detector_stream detector_audio(double length) {
    detector_stream d;
    d.majortype = MEDIATYPE_Audio;
    d.length = length;
    return d;
}

} // namespace sim

namespace sim::detail {

QWORD round_units(double value) {
    // Times out of range (a rate of 0 or near it) are pinned, not undefined.
    if (!(value > 0))
        return 0;
    // As a double this constant is 2^64, so whatever passes the test fits the cast below.
    if (value >= 18446744073709551615.0)
        return UINT64_MAX;
    return static_cast<QWORD>(std::floor(value + 0.5));
}

} // namespace sim::detail

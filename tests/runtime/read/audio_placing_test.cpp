// The FFmpeg runtime's rule for placing decoded audio frames: they follow
// one another, and a timestamp moves the sound only across a hole.
#include "read/audio_source.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int rate = 44100;
constexpr int64_t frame = 2048; // a WMA frame at 44.1 kHz

// Places a run of frames of `frame` sample frames each, the i-th stamped
// where `stamp(i, contiguous place)` says; gives every frame's place.
template <class Stamp> std::vector<int64_t> place_run(int frames, Stamp stamp) {
    std::vector<int64_t> places;
    int64_t expected = 0, deviation = 0;
    for (int i = 0; i < frames; i++) {
        int64_t at = ffrt::audio_follow_on(expected, stamp(i, expected), rate, &deviation);
        places.push_back(at);
        expected = at + frame;
    }
    return places;
}

bool contiguous(const std::vector<int64_t> &places) {
    for (size_t i = 0; i < places.size(); i++)
        if (places[i] != static_cast<int64_t>(i) * frame)
            return false;
    return true;
}

TEST(AudioPlacing, JitterOfCodecFramesAndDriftNeverMoveTheSound) {
    // Packet-stamped decoders: two frames ahead, then one behind, in turn.
    EXPECT_TRUE(contiguous(
        place_run(200, [](int i, int64_t at) { return at + (i % 2 ? 2 * frame : -frame); })));
    // Timestamps running 2 % fast: after 500 frames they are 20 frames
    // (0.9 s) ahead of the audio, every step a small one.
    EXPECT_TRUE(contiguous(place_run(
        500, [](int i, int64_t) { return static_cast<int64_t>(i) * frame * 102 / 100; })));
    // Behind by a second: nothing is dropped.
    EXPECT_TRUE(
        contiguous(place_run(50, [](int i, int64_t at) { return i == 20 ? at - rate : at; })));
}

TEST(AudioPlacing, AHoleIsFilledFromTheTimestampOn) {
    struct jump {
        double seconds;
        bool filled;
    };
    // Just below and above the hole's length; beyond ten seconds, damage.
    const jump jumps[] = {{0.19, false}, {0.21, true}, {1.1, true}, {9.9, true}, {10.1, false}};
    for (const jump &j : jumps) {
        int64_t gap = static_cast<int64_t>(j.seconds * rate);
        // From frame 30 on every timestamp is `gap` later, with jitter.
        std::vector<int64_t> places = place_run(60, [gap](int i, int64_t) {
            int64_t exact = static_cast<int64_t>(i) * frame + (i % 3 == 1 ? frame : 0);
            return i >= 30 ? exact + gap : exact;
        });
        int64_t shift = j.filled ? gap : 0;
        for (int i = 0; i < 60; i++)
            ASSERT_EQ(places[i], i * frame + (i >= 30 ? shift : 0))
                << "frame " << i << " after a jump of " << j.seconds << " s";
    }
}

} // namespace

// The moving test pattern and the tone that tessra make writes.
#ifndef TESSRA_TOOL_TEST_SIGNAL_H
#define TESSRA_TOOL_TEST_SIGNAL_H

#include "image.h"

#include <cstdint>
#include <vector>

// Frame index of frame_count, top row first, 24-bit BGR: colour bars, a
// grey ramp that scrolls, and a white square that crosses the picture once.
void draw_test_pattern(image &picture, int32_t width, int32_t height, uint32_t index,
                       uint32_t frame_count);

// frames sample frames of a 440 Hz sine at a quarter of full scale, from
// sample frame first on, the same on every channel.
void make_tone(std::vector<int16_t> &pcm, uint64_t first, uint32_t frames, uint32_t sample_rate,
               uint32_t channels);

#endif

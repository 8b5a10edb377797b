/*
 * Generates synthetic video frames and audio samples. Both functions compute their output from the
 * position alone and keep no state between calls, so frames can be drawn in any order and blocks
 * of sound join without a click when each starts where the last ended.
 */
#include "test_signal.h"

#include <algorithm>
#include <cmath>

namespace {

// Colour bars, B, G, R: white, yellow, cyan, green, magenta, red, blue.
const uint8_t bars[7][3] = {{235, 235, 235}, {16, 235, 235}, {235, 235, 16}, {16, 235, 16},
                            {235, 16, 235},  {16, 16, 235},  {235, 16, 16}};

const double pi = 3.14159265358979323846;

} // namespace

void draw_test_pattern(image &picture, int32_t width, int32_t height, uint32_t index,
                       uint32_t frame_count) {
    // A picture that already has the right shape is reused, which saves an allocation per frame;
    // every pixel is overwritten below.
    if (picture.width != width || picture.height != height || picture.bytes_per_pixel != 3)
        picture = make_image(width, height, 3);
    // At 320x240 the bars fill rows 0 to 159 and the square has sides of 60, starting at row 50.
    // It moves from x 0 in the first frame to 260 in the last, where it touches the right edge.
    const int32_t bars_end = height * 2 / 3;
    const int32_t side = std::max(2, height / 4);
    const double travel = frame_count > 1 ? static_cast<double>(index) / (frame_count - 1) : 0;
    const int32_t square_x = static_cast<int32_t>(travel * (width - side));
    const int32_t square_y = (bars_end - side) / 2;
    for (int32_t y = 0; y < height; y++) {
        uint8_t *row = picture.row(y);
        for (int32_t x = 0; x < width; x++) {
            uint8_t *pixel = row + x * 3;
            if (y < bars_end) {
                // Maps the width onto indexes 0 to 6: at width 320, x = 319 gives 2233 / 320 = 6.
                const uint8_t *bar = bars[static_cast<int64_t>(x) * 7 / width];
                pixel[0] = bar[0], pixel[1] = bar[1], pixel[2] = bar[2];
            } else {
                // A grey ramp that moves four pixels a frame.
                uint8_t level = static_cast<uint8_t>((x + 4 * static_cast<int64_t>(index)) % width *
                                                     255 / width);
                pixel[0] = pixel[1] = pixel[2] = level;
            }
            // Comes last so that the square covers whatever was drawn beneath it.
            if (x >= square_x && x < square_x + side && y >= square_y && y < square_y + side)
                pixel[0] = pixel[1] = pixel[2] = 255;
        }
    }
}

void make_tone(std::vector<int16_t> &pcm, uint64_t first, uint32_t frames, uint32_t sample_rate,
               uint32_t channels) {
    pcm.resize(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; i++) {
        // Time counts from the start of the sound, not of this block, which keeps the phase
        // continuous.
        double t = static_cast<double>(first + i) / sample_rate;
        // The peak 8192 is a quarter of 32768.
        int16_t value = static_cast<int16_t>(std::lround(8192 * std::sin(2 * pi * 440 * t)));
        for (uint32_t c = 0; c < channels; c++)
            pcm[static_cast<size_t>(i) * channels + c] = value;
    }
}

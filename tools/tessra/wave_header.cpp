/*
 * Builds the header in memory, field by field in file order, with put writing integers low byte
 * first. Both sizes are worked out from the sample frame count up front, so nothing has to be
 * patched later.
 */
#include "wave_header.h"

namespace {

void put(std::vector<uint8_t> &out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void put_text(std::vector<uint8_t> &out, const char *four) {
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(four[i]));
}

} // namespace

std::vector<uint8_t> wave_header(uint32_t sample_rate, uint16_t channels, uint16_t bits_per_sample,
                                 uint64_t sample_frames) {
    // Bits round up to whole bytes: 2 channels of 12 bits take 2 * 2 = 4 bytes.
    const uint32_t block = static_cast<uint32_t>(channels) * ((bits_per_sample + 7) / 8);
    uint64_t data = sample_frames * block;
    // The RIFF size is the data plus 36 header bytes, so it would wrap first; past this limit both
    // fields saturate together.
    const uint64_t limit = 0xFFFFFFFFu - 36;
    uint32_t data_field = data > limit ? 0xFFFFFFFFu : static_cast<uint32_t>(data);
    uint32_t riff_field = data > limit ? 0xFFFFFFFFu : static_cast<uint32_t>(data + 36);
    std::vector<uint8_t> out;
    out.reserve(44);
    put_text(out, "RIFF");
    put(out, riff_field, 4);
    put_text(out, "WAVE");
    put_text(out, "fmt ");
    put(out, 16, 4);
    put(out, 1, 2); // PCM
    put(out, channels, 2);
    put(out, sample_rate, 4);
    put(out, static_cast<uint64_t>(sample_rate) * block, 4);
    put(out, block, 2);
    put(out, bits_per_sample, 2);
    put_text(out, "data");
    put(out, data_field, 4);
    return out;
}

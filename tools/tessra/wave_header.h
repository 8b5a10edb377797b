// The 44-byte header of a PCM WAVE file whose length is known before the
// samples are written, so that it can go first down a pipe.
#ifndef TESSRA_TOOL_WAVE_HEADER_H
#define TESSRA_TOOL_WAVE_HEADER_H

#include <cstdint>
#include <vector>

// Sizes too large for the header's 32 bits are written as 0xFFFFFFFF,
// which readers of streamed WAVE take as "to the end".
std::vector<uint8_t> wave_header(uint32_t sample_rate, uint16_t channels, uint16_t bits_per_sample,
                                 uint64_t sample_frames);

#endif

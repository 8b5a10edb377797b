// The header of a PCM WAVE file whose length is known before the samples
// are written, so that it can go first down a pipe. A RIFF file counts its
// bytes in 32 bits; past that it is RF64, whose ds64 chunk holds the
// sizes in 64 bits.
#ifndef TESSRA_TOOL_WAVE_HEADER_H
#define TESSRA_TOOL_WAVE_HEADER_H

#include <cstdint>
#include <vector>

// Whether sample data of this many bytes needs RF64: a plain WAVE file's
// RIFF size (the data and a 36-byte header) would not fit its 32 bits.
bool wave_needs_rf64(uint64_t data_bytes);

// The bytes of the sample frames at this layout.
uint64_t wave_data_bytes(uint16_t channels, uint16_t bits_per_sample, uint64_t sample_frames);

// The 44-byte WAVE header, or the 80-byte RF64 one when the data needs it.
std::vector<uint8_t> wave_header(uint32_t sample_rate, uint16_t channels, uint16_t bits_per_sample,
                                 uint64_t sample_frames);

#endif

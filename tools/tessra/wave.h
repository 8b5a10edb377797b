// WAVE files of PCM sample frames, as the library delivers them.
#ifndef TESSRA_TOOL_WAVE_H
#define TESSRA_TOOL_WAVE_H

#include <cstddef>
#include <cstdint>
#include <string>

struct wave_writer;

// Creates a PCM WAVE file, as RF64 when rf64 is set (wave_needs_rf64 of
// the data to come). bits_per_sample is 8, 16, 24 or 32. One source per
// system: libsndfile, or the Windows multimedia file functions (which
// write no RF64, and refuse it).
wave_writer *wave_create(const char *path, uint32_t sample_rate, uint32_t channels,
                         uint32_t bits_per_sample, bool rf64, std::string &error);

// Appends sample frames, bytes as the WAVE file holds them (little-endian,
// 8-bit unsigned).
bool wave_write(wave_writer *writer, const void *pcm, size_t bytes, std::string &error);

// Finishes the file (sizes in its header) and frees the writer.
bool wave_close(wave_writer *writer, std::string &error);

#endif

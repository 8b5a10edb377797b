// Scratch files of a fuzzing process: a directory of its own under the
// temporary directory, removed at exit.
#ifndef TESSRA_FUZZ_SCRATCH_FILES_H
#define TESSRA_FUZZ_SCRATCH_FILES_H

#include <cstddef>
#include <cstdint>
#include <string>

// The path of `name` inside the process's scratch directory.
std::string scratch_path(const std::string &name);

// Writes the bytes to the file (replacing it); aborts when it cannot.
void write_scratch_file(const std::string &path, const uint8_t *data, size_t size);

#endif

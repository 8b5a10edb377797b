// The tessra command run as a user runs it, on real files made with
// FFmpeg, and its outputs read back with libpng and libsndfile.
#ifndef TESSRA_TESTS_TOOL_TOOL_TEST_H
#define TESSRA_TESTS_TOOL_TOOL_TEST_H

#include "media_tools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct command_result {
    int status = -1; // the exit status; -1 when the command did not exit
    std::string out;
    std::string err;
};

// Runs `tessra ARGUMENTS...` with no terminal: standard input from
// /dev/null, standard output and error captured.
command_result run_tessra(const std::vector<std::string> &arguments);

// Runs `PREFIX... tessra ARGUMENTS...` (PREFIX: a program that runs the
// command, as setpriv does, or none) with standard output going to the
// file out_path (/dev/full, say; "" captures it as run_tessra does).
command_result run_tessra_with(const std::vector<std::string> &arguments,
                               const std::string &out_path,
                               const std::vector<std::string> &prefix = {});

// Runs `tessra ARGUMENTS...` as run_tessra does, sends it SIGINT once the
// file at watch exists and has grown past watch_bytes, and waits for it.
command_result run_tessra_interrupted(const std::vector<std::string> &arguments,
                                      const std::string &watch, long watch_bytes);

// A picture read from a PNG file: packed BGR24 rows, top row first.
struct png_picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;
};
// False when the file is no PNG that libpng reads.
bool read_png(const std::string &path, png_picture &picture);

// A WAVE file read with libsndfile.
struct wave_file {
    int rate = 0;
    int channels = 0;
    int format = 0; // libsndfile's SF_FORMAT_* word
    std::vector<int16_t> samples;
};
bool read_wave(const std::string &path, wave_file &wave);

// The test files, made once per process in the scratch directory.
struct test_file {
    std::string path;
    media::file_recipe recipe;
    media::decoded_video video; // FFmpeg's decode
};
// WMV2 160x120 at 25 fps, 2 s, with WMA v2 stereo at 44.1 kHz and the six
// attributes.
const test_file &av_file();
// WMV1 170x130 (rows padded) at 25 fps, 2 s, video only.
const test_file &odd_file();
// The frame count the library reports for a file (0 when it does not open).
uint32_t library_frame_count(const std::string &path);

// A file of tests/media/windows (written by Windows tools).
std::string windows_file(const std::string &name);

// A PCM WAVE file: no ASF.
const std::string &wave_path();

#endif

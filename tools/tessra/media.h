// A file opened for reading through the library, with what its two info
// calls report, and the messages the command gives about it.
#ifndef TESSRA_TOOL_MEDIA_H
#define TESSRA_TOOL_MEDIA_H

#include "image.h"
#include "text.h"

#include "tessra.h"

#include <string>

struct media_file {
    const char *path = nullptr;
    wm_handle *handle = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits_per_pixel = 0;
    uint32_t frame_count = 0;
    double frame_rate = 0;
    wm_wave_format audio{};
    uint32_t sample_count = 0;

    bool has_video() const { return width > 0 && height > 0 && frame_count > 0; }
    bool has_audio() const { return audio.nSamplesPerSec > 0 && audio.nBlockAlign > 0; }
};

// "tessra COMMAND: PATH: MESSAGE" on standard error, after what is waiting
// for standard output (so that the two come in order when they go to one
// file). PATH "standard output" is a report about standard output.
void report(const char *command, const char *path, const std::string &message);

// Whether a report about standard output was made.
bool standard_output_reported();

// The message of a failed wm_open or wm_create; the library gives none
// when it found no runtime to work with.
std::string library_message(const char *error);

// Opens the file and reads its info; reports and returns false on failure
// (the message also into *problem when given). With refused given, a
// refusal by the library of a file of the right kind is not reported but
// sets *refused, for the caller to say more.
bool media_open(const char *command, const char *path, media_file &file,
                std::string *problem = nullptr, bool *refused = nullptr);
void media_close(media_file &file);

// Whether the command can take the file's frames as pictures (24 or 32
// bits per pixel); reports when it cannot.
bool frames_supported(const char *command, const media_file &file);

// Reads the next frame into picture (made to the frame's size).
bool read_frame(media_file &file, image &picture);

// Moves to frame index, reading forward when that is near and cheaper
// than a seek; the next read_frame gives that frame.
bool go_to_frame(media_file &file, uint32_t &next, uint32_t index, image &scratch);

#endif

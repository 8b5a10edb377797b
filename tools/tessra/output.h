// A file being written through the library: the request for wm_create,
// and frames and sound handed over in the form the writer's inputs take.
#ifndef TESSRA_TOOL_OUTPUT_H
#define TESSRA_TOOL_OUTPUT_H

#include "image.h"

#include "tessra.h"

#include <cstdint>
#include <string>
#include <vector>

struct output_request {
    uint32_t video_codec = 0; // FOURCC; 0: no video
    int32_t width = 0;
    int32_t height = 0;
    double frame_rate = 0;
    uint32_t video_bitrate = 0; // 0: the library's default
    uint32_t audio_codec = 0;   // format tag; 0: no audio
    uint32_t sample_rate = 0;
    uint32_t channels = 0;
    uint32_t audio_bitrate = 0;     // 0: the runtime's default
    const char *attributes[6] = {}; // in the order of text_attributes; null: not set
};

struct output_file {
    const char *command = nullptr;
    const char *path = nullptr;
    wm_handle *handle = nullptr;
    output_request request;
    int32_t bytes_per_pixel = 0; // of the frames the writer takes
    std::vector<uint8_t> frame;  // one frame, rows bottom first
    uint32_t frames_written = 0;
    uint64_t samples_written = 0;
    bool interrupted = false; // the work stopped at an interrupt
    std::string refusal;      // what the writer refused ("frame 12"), not yet reported
};

// Creates the file and stores the attributes; reports and returns false on
// failure. The bits per pixel come from the video catalogue's entry for
// the codec.
bool output_create(const char *command, const char *path, const output_request &request,
                   output_file &out);

// Hands over one frame given top row first, at 3 or 4 bytes per pixel.
bool output_video(output_file &out, const image &picture);

// Hands over sample frames of 16-bit PCM, channels interleaved.
bool output_audio(output_file &out, const int16_t *pcm, uint32_t frames);

// Finishes the file; reports and removes it when finishing failed.
bool output_finish(output_file &out);

// After the file is finished: says on standard error how its audio was
// written where that differs from the request (the codec offers formats
// of some rates, channels and bit rates only, and the library takes the
// nearest).
void output_report_differences(const output_file &out);

// After an interrupt: finishes the file so that what was written plays,
// and says so; when it cannot be finished, removes it and says that.
// Returns the exit status.
int output_finish_interrupted(output_file &out);

// Gives up a file that could not be written whole: closes and removes it,
// and when the writer refused a sample, says why as far as the system
// tells (a full disk, a file size limit).
void output_abandon(output_file &out);

// The sample frames that belong with the first `frames` video frames.
uint64_t samples_for_frames(uint64_t frames, double frame_rate, uint32_t sample_rate);

#endif

// What a host does with the library, chosen by the fuzzer: opening and
// creating files, the info calls, reads and seeks in any order, the
// attribute calls, writes, the codec catalogue. Only tessra.h is used.
// Every result is checked against what the header promises; a broken
// promise is reported and aborts, so that the fuzzer keeps the input.
#ifndef TESSRA_FUZZ_HOST_CALLS_H
#define TESSRA_FUZZ_HOST_CALLS_H

#include "fuzz_input.h"
#include "tessra.h"

#include <string>
#include <vector>

// Reports a broken promise of the library and aborts.
[[noreturn]] void host_fault(const std::string &what);

// The arguments of one wm_create.
struct create_args {
    uint32_t video_codec;
    int32_t width;
    int32_t height;
    int32_t bits_per_pixel;
    double frame_rate;
    uint32_t video_bitrate;
    uint32_t audio_codec;
    uint32_t sample_rate;
    uint32_t channels;
    uint32_t bits_per_sample;
    uint32_t audio_bitrate;
};

// Creation arguments, mostly near ones a host would pass and sometimes
// anything at all. `video_codecs` and `audio_codecs` are identifiers worth
// trying first (the catalogue's).
create_args choose_create_args(fuzz_input &in, const std::vector<uint32_t> &video_codecs,
                               const std::vector<uint32_t> &audio_codecs);

// Checks what wm_open gave: a handle and no message, or no handle and a
// fixed message (or none, when COM could not be had).
void host_check_open(wm_handle *handle, const char *error);

wm_handle *host_create(const std::string &name, const create_args &args, const char **error);

// A handle the host holds, with what it knows of it.
struct held_handle {
    wm_handle *handle = nullptr;
    bool writer = false;
    create_args args = {};
    uint32_t video_frames_written = 0;
    uint32_t audio_frames_written = 0;
};

// One reading call on the handle: an info call, a read or seek of either
// stream at a chosen index, or an attribute. Buffers are exactly as large
// as the header asks, so that any write past them is caught.
void host_read_step(fuzz_input &in, wm_handle *handle);

// One writing call on the handle: a store call with a chosen text, a
// video frame or a chosen count of PCM frames. Returns 1 when a sample
// that carried bytes was accepted (a frame of 0 bytes, or sample frames of
// 0 channels, write nothing).
int host_write_step(fuzz_input &in, held_handle &held);

// The codec catalogue and the encoder probe.
void host_catalogue_step(fuzz_input &in);

// What reading a handle to its end delivered.
struct read_totals {
    uint32_t frames;  // video reads that gave a frame
    uint64_t samples; // audio sample frames delivered
};

// Reads every frame (and two past the end) and the audio to its end, in
// chunks, with a bound on the calls so that no runtime can keep it going.
read_totals host_read_to_end(wm_handle *handle);

// Up to `max_steps` calls on at most three handles at once, on files
// named from `names` (or a name the fuzzer makes up when `any_name`):
// opens, creates, closes and all of the steps above. Closes what is left
// open at the end.
void host_drive(fuzz_input &in, const std::vector<std::string> &names, bool any_name,
                int max_steps);

#endif

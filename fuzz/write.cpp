// Fuzz target: writing. The input chooses the wm_create arguments, the
// texts and a sequence of writes on the FFmpeg runtime. A file that was
// written and closed must open again; a refused creation leaves nothing.
#include "host_calls.h"
#include "runtime_accounting.h"
#include "scratch_files.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

// The catalogue's identifiers, the ones worth trying first.
std::vector<uint32_t> catalogue(bool video) {
    // A list that cannot be built counts 0 entries, so the result is simply empty.
    std::vector<uint32_t> ids;
    int32_t count = video ? wm_codecs_video_init() : wm_codecs_audio_init();
    for (int32_t i = 0; i < count; i++)
        ids.push_back(video ? wm_codecs_video_get_codec_id(i) : wm_codecs_audio_get_codec_id(i));
    return ids;
}

} // namespace

// FFmpeg's messages about broken input would cost most of a run.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Built during the first input only, and ahead of the accounting snapshot below, so that what
    // the catalogues keep for the process is not charged to an input.
    static const std::vector<uint32_t> video_codecs = catalogue(true);
    static const std::vector<uint32_t> audio_codecs = catalogue(false);
    static const std::string path = scratch_path("written.wmv");
    fuzz_input in = fuzz_input_of(data, size);
    // A file left by an earlier input would otherwise be mistaken for one that a refused creation
    // left behind.
    unlink(path.c_str());
    runtime_accounting before = runtime_accounting_now();

    held_handle held;
    // The arguments stay in held beside the handle, because host_write_step is given both through
    // it.
    held.args = choose_create_args(in, video_codecs, audio_codecs);
    const char *error = nullptr;
    held.handle = host_create(path, held.args, &error);
    // The variable only has to exist; its value is not looked at.
    const bool trace = std::getenv("TESSRA_FUZZ_TRACE") != nullptr;
    if (trace) {
        const create_args &a = held.args;
        std::fprintf(stderr,
                     "wm_create(video %08X %dx%d %d bits %g fps %u bit/s, audio %04X %u Hz %u "
                     "channels %u bits %u bit/s): %s\n",
                     a.video_codec, a.width, a.height, a.bits_per_pixel, a.frame_rate,
                     a.video_bitrate, a.audio_codec, a.sample_rate, a.channels, a.bits_per_sample,
                     a.audio_bitrate,
                     held.handle ? "handle"
                     : error     ? error
                                 : "(null)");
    }
    held.writer = held.handle != nullptr;
    if (!held.handle) {
        // The runtime's state is compared with the same snapshot at each stage: here, after the
        // writer is closed and after the reader is closed. Nothing of this input may still be held
        // at those points.
        check_runtime_as_before(before, "after a refused creation");
        if (access(path.c_str(), F_OK) == 0)
            host_fault("a refused creation left its file behind");
        return 0;
    }
    int written = 0;
    // Stops after 40 steps or as soon as the input is used up, whichever comes first. The sum
    // stays 0 when no write was taken.
    for (int step = 0; step < 40 && !fuzz_empty(in); step++)
        written += host_write_step(in, held);
    int32_t closed = wm_close(held.handle);
    if (trace)
        std::fprintf(stderr, "%d writes taken (%u frames, %u sample frames), wm_close %d\n",
                     written, held.video_frames_written, held.audio_frames_written, closed);
    if (closed != 0 && closed != 1)
        host_fault("wm_close returned " + std::to_string(closed));
    check_runtime_as_before(before, "after closing the writer");
    // Only a file that took at least one write and closed with 1 has to open again; for the others
    // the run ends here.
    if (!written || !closed)
        return 0;
    // Starts as a non-null text, so that a wm_open that succeeds without setting error to null can
    // be told apart.
    error = "sentinel";
    wm_handle *reader = wm_open(path.c_str(), &error);
    host_check_open(reader, error);
    if (!reader)
        host_fault(std::string("a written file does not open again: ") +
                   (error ? error : "(null)"));
    // Unlike the write loop this one does not stop at the end of the input, so a file whose writes
    // used up the bytes still gets its 8 read steps.
    for (int step = 0; step < 8; step++)
        host_read_step(in, reader);
    wm_close(reader);
    check_runtime_as_before(before, "after reading the written file");
    return 0;
}

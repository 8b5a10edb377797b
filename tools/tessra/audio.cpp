// tessra audio: all the audio of a file as a WAVE file.
#include "commands.h"
#include "exit_codes.h"
#include "media.h"
#include "options.h"
#include "progress.h"
#include "system.h"
#include "wave.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const uint16_t wave_format_pcm = 1;

bool write_audio(media_file &file, const char *out_path) {
    if (!file.has_audio()) {
        report("audio", file.path, "the file has no audio the library can read");
        return false;
    }
    const wm_wave_format &format = file.audio;
    if (format.wFormatTag != wave_format_pcm ||
        format.nBlockAlign != format.nChannels * (format.wBitsPerSample / 8)) {
        report("audio", file.path, "the audio is not PCM");
        return false;
    }
    std::string error;
    wave_writer *wave = wave_create(out_path, format.nSamplesPerSec, format.nChannels,
                                    format.wBitsPerSample, error);
    if (!wave) {
        report("audio", out_path, error);
        return false;
    }
    // The library refuses a read it cannot fill whole, so each asks for no
    // more than is left.
    const uint32_t chunk = 16384;
    std::vector<uint8_t> pcm(static_cast<size_t>(chunk) * format.nBlockAlign);
    progress bar;
    progress_begin(bar, "audio", "samples", file.sample_count);
    uint32_t done = 0;
    bool ok = true;
    while (ok && done < file.sample_count) {
        int32_t wanted = static_cast<int32_t>(std::min(chunk, file.sample_count - done));
        if (wm_audio_read(file.handle, pcm.data(), wanted) != wanted) {
            report("audio", file.path,
                   "the audio ended at sample frame " + std::to_string(done) + " of " +
                       std::to_string(file.sample_count));
            ok = false;
        } else if (!wave_write(wave, pcm.data(), static_cast<size_t>(wanted) * format.nBlockAlign,
                               error)) {
            report("audio", out_path, error);
            ok = false;
        } else {
            done += static_cast<uint32_t>(wanted);
            progress_update(bar, done);
        }
    }
    progress_end(bar);
    if (!wave_close(wave, error) && ok) {
        report("audio", out_path, error);
        ok = false;
    }
    if (!ok) {
        remove_file(out_path);
        return false;
    }
    std::printf("%u sample frames written to %s\n", done, out_path);
    return true;
}

} // namespace

int run_audio(int argc, char **argv) {
    const command_syntax syntax = {
        "audio", "FILE OUT.wav", "Writes all the audio of FILE as a PCM WAVE file.", 2, 2, nullptr,
        0};
    std::vector<const char *> operands;
    int status = exit_ok;
    if (!parse_command_line(syntax, argc, argv, operands, status))
        return status;
    media_file file;
    if (!media_open("audio", operands[0], file))
        return exit_failure;
    bool written = write_audio(file, operands[1]);
    media_close(file);
    return written ? exit_ok : exit_failure;
}

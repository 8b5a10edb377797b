// tessra audio: all the audio of a file as a WAVE file.
#include "commands.h"
#include "exit_codes.h"
#include "file_checks.h"
#include "media.h"
#include "options.h"
#include "progress.h"
#include "system.h"
#include "wave.h"
#include "wave_header.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const uint16_t wave_format_pcm = 1;

// Where the WAVE goes: a file through the system's writer, or standard
// output with a header that gives the length up front.
struct wave_sink {
    // The caller sets path and to_stdout before open. The writer in file exists only for a named
    // output; standard output leaves it null.
    const char *path = nullptr;
    wave_writer *file = nullptr;
    bool to_stdout = false;

    bool open(const wm_wave_format &format, uint32_t sample_frames, std::string &error) {
        if (!to_stdout) {
            // The length is known before the first sample: past 4 GiB the
            // file is RF64 from the start.
            bool rf64 = wave_needs_rf64(
                wave_data_bytes(format.nChannels, format.wBitsPerSample, sample_frames));
            file = wave_create(path, format.nSamplesPerSec, format.nChannels, format.wBitsPerSample,
                               rf64, error);
            return file != nullptr;
        }
        // Comes before the first header byte, because a text-mode stream on Windows would write
        // each 0x0A byte as two bytes and corrupt the samples.
        binary_standard_output();
        std::vector<uint8_t> header = wave_header(format.nSamplesPerSec, format.nChannels,
                                                  format.wBitsPerSample, sample_frames);
        return write(header.data(), header.size(), error);
    }
    bool write(const void *bytes, size_t size, std::string &error) {
        if (!to_stdout)
            return wave_write(file, bytes, size, error);
        if (std::fwrite(bytes, 1, size, stdout) != size) {
            error = last_system_error();
            return false;
        }
        return true;
    }
    bool close(std::string &error) {
        if (!to_stdout)
            return wave_close(file, error);
        // fwrite may only have filled the stream's buffer, so a full disk or a closed pipe can
        // first show here.
        if (std::fflush(stdout) != 0) {
            error = last_system_error();
            return false;
        }
        return true;
    }
};

// Checks the format, opens the sink, then copies chunk by chunk until all sample frames are
// written, a call fails or the user interrupts. The checks come before the open, so refused audio
// creates no output file.
int write_audio(media_file &file, const char *out_path) {
    if (!file.has_audio()) {
        report("audio", file.path, "the file has no audio the library can read");
        return exit_failure;
    }
    const wm_wave_format &format = file.audio;
    // The chunk sizes below rely on tightly packed samples: 16-bit stereo must have a block of 2 *
    // (16 / 8) = 4 bytes.
    if (format.wFormatTag != wave_format_pcm ||
        format.nBlockAlign != format.nChannels * (format.wBitsPerSample / 8)) {
        report("audio", file.path, "the audio is not PCM");
        return exit_failure;
    }
    std::string error;
    wave_sink wave;
    wave.path = out_path;
    wave.to_stdout = is_standard_output(out_path);
    const char *shown = wave.to_stdout ? "standard output" : out_path;
    if (!wave.open(format, file.sample_count, error)) {
        report("audio", shown, error);
        return exit_failure;
    }
    catch_interrupts();
    // The library refuses a read it cannot fill whole, so each asks for no
    // more than is left.
    const uint32_t chunk = 16384;
    // Sized for a full chunk and reused for each read: 16384 frames of 4 bytes take 65536 bytes.
    std::vector<uint8_t> pcm(static_cast<size_t>(chunk) * format.nBlockAlign);
    progress bar;
    progress_begin_media(bar, "audio", file.sample_count, format.nSamplesPerSec);
    uint32_t done = 0;
    bool ok = true;
    while (ok && done < file.sample_count && !interrupted()) {
        // With 40000 sample frames the reads ask for 16384, 16384 and then 7232.
        int32_t wanted = static_cast<int32_t>(std::min(chunk, file.sample_count - done));
        // Any count other than the one asked for is an error, and nothing of that chunk is
        // written.
        if (wm_audio_read(file.handle, pcm.data(), wanted) != wanted) {
            report("audio", file.path,
                   "the audio ended at sample frame " + std::to_string(done) + " of " +
                       std::to_string(file.sample_count));
            ok = false;
        } else if (!wave.write(pcm.data(), static_cast<size_t>(wanted) * format.nBlockAlign,
                               error)) {
            report("audio", shown, error);
            ok = false;
        } else {
            // Advances only after the write succeeded, so done never counts sample frames the sink
            // did not accept.
            done += static_cast<uint32_t>(wanted);
            progress_update(bar, done);
        }
    }
    progress_end(bar);
    // With ok still true, only an interrupt can leave the loop early. One that arrives during the
    // last chunk changes nothing, since done has then reached the total.
    bool stopped = ok && done < file.sample_count;
    // The sink is closed on every path, also after a failure and before the file is removed. A
    // close error is reported only if no earlier failure was.
    if (!wave.close(error) && ok) {
        report("audio", shown, error);
        ok = false;
    }
    if (!ok) {
        // A partial file is deleted, but bytes already sent to standard output cannot be taken
        // back.
        if (!wave.to_stdout)
            remove_file(out_path);
        return exit_failure;
    }
    // The time comes from what was written, not from the file's total: 66150 sample frames at
    // 44100 Hz are 1.5 seconds.
    std::string written = count_text(done, "sample frame", "sample frames") + " (" +
                          clock_text(static_cast<double>(done) / format.nSamplesPerSec) + ")";
    if (stopped) {
        report("audio", shown,
               wave.to_stdout ? "interrupted after " + written + "; the stream ends there"
                              : "interrupted; the file is finished with " + written);
        return exit_interrupted;
    }
    // The report goes to standard error when the sound took standard output.
    std::fprintf(wave.to_stdout ? stderr : stdout, "%s written to %s\n",
                 count_text(done, "sample frame", "sample frames").c_str(), shown);
    return exit_ok;
}

} // namespace

int run_audio(int argc, char **argv) {
    bool overwrite = false;
    const option_row options[] = {
        {"overwrite", option_kind::flag, &overwrite, "", "write over an existing output file", 'y'},
    };
    const command_syntax syntax = {"audio",
                                   "FILE OUT.wav",
                                   "Writes all the audio of FILE as a PCM WAVE file (OUT - for "
                                   "standard output).",
                                   2,
                                   2,
                                   options,
                                   sizeof options / sizeof options[0]};
    std::vector<const char *> operands;
    int status = exit_ok;
    // When parsing returns false the command ends here, with the exit code the parser left in
    // status.
    if (!parse_command_line(syntax, argc, argv, operands, status))
        return status;
    // Settled before the input is opened, so a refused output path needs no cleanup.
    if (!output_allowed("audio", operands[1], overwrite))
        return exit_failure;
    media_file file;
    if (!media_open("audio", operands[0], file))
        return exit_failure;
    // write_audio returns its failures as exit codes, so media_close runs whatever the outcome.
    status = write_audio(file, operands[1]);
    media_close(file);
    return status;
}

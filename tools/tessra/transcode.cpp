// tessra transcode: reads a file through wm_open and writes it anew
// through wm_create, with the six attributes carried over.
#include "attributes.h"
#include "commands.h"
#include "exit_codes.h"
#include "file_checks.h"
#include "media.h"
#include "options.h"
#include "output.h"
#include "progress.h"
#include "streams.h"
#include "system.h"
#include "text.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A codec of 0 drops that stream, and a bit rate of 0 means none was asked for, so the source's is
// used.
struct transcode_settings {
    uint32_t video_codec = 0x32564d57; // "WMV2"
    uint32_t video_bitrate = 0;
    uint32_t audio_codec = 0x161; // WMA v2
    uint32_t audio_bitrate = 0;
};

// Copies the input's sound up to sample frame `until` into the output.
bool carry_audio(media_file &in, output_file &out, uint64_t until, std::vector<int16_t> &pcm) {
    const uint32_t chunk = 16384;
    const uint32_t channels = in.audio.nChannels;
    // The output's own count is the position, so successive calls go on where the last one
    // stopped. The loop relies on output_audio to advance it.
    while (out.samples_written < until) {
        // From 0 to 40000 the pieces are 16384, 16384 and 7232 sample frames, which bounds the
        // buffer however long the sound is.
        uint32_t frames =
            static_cast<uint32_t>(std::min<uint64_t>(chunk, until - out.samples_written));
        pcm.resize(static_cast<size_t>(frames) * channels);
        // A short read fails the whole copy instead of leaving an output whose sound ends early.
        if (wm_audio_read(in.handle, pcm.data(), static_cast<int32_t>(frames)) !=
            static_cast<int32_t>(frames)) {
            report("transcode", in.path,
                   "the audio ended at sample frame " + std::to_string(out.samples_written));
            return false;
        }
        if (!output_audio(out, pcm.data(), frames))
            return false;
    }
    return true;
}

// Writes each picture followed by the sound due up to its end, so the two streams advance
// together, then the rest of the sound. Returns false only for a failure, already reported or left
// to the output functions. An interrupt returns true with out.interrupted set, because the caller
// finishes such a file but abandons a failed one.
bool carry_streams(media_file &in, output_file &out) {
    const output_request &request = out.request;
    // A stream that is dropped counts 0 here, which makes the loops below pass over it.
    const uint32_t frames = request.video_codec ? in.frame_count : 0;
    const uint64_t samples = request.audio_codec ? in.sample_count : 0;
    progress bar;
    // The bar counts picture frames when there is video, else sample frames, and the updates below
    // must keep to the same unit.
    if (frames)
        progress_begin(bar, "transcode", "frames", frames);
    else
        progress_begin_media(bar, "transcode", samples, in.audio.nSamplesPerSec);
    image picture;
    std::vector<int16_t> pcm;
    for (uint32_t i = 0; i < frames; i++) {
        if (interrupted()) {
            out.interrupted = true;
            progress_end(bar);
            return true;
        }
        if (!read_frame(in, picture)) {
            progress_end(bar);
            report("transcode", in.path, "frame " + std::to_string(i) + " could not be read");
            return false;
        }
        // The sound due by the end of frame i, hence i + 1. At 25 frames a second and 44100 Hz a
        // picture lasts 1764 sample frames. The minimum stops at the input's last sample when the
        // sound is shorter than the video.
        uint64_t until = std::min<uint64_t>(
            samples, samples_for_frames(i + 1, in.frame_rate, in.audio.nSamplesPerSec));
        // The test of samples keeps carry_audio from being called when no sound is kept.
        if (!output_video(out, picture) || (samples && !carry_audio(in, out, until, pcm))) {
            progress_end(bar);
            return false;
        }
        progress_update(bar, i + 1);
    }
    // What sound is left after the last frame, or all of it without video.
    const uint64_t step = std::max<uint64_t>(1, in.audio.nSamplesPerSec / 10);
    // Steps of a tenth of a second, 4410 sample frames at 44100 Hz, let the loop look for an
    // interrupt and move the bar often. The floor of 1 matters for a rate below 10, where a step
    // of 0 would never end the loop.
    while (out.samples_written < samples) {
        if (interrupted()) {
            out.interrupted = true;
            break;
        }
        if (!carry_audio(in, out, std::min(samples, out.samples_written + step), pcm)) {
            progress_end(bar);
            return false;
        }
        if (!frames)
            progress_update(bar, out.samples_written);
    }
    progress_end(bar);
    return true;
}

// Fills a request from the input and the settings, creates the output, copies the streams and
// closes the output in one of three ways: finished, finished as interrupted, or abandoned. The
// checks on the input come before output_create, so an input refused by them leaves no output
// behind.
int transcode(media_file &in, const char *out_path, const transcode_settings &settings) {
    output_request request;
    // The source's bit rates, unless others are asked for.
    const file_summary source = summarize(in);
    const stream_summary *video = read_stream(source, asf_stream_kind::video);
    const stream_summary *audio = read_stream(source, asf_stream_kind::audio);
    // A stream the input lacks is passed over without a message; only when neither kind remains
    // does the command fail, further down.
    if (settings.video_codec && in.has_video()) {
        if (!frames_supported("transcode", in))
            return exit_failure;
        request.video_codec = settings.video_codec;
        request.width = in.width;
        request.height = in.height;
        request.frame_rate = in.frame_rate;
        // The option wins, then the source stream's rate, then 0. With no option and a source at
        // 500000 the request holds 500000. The pointer is null when the header shows no video
        // stream the library reads, so it is tested first.
        request.video_bitrate = settings.video_bitrate ? settings.video_bitrate
                                : video                ? video->stream.bitrate
                                                       : 0;
    }
    if (settings.audio_codec && in.has_audio()) {
        // The sound is copied as 16-bit samples, channels to a sample
        // frame: a block of any other size would not fit the buffers.
        if (in.audio.wFormatTag != 1 || in.audio.wBitsPerSample != 16 ||
            in.audio.nBlockAlign != 2 * in.audio.nChannels) {
            report("transcode", in.path, "the audio is not 16-bit PCM");
            return exit_failure;
        }
        request.audio_codec = settings.audio_codec;
        request.sample_rate = in.audio.nSamplesPerSec;
        request.channels = in.audio.nChannels;
        request.audio_bitrate = settings.audio_bitrate ? settings.audio_bitrate
                                : audio                ? audio->stream.bitrate
                                                       : 0;
    }
    if (!request.video_codec && !request.audio_codec) {
        report("transcode", in.path, "nothing to write: no video or audio is kept");
        return exit_failure;
    }
    // Declared ahead of the output, so the buffers outlive it. An attribute is put in the request
    // only when its getter returns 1; the others stay as the request had them.
    char texts[text_attribute_count][text_attribute_buffer] = {};
    for (size_t i = 0; i < text_attribute_count; i++)
        if (text_attributes[i].get(in.handle, texts[i]) == 1)
            request.attributes[i] = texts[i];

    output_file out;
    if (!output_create("transcode", out_path, request, out))
        return exit_failure;
    // Until here Ctrl-C ends the process at once. From here it only sets the flag, which
    // carry_streams looks at before each frame and each step of sound.
    catch_interrupts();
    if (!carry_streams(in, out)) {
        output_abandon(out);
        return exit_failure;
    }
    // Comes before output_finish because carry_streams reports an interrupt as success; without
    // this test a partial copy would pass for a complete one.
    if (out.interrupted)
        return output_finish_interrupted(out);
    if (!output_finish(out))
        return exit_failure;
    std::printf("%s: %s, %s\n", out_path, count_text(out.frames_written, "frame", "frames").c_str(),
                count_text(out.samples_written, "sample frame", "sample frames").c_str());
    output_report_differences(out);
    return exit_ok;
}

} // namespace

int run_transcode(int argc, char **argv) {
    transcode_settings settings;
    bool overwrite = false;
    // The rows point into settings and overwrite, so parsing stores straight into them, and an
    // option not given leaves its default.
    const option_row options[] = {
        {"video", option_kind::fourcc, &settings.video_codec, "FOURCC",
         "video codec, or none to drop the video (default WMV2)"},
        {"video-bitrate", option_kind::count, &settings.video_bitrate, "B",
         "video bits per second (default: the source's, else the library's 1000000)"},
        {"audio", option_kind::format_tag, &settings.audio_codec, "TAG",
         "audio format tag, or none to drop the audio (default 0x161)"},
        {"audio-bitrate", option_kind::count, &settings.audio_bitrate, "B",
         "audio bits per second (default: the source's, else the runtime's choice)"},
        {"overwrite", option_kind::flag, &overwrite, "", "write over an existing output file", 'y'},
    };
    const command_syntax syntax = {
        "transcode",
        "IN OUT",
        "Reads IN and writes its frames, sound and text attributes to OUT with the codecs chosen.",
        2,
        2,
        options,
        sizeof options / sizeof options[0]};
    std::vector<const char *> operands;
    int status = exit_ok;
    if (!parse_command_line(syntax, argc, argv, operands, status))
        return status;
    // Comes before output_allowed, since --overwrite would otherwise permit writing over the very
    // file being read. An output that does not exist yet is never the same file.
    if (same_file(operands[0], operands[1])) {
        report("transcode", operands[1], "is the input file; write to another file");
        return exit_failure;
    }
    media_file in;
    if (is_standard_output(operands[1])) {
        std::fprintf(stderr,
                     "tessra transcode: the writer needs a file it can seek in, not standard "
                     "output\n");
        return exit_usage;
    }
    // The output is checked first, so a refusal costs no opening of the input. Past this point the
    // input is open, and the single media_close below serves success and failure alike.
    if (!output_allowed("transcode", operands[1], overwrite) ||
        !media_open("transcode", operands[0], in))
        return exit_failure;
    status = transcode(in, operands[1], settings);
    media_close(in);
    return status;
}

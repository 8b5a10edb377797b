// tessra make: a file with a moving test pattern and a tone, so that there
// is something to open without other tools.
#include "commands.h"
#include "exit_codes.h"
#include "file_checks.h"
#include "options.h"
#include "output.h"
#include "progress.h"
#include "system.h"
#include "test_signal.h"
#include "text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Holds the defaults. The option table in run_make points into these fields, so an option that is
// not given leaves its default standing.
struct make_settings {
    frame_size size = {320, 240};
    double rate = 25;
    double seconds = 4;
    // The first character sits in the lowest byte, the order parse_fourcc builds: 0x57 is W, 0x4d
    // M, 0x56 V and 0x32 the digit 2.
    uint32_t video_codec = 0x32564d57; // "WMV2"
    uint32_t video_bitrate = 0;
    audio_choice audio = {0x161, 44100, 2}; // WMA v2, 44.1 kHz stereo
    uint32_t audio_bitrate = 0;
};

// Returns false only when a write fails. An interrupt ends the loop early but returns true with
// out.interrupted set, so that run_make can finish the shortened file and not abandon it.
bool write_signals(output_file &out, uint32_t frame_count, uint64_t sample_count) {
    const output_request &request = out.request;
    progress bar;
    // Sound alone shows its progress as time, and speed against real time.
    if (request.video_codec)
        progress_begin(bar, "make", "frames", frame_count);
    else
        progress_begin_media(bar, "make", sample_count, request.sample_rate);
    image picture;
    std::vector<int16_t> pcm;
    // Each frame is followed by the sound up to the next frame's time;
    // without video the sound goes in tenths of a second (at least a
    // sample frame each, whatever the rate).
    const uint64_t tenth = std::max<uint64_t>(1, request.sample_rate / 10);
    // Rounded up, so a last partial tenth gets its own step: 100000 sample frames at 44100 Hz make
    // (100000 + 4409) / 4410 = 23 steps, the last one holding 2980.
    const uint32_t steps = request.video_codec
                               ? frame_count
                               : static_cast<uint32_t>((sample_count + tenth - 1) / tenth);
    for (uint32_t step = 0; step < steps; step++) {
        if (interrupted()) {
            out.interrupted = true;
            break;
        }
        if (request.video_codec) {
            draw_test_pattern(picture, request.width, request.height, step, frame_count);
            if (!output_video(out, picture))
                return false;
        }
        if (request.audio_codec) {
            // The position where this step's sound ends, counted from the start of the file.
            // Working from absolute positions keeps the rounding of single steps from adding up to
            // a drift between sound and picture.
            uint64_t until = request.video_codec ? samples_for_frames(step + 1, request.frame_rate,
                                                                      request.sample_rate)
                                                 : static_cast<uint64_t>(step + 1) * tenth;
            // Frames and sound are rounded separately and need not end together. One second at
            // 29.97 makes 30 frames, which last about 44144 sample frames at 44100 Hz, yet only
            // 44100 are due. The last step also fills up whatever is left when the frames end
            // first.
            if (until > sample_count || step + 1 == steps)
                until = sample_count;
            // Fits 32 bits because run_make refuses a sample_count above UINT32_MAX. The tone is
            // given its start position, so it can carry on from one step to the next.
            uint32_t frames = static_cast<uint32_t>(until - out.samples_written);
            make_tone(pcm, out.samples_written, frames, request.sample_rate, request.channels);
            if (!output_audio(out, pcm.data(), frames))
                return false;
        }
        // Must be in the unit the bar was begun with: frames when there is video, otherwise sample
        // frames.
        progress_update(bar, request.video_codec ? step + 1 : out.samples_written);
    }
    progress_end(bar);
    return true;
}

} // namespace

// Parses and checks everything before the output is created, so a refused command line leaves an
// existing file alone. Once the output exists, it is ended in one of three ways: abandoned after a
// failed write, finished as interrupted, or finished in full.
int run_make(int argc, char **argv) {
    make_settings settings;
    output_request request;
    bool overwrite = false;
    // Each target must have the type that store_value casts to for its kind. The text rows write
    // straight into the request, the others into settings, from where they are copied after
    // parsing.
    const option_row options[] = {
        {"size", option_kind::frame_size, &settings.size, "WxH", "frame size (default 320x240)"},
        {"rate", option_kind::rate, &settings.rate, "R",
         "frames per second, as 29.97 or 30000/1001 (default 25)"},
        {"seconds", option_kind::time, &settings.seconds, "TIME",
         "length, as 4, 1:30 or 1:00:00 (default 4)"},
        {"video", option_kind::fourcc, &settings.video_codec, "FOURCC",
         "video codec, or none (default WMV2)"},
        {"video-bitrate", option_kind::count, &settings.video_bitrate, "B",
         "video bits per second (default: the library's 1000000)"},
        {"audio", option_kind::audio_choice, &settings.audio, "TAG:RATE:CHANNELS",
         "audio codec, sample rate and channels, or none (default 0x161:44100:2)"},
        {"audio-bitrate", option_kind::count, &settings.audio_bitrate, "B",
         "audio bits per second (default: the runtime's choice)"},
        {"title", option_kind::text, &request.attributes[0], "TEXT", "title"},
        {"author", option_kind::text, &request.attributes[1], "TEXT", "author"},
        {"copyright", option_kind::text, &request.attributes[2], "TEXT", "copyright"},
        {"description", option_kind::text, &request.attributes[3], "TEXT", "description"},
        {"genre", option_kind::text, &request.attributes[4], "TEXT", "genre"},
        {"year", option_kind::text, &request.attributes[5], "TEXT", "year"},
        {"overwrite", option_kind::flag, &overwrite, "", "write over an existing output file", 'y'},
    };
    const command_syntax syntax = {"make",
                                   "OUT.wmv",
                                   "Makes a file with a moving test pattern and a 440 Hz tone.",
                                   1,
                                   1,
                                   options,
                                   sizeof options / sizeof options[0]};
    std::vector<const char *> operands;
    // parse_command_line also returns false after printing help; status then holds exit_ok, so it
    // is returned as it is.
    int status = exit_ok;
    if (!parse_command_line(syntax, argc, argv, operands, status))
        return status;
    // "none" is stored as 0 for both the video codec and the audio tag.
    if (!settings.video_codec && !settings.audio.tag) {
        std::fprintf(stderr, "tessra make: --video none and --audio none leave nothing to write\n");
        return exit_usage;
    }
    request.video_codec = settings.video_codec;
    request.width = settings.size.width;
    request.height = settings.size.height;
    request.frame_rate = settings.rate;
    request.video_bitrate = settings.video_bitrate;
    request.audio_codec = settings.audio.tag;
    request.sample_rate = settings.audio.rate;
    request.channels = settings.audio.channels;
    request.audio_bitrate = settings.audio_bitrate;
    // Rounded to the nearest whole frame: 1.5 seconds at 29.97 is 44.955, so 45 frames. The
    // defaults give 100 frames and 176400 sample frames.
    uint32_t frame_count = static_cast<uint32_t>(std::lround(settings.seconds * settings.rate));
    uint64_t sample_count =
        static_cast<uint64_t>(std::llround(settings.seconds * settings.audio.rate));
    // A length can be too short for a single frame: 0.01 seconds at 25 is 0.25, which rounds to 0.
    // A count of zero matters only for a stream that is wanted, since --audio none sets the rate,
    // and so sample_count, to 0.
    if ((request.video_codec && frame_count == 0) || (request.audio_codec && sample_count == 0) ||
        sample_count > UINT32_MAX || settings.seconds > 24 * 3600) {
        std::fprintf(stderr, "tessra make: --seconds %g gives no frame or too many\n",
                     settings.seconds);
        return exit_usage;
    }

    if (is_standard_output(operands[0])) {
        std::fprintf(stderr, "tessra make: the writer needs a file it can seek in, not standard "
                             "output\n");
        return exit_usage;
    }
    if (!output_allowed("make", operands[0], overwrite))
        return exit_failure;
    output_file out;
    if (!output_create("make", operands[0], request, out))
        return exit_failure;
    // Set up just before the loop that asks interrupted() once per step.
    catch_interrupts();
    if (!write_signals(out, frame_count, sample_count)) {
        output_abandon(out);
        return exit_failure;
    }
    // Checked before output_finish, since write_signals returns true for a shortened file too.
    if (out.interrupted)
        return output_finish_interrupted(out);
    if (!output_finish(out))
        return exit_failure;
    std::printf("%s: %s, %s\n", operands[0],
                count_text(out.frames_written, "frame", "frames").c_str(),
                count_text(out.samples_written, "sample frame", "sample frames").c_str());
    output_report_differences(out);
    return exit_ok;
}

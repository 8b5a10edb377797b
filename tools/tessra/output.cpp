/*
 * Writes one media file through the library's writer. output_create checks the codecs against the
 * catalogues, opens the writer and stores the attributes; output_video and output_audio then hand
 * over data and count what was accepted. One of output_finish, output_finish_interrupted and
 * output_abandon ends the work by closing the handle and setting it to null. A refused sample is
 * only noted in output_file and its message comes out in output_abandon, so a caller that gets
 * false from a write still has to go there. output_report_differences reads the finished file back
 * from its path.
 */
#include "output.h"

#include "asf_header.h"
#include "attributes.h"
#include "exit_codes.h"
#include "media.h"
#include "options.h"
#include "system.h"
#include "text.h"

#include <cmath>
#include <cstdio>

namespace {

// The catalogue's entry for the codec, its letters in any case: the
// catalogue's own FOURCC and bits per pixel; false when it has none.
bool catalogue_video_codec(uint32_t fourcc, uint32_t &listed, uint32_t &bits) {
    int32_t count = wm_codecs_video_init();
    for (int32_t i = 0; i < count; i++) {
        uint32_t id = wm_codecs_video_get_codec_id(i);
        // Setting bit 0x20 in each of the four bytes folds upper-case letters to lower case: 'W'
        // (0x57) becomes 0x77, while a digit such as '2' (0x32) has the bit already. So WMV2 and
        // wmv2 match, and the first match wins.
        if (id == fourcc || (id | 0x20202020u) == (fourcc | 0x20202020u)) {
            listed = id;
            bits = wm_codecs_video_get_bpp(i);
            return true;
        }
    }
    return false;
}

bool catalogue_has_audio_codec(uint32_t tag) {
    int32_t count = wm_codecs_audio_init();
    for (int32_t i = 0; i < count; i++)
        if (wm_codecs_audio_get_codec_id(i) == tag)
            return true;
    return false;
}

bool is_wmv1_or_wmv2(uint32_t fourcc) {
    return fourcc == 0x31564d57 || fourcc == 0x32564d57;
}

} // namespace

bool output_create(const char *command, const char *path, const output_request &request,
                   output_file &out) {
    // Earlier state is dropped here without closing its handle, so out must not hold an open one.
    // The command, path and attribute texts are kept as pointers and must outlive out.
    out = output_file{};
    out.command = command;
    out.path = path;
    out.request = request;
    uint32_t bits = 0;
    if (request.video_codec) {
        uint32_t listed = 0;
        if (!catalogue_video_codec(request.video_codec, listed, bits)) {
            report(command, path,
                   "no video codec " + fourcc_text(request.video_codec) +
                       " ('tessra codecs' lists them)");
            return false;
        }
        // From here on the catalogue's spelling counts: wm_create gets it, and the WMV1/WMV2 test
        // below compares it exactly.
        out.request.video_codec = listed;
        if (bits != 24 && bits != 32) {
            report(command, path,
                   "the codec " + fourcc_text(request.video_codec) + " takes frames of " +
                       std::to_string(bits) + " bits per pixel; this command gives 24 or 32");
            return false;
        }
        out.bytes_per_pixel = static_cast<int32_t>(bits / 8);
        // The cast makes the product a size_t, not an int32_t. 320x240 at 24 bits gives 320 * 240
        // * 3 = 230400 bytes. The buffer is reused from frame to frame, so pictures must have the
        // requested size.
        out.frame.resize(static_cast<size_t>(request.width) * request.height * out.bytes_per_pixel);
    }
    if (request.audio_codec && !catalogue_has_audio_codec(request.audio_codec)) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "0x%04x", request.audio_codec);
        report(command, path,
               std::string("no audio codec ") + tag + " ('tessra codecs' lists them)");
        return false;
    }
    const char *error = nullptr;
    // For a medium that is not wanted, the codec, the width or sample rate, and the sample depth
    // all go in as 0.
    out.handle = wm_create(path, &error, out.request.video_codec,
                           request.video_codec ? request.width : 0, request.height,
                           static_cast<int32_t>(bits), request.frame_rate, request.video_bitrate,
                           request.audio_codec, request.audio_codec ? request.sample_rate : 0,
                           request.channels, request.audio_codec ? 16 : 0, request.audio_bitrate);
    if (!out.handle) {
        std::string message = library_message(error);
        // The runtime's encoders for these two take even widths only.
        if (is_wmv1_or_wmv2(out.request.video_codec) && request.width % 2 != 0)
            message += ": width must be even for WMV1/WMV2";
        report(command, path, message);
        return false;
    }
    for (size_t i = 0; i < text_attribute_count; i++) {
        const char *text = request.attributes[i];
        if (text && text_attributes[i].set(out.handle, text) == 0) {
            report(command, path,
                   std::string("the ") + text_attributes[i].name + " does not fit 255 characters");
            // The writer is open by now, so the file has to be closed and removed. No refusal is
            // noted yet, so this adds no second message.
            output_abandon(out);
            return false;
        }
    }
    return true;
}

bool output_video(output_file &out, const image &picture) {
    image converted = convert_depth(picture, out.bytes_per_pixel);
    // The writer takes a bitmap's rows: bottom row first.
    flip_rows(converted, out.frame.data());
    // The count moves on only after success, so at a refusal it is the zero-based index of the
    // refused frame: with 12 frames accepted, the message names frame 12.
    if (wm_video_write(out.handle, out.frame.data()) != 1) {
        out.refusal = "frame " + std::to_string(out.frames_written);
        return false;
    }
    out.frames_written++;
    return true;
}

bool output_audio(output_file &out, const int16_t *pcm, uint32_t frames) {
    if (frames == 0)
        return true;
    // The count is in sample frames, not single samples: 1024 frames of stereo add 1024. One call
    // can carry at most INT32_MAX of them.
    if (wm_audio_write(out.handle, pcm, static_cast<int32_t>(frames)) != 1) {
        out.refusal = "the audio at sample frame " + std::to_string(out.samples_written);
        return false;
    }
    out.samples_written += frames;
    return true;
}

namespace {

// "No space left on device (the writer refused frame 12)", or the
// refusal alone when the system has nothing to say.
std::string refusal_text(const output_file &out, const std::string &refusal) {
    // The reason is looked up by path, so both callers report before they remove the file.
    std::string reason = write_failure_reason(out.path);
    return reason.empty() ? refusal : reason + " (" + refusal + ")";
}

} // namespace

bool output_finish(output_file &out) {
    int32_t closed = wm_close(out.handle);
    out.handle = nullptr;
    if (closed != 1) {
        report(out.command, out.path, refusal_text(out, "the writer could not finish the file"));
        remove_file(out.path);
        return false;
    }
    return true;
}

namespace {

std::string exact_bitrate_text(uint64_t bits_per_second) {
    return bits_per_second < 1000 ? std::to_string(bits_per_second) + " b/s"
                                  : bitrate_text(bits_per_second);
}

} // namespace

void output_report_differences(const output_file &out) {
    const output_request &asked = out.request;
    if (!asked.audio_codec)
        return;
    asf_header header;
    std::string error;
    if (!read_asf_header(out.path, header, error))
        return;
    // Only the first audio stream is compared; the return at the end of the loop body stops there.
    for (const asf_stream &stream : header.streams) {
        if (stream.kind != asf_stream_kind::audio)
            continue;
        // The two lists grow in pairs, so each written value stands at the same place as the
        // wanted one.
        std::vector<std::string> written, wanted;
        if (stream.sample_rate != asked.sample_rate) {
            written.push_back(std::to_string(stream.sample_rate) + " Hz");
            wanted.push_back(std::to_string(asked.sample_rate) + " Hz");
        }
        if (stream.channels != asked.channels) {
            written.push_back(count_text(stream.channels, "channel", "channels"));
            wanted.push_back(count_text(asked.channels, "channel", "channels"));
        }
        // Widened before multiplying so that a large byte rate cannot wrap; 16000 bytes per second
        // gives 128000. A requested rate of 0 left the choice to the runtime and never counts as a
        // difference.
        uint64_t bitrate = static_cast<uint64_t>(stream.bytes_per_second) * 8;
        if (asked.audio_bitrate && bitrate != asked.audio_bitrate) {
            written.push_back(exact_bitrate_text(bitrate));
            wanted.push_back(exact_bitrate_text(asked.audio_bitrate));
        }
        auto joined = [](const std::vector<std::string> &parts) {
            std::string text;
            for (size_t i = 0; i < parts.size(); i++)
                text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
            return text;
        };
        if (!written.empty())
            report(out.command, out.path,
                   "the audio is written at " + joined(written) + ", not the " + joined(wanted) +
                       " asked: the codec's nearest format");
        return;
    }
}

int output_finish_interrupted(output_file &out) {
    // Only a result of 1 keeps the file. Both outcomes return exit_interrupted, so the message
    // alone tells them apart.
    int32_t closed = wm_close(out.handle);
    out.handle = nullptr;
    if (closed != 1) {
        remove_file(out.path);
        report(out.command, out.path, "interrupted; the unfinished file is removed");
        return exit_interrupted;
    }
    report(out.command, out.path,
           "interrupted; the file is finished with " +
               count_text(out.frames_written, "frame", "frames") + " and " +
               count_text(out.samples_written, "sample frame", "sample frames"));
    return exit_interrupted;
}

void output_abandon(output_file &out) {
    // A null handle skips the closing but not the removal below, so a call after a successful
    // output_finish would delete the finished file.
    if (out.handle)
        wm_close(out.handle);
    out.handle = nullptr;
    if (!out.refusal.empty())
        report(out.command, out.path, refusal_text(out, "the writer refused " + out.refusal));
    // Cleared so that a second call does not report the same refusal again.
    out.refusal.clear();
    remove_file(out.path);
}

uint64_t samples_for_frames(uint64_t frames, double frame_rate, uint32_t sample_rate) {
    // Counting from the start keeps rounding from adding up: at 29.97 frames and 44100 Hz, 1 frame
    // gives 1471 and 3 give 4414, not 3 * 1471 = 4413. The frame rate must be above 0.
    return static_cast<uint64_t>(std::floor(frames * sample_rate / frame_rate));
}

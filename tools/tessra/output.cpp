#include "output.h"

#include "attributes.h"
#include "media.h"
#include "options.h"
#include "system.h"

#include <cmath>
#include <cstdio>

namespace {

// The bits per pixel the catalogue gives for the codec, or 0 when the
// catalogue has no such codec.
uint32_t catalogue_bits_per_pixel(uint32_t fourcc) {
    int32_t count = wm_codecs_video_init();
    for (int32_t i = 0; i < count; i++)
        if (wm_codecs_video_get_codec_id(i) == fourcc)
            return wm_codecs_video_get_bpp(i);
    return 0;
}

} // namespace

bool output_create(const char *command, const char *path, const output_request &request,
                   output_file &out) {
    out = output_file{};
    out.command = command;
    out.path = path;
    out.request = request;
    uint32_t bits = 0;
    if (request.video_codec) {
        bits = catalogue_bits_per_pixel(request.video_codec);
        if (bits == 0) {
            report(command, path,
                   "the runtime has no video codec " + fourcc_text(request.video_codec) +
                       " ('tessra codecs' lists them)");
            return false;
        }
        if (bits != 24 && bits != 32) {
            report(command, path,
                   "the codec " + fourcc_text(request.video_codec) + " takes frames of " +
                       std::to_string(bits) + " bits per pixel; this command gives 24 or 32");
            return false;
        }
        out.bytes_per_pixel = static_cast<int32_t>(bits / 8);
        out.frame.resize(static_cast<size_t>(request.width) * request.height * out.bytes_per_pixel);
    }
    const char *error = nullptr;
    out.handle = wm_create(path, &error, request.video_codec,
                           request.video_codec ? request.width : 0, request.height,
                           static_cast<int32_t>(bits), request.frame_rate, request.video_bitrate,
                           request.audio_codec, request.audio_codec ? request.sample_rate : 0,
                           request.channels, request.audio_codec ? 16 : 0, request.audio_bitrate);
    if (!out.handle) {
        report(command, path, library_message(error));
        return false;
    }
    for (size_t i = 0; i < text_attribute_count; i++) {
        const char *text = request.attributes[i];
        if (text && text_attributes[i].set(out.handle, text) == 0) {
            report(command, path,
                   std::string("the ") + text_attributes[i].name + " does not fit 255 characters");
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
    if (wm_video_write(out.handle, out.frame.data()) != 1) {
        report(out.command, out.path,
               "the writer refused frame " + std::to_string(out.frames_written));
        return false;
    }
    out.frames_written++;
    return true;
}

bool output_audio(output_file &out, const int16_t *pcm, uint32_t frames) {
    if (frames == 0)
        return true;
    if (wm_audio_write(out.handle, pcm, static_cast<int32_t>(frames)) != 1) {
        report(out.command, out.path,
               "the writer refused the audio at sample frame " +
                   std::to_string(out.samples_written));
        return false;
    }
    out.samples_written += frames;
    return true;
}

bool output_finish(output_file &out) {
    int32_t closed = wm_close(out.handle);
    out.handle = nullptr;
    if (closed != 1) {
        report(out.command, out.path, "the writer could not finish the file");
        remove_file(out.path);
        return false;
    }
    return true;
}

void output_abandon(output_file &out) {
    if (out.handle)
        wm_close(out.handle);
    out.handle = nullptr;
    remove_file(out.path);
}

uint64_t samples_for_frames(uint64_t frames, double frame_rate, uint32_t sample_rate) {
    return static_cast<uint64_t>(std::floor(frames * sample_rate / frame_rate));
}

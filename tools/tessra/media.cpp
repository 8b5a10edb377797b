/*
 * Opens a media file through the library, walks its frames and prints the messages about it.
 * media_open fills a media_file, which the frame functions then use until media_close. go_to_frame
 * either reads ahead with read_frame or seeks, and keeps the caller's count of the next frame in
 * step. The one state shared across the program is a flag that report sets, so that a failure of
 * standard output is not told twice.
 */
#include "media.h"

#include "file_checks.h"

#include <cstdio>
#include <cstring>

namespace {

bool reported_standard_output = false;

} // namespace

void report(const char *command, const char *path, const std::string &message) {
    // What the command said before comes first.
    std::fflush(stdout);
    // Recognised by the text alone, so callers must pass exactly this path.
    if (std::strcmp(path, "standard output") == 0)
        reported_standard_output = true;
    std::fprintf(stderr, "tessra %s: %s: %s\n", command, path, message.c_str());
}

bool standard_output_reported() {
    return reported_standard_output;
}

std::string library_message(const char *error) {
    return error ? error : "the library found no Windows Media runtime";
}

bool media_open(const char *command, const char *path, media_file &file, std::string *problem,
                bool *refused) {
    // Clears what an earlier file left behind without closing its handle; call media_close first.
    file = media_file{};
    file.path = path;
    if (refused)
        *refused = false;
    std::string reason = input_problem(path);
    if (!reason.empty()) {
        report(command, path, reason);
        if (problem)
            *problem = reason;
        return false;
    }
    const char *error = nullptr;
    file.handle = wm_open(path, &error);
    if (!file.handle) {
        // With refused given, nothing is printed here. A null error means no runtime was found and
        // leaves *refused false; the message then reaches the caller only through problem.
        if (refused)
            *refused = error != nullptr;
        else
            report(command, path, library_message(error));
        if (problem)
            *problem = library_message(error);
        return false;
    }
    // Whatever these calls leave unfilled stays zero, which has_video and has_audio take as
    // absent.
    wm_video_info(file.handle, &file.width, &file.height, &file.bits_per_pixel, &file.frame_count,
                  &file.frame_rate);
    wm_audio_info(file.handle, &file.audio, &file.sample_count);
    return true;
}

void media_close(media_file &file) {
    if (file.handle)
        wm_close(file.handle);
    file.handle = nullptr;
}

bool frames_supported(const char *command, const media_file &file) {
    if (!file.has_video()) {
        report(command, file.path, "the file has no video frames");
        return false;
    }
    if (file.bits_per_pixel != 24 && file.bits_per_pixel != 32) {
        report(command, file.path,
               "frames of " + std::to_string(file.bits_per_pixel) +
                   " bits per pixel are not supported (24 and 32 are)");
        return false;
    }
    return true;
}

bool read_frame(media_file &file, image &picture) {
    int32_t bytes = file.bits_per_pixel / 8;
    // The buffer is made anew only when the size or depth differs, so a loop can pass the same
    // picture again and again.
    if (picture.width != file.width || picture.height != file.height ||
        picture.bytes_per_pixel != bytes)
        picture = make_image(file.width, file.height, bytes);
    return wm_video_read(file.handle, picture.pixels.data()) == 1;
}

bool go_to_frame(media_file &file, uint32_t &next, uint32_t index, image &scratch) {
    // A seek decodes forward from the key frame before the target; a few
    // frames ahead, reading them costs less.
    const uint32_t read_ahead = 8;
    // With next at 10, index 14 reads four frames into scratch, while 19 or 5 seeks. On success
    // next equals index, and the caller must add one after its own read_frame.
    if (index >= next && index - next <= read_ahead) {
        while (next < index) {
            if (!read_frame(file, scratch))
                return false;
            next++;
        }
        return true;
    }
    if (wm_video_seek(file.handle, index) != 1)
        return false;
    next = index;
    return true;
}

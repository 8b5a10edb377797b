// tessra frames: frames as PNG files named by their index.
#include "commands.h"
#include "exit_codes.h"
#include "media.h"
#include "options.h"
#include "progress.h"
#include "system.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string frame_path(const char *directory, uint32_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%06u.png", index);
    std::string path = directory;
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path + name;
}

struct frame_choice {
    uint32_t first = 0;
    uint32_t count = 0; // 0: up to the end
    uint32_t step = 1;
};

bool write_frames(media_file &file, const char *directory, const frame_choice &choice) {
    if (!frames_supported("frames", file))
        return false;
    if (choice.first >= file.frame_count) {
        report("frames", file.path,
               "frame " + std::to_string(choice.first) + " is past the end (" +
                   std::to_string(file.frame_count) + " frames)");
        return false;
    }
    std::string error;
    if (!ensure_directory(directory, error)) {
        report("frames", directory, error);
        return false;
    }
    uint32_t available = (file.frame_count - 1 - choice.first) / choice.step + 1;
    uint32_t wanted = choice.count && choice.count < available ? choice.count : available;
    progress bar;
    progress_begin(bar, "frames", "frames", wanted);
    image picture, scratch;
    uint32_t next = 0;
    for (uint32_t written = 0; written < wanted; written++) {
        uint32_t index = choice.first + written * choice.step;
        if (!go_to_frame(file, next, index, scratch) || !read_frame(file, picture)) {
            progress_end(bar);
            report("frames", file.path, "frame " + std::to_string(index) + " could not be read");
            return false;
        }
        next++;
        std::string path = frame_path(directory, index);
        if (!write_png(path.c_str(), picture, error)) {
            progress_end(bar);
            report("frames", path.c_str(), error);
            return false;
        }
        progress_update(bar, written + 1);
    }
    progress_end(bar);
    std::printf("%u frames written to %s\n", wanted, directory);
    return true;
}

} // namespace

int run_frames(int argc, char **argv) {
    frame_choice choice;
    const option_row options[] = {
        {"first", option_kind::count, &choice.first, "N", "index of the first frame (default 0)"},
        {"count", option_kind::positive, &choice.count, "K",
         "frames to write (default: up to the end)"},
        {"step", option_kind::positive, &choice.step, "S", "take every S-th frame (default 1)"},
    };
    const command_syntax syntax = {
        "frames",
        "FILE DIR",
        "Writes frames of FILE to DIR as PNG files named by index (000042.png).",
        2,
        2,
        options,
        sizeof options / sizeof options[0]};
    std::vector<const char *> operands;
    int status = exit_ok;
    if (!parse_command_line(syntax, argc, argv, operands, status))
        return status;
    media_file file;
    if (!media_open("frames", operands[0], file))
        return exit_failure;
    bool written = write_frames(file, operands[1], choice);
    media_close(file);
    return written ? exit_ok : exit_failure;
}

// tessra frames: frames as PNG files named by their index.
#include "commands.h"
#include "exit_codes.h"
#include "file_checks.h"
#include "media.h"
#include "options.h"
#include "progress.h"
#include "system.h"
#include "time_span.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The index is padded to at least six digits, so index 42 in "out" gives out/000042.png and names
// sort in frame order up to 999999. Larger indices simply grow longer, and even a ten-digit one
// fits the buffer.
std::string frame_path(const char *directory, uint32_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%06u.png", index);
    std::string path = directory;
    // An empty directory gets no slash, since adding one would turn a relative name into one at
    // the root.
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path + name;
}

const uint32_t not_given = UINT32_MAX; // no frame has this index

struct frame_choice {
    // A separate marker rather than 0, so that an explicit --first 0 still counts as a choice when
    // run_frames looks for conflicting options.
    uint32_t first = not_given;
    uint32_t count = 0; // 0: up to the end
    uint32_t step = 1;
    // Negative means not given; 0 is a real time, that of the start.
    double at = -1; // one frame, the one shown at this time
    time_span span;
    bool overwrite = false;
};

// The frame indices the choice names, in order.
bool chosen_indices(const media_file &file, const frame_choice &choice,
                    std::vector<uint32_t> &indices) {
    const uint32_t first = choice.first == not_given ? 0 : choice.first;
    // Without the test, a file with no frames would make the unsigned subtraction wrap to a huge
    // last index. Such a file gets 0 here and, when no time is given, is refused below because
    // first is not less than 0.
    frame_range range{first, file.frame_count ? file.frame_count - 1 : 0};
    uint32_t count = choice.count;
    if (choice.at >= 0) {
        time_span one;
        one.start = choice.at;
        if (!frames_in_span("frames", file, one, range, "the time"))
            return false;
        // Only the first frame of the range is wanted, so this also overrides any --count.
        count = 1;
    } else if (choice.span.given()) {
        if (!frames_in_span("frames", file, choice.span, range))
            return false;
    } else if (first >= file.frame_count) {
        report("frames", file.path,
               "frame " + std::to_string(first) + " is past the end (" +
                   count_text(file.frame_count, "frame", "frames") + ")");
        return false;
    }
    // The 64-bit index cannot wrap when a large step is added near the top of the 32-bit range,
    // which would make the loop run on. With range 10 to 20 and step 4 it takes 10, 14 and 18; a
    // count of 2 stops it after 14.
    for (uint64_t i = range.first; i <= range.last && (!count || indices.size() < count);
         i += choice.step)
        indices.push_back(static_cast<uint32_t>(i));
    return true;
}

// DIR "-": the one frame chosen as a PNG down standard output.
int write_one_frame(media_file &file, const std::vector<uint32_t> &indices) {
    // The test is on the frames actually chosen, not on the count asked for: --count 3 passes when
    // the range holds a single frame.
    if (indices.size() != 1) {
        report("frames", "standard output",
               "takes one frame (--at TIME, or --count 1), not " +
                   count_text(indices.size(), "frame", "frames"));
        return exit_failure;
    }
    if (!output_allowed("frames", "-", true))
        return exit_failure;
    image picture, scratch;
    uint32_t next = 0;
    std::string error;
    if (!go_to_frame(file, next, indices[0], scratch) || !read_frame(file, picture)) {
        report("frames", file.path, "frame " + std::to_string(indices[0]) + " could not be read");
        return exit_failure;
    }
    // PNG data is binary, and on Windows a text-mode stream would expand its newline bytes. The
    // switch has to come before write_png sends anything.
    binary_standard_output();
    if (!write_png("-", picture, error)) {
        report("frames", "standard output", error);
        return exit_failure;
    }
    // This goes to standard error because standard output now carries the picture.
    std::fprintf(stderr, "frame %u written to standard output\n", indices[0]);
    return exit_ok;
}

// Takes the choice by value, so the default count for standard output can be filled in without
// touching the caller's copy. The file stays open on every return; run_frames closes it.
int write_frames(media_file &file, const char *directory, frame_choice choice) {
    if (!frames_supported("frames", file))
        return exit_failure;
    // Standard output takes one frame: the first chosen, unless more are
    // asked for.
    if (is_standard_output(directory) && choice.count == 0)
        choice.count = 1;
    std::vector<uint32_t> indices;
    if (!chosen_indices(file, choice, indices))
        return exit_failure;
    std::string error;
    if (is_standard_output(directory))
        return write_one_frame(file, indices);
    if (!ensure_directory(directory, error)) {
        report("frames", directory, error);
        return exit_failure;
    }
    // Nothing is written when any of the files is there already, or when
    // the directory takes none.
    if (!choice.overwrite)
        for (uint32_t index : indices)
            if (!output_allowed("frames", frame_path(directory, index).c_str(), false, false))
                return exit_failure;
    // One probe of the first name stands for the whole directory. Overwriting is passed as true
    // because existing files were either refused in the loop above or allowed by the user.
    if (!indices.empty() &&
        !output_allowed("frames", frame_path(directory, indices[0]).c_str(), true))
        return exit_failure;
    catch_interrupts();
    progress bar;
    progress_begin(bar, "frames", "frames", indices.size());
    image picture, scratch;
    // The index of the frame the reader stands at. It must stay in step with the reader, so it is
    // advanced by hand after each read_frame; go_to_frame relies on it to know how far to move.
    uint32_t next = 0;
    uint32_t written = 0;
    for (uint32_t index : indices) {
        // Interrupts are looked at between frames, so a PNG already begun is finished first and
        // the count in the message is exact.
        if (interrupted()) {
            progress_end(bar);
            report("frames", directory,
                   "interrupted; the " + count_text(written, "frame", "frames") +
                       " written are whole");
            return exit_interrupted;
        }
        if (!go_to_frame(file, next, index, scratch) || !read_frame(file, picture)) {
            progress_end(bar);
            report("frames", file.path, "frame " + std::to_string(index) + " could not be read");
            return exit_failure;
        }
        next++;
        std::string path = frame_path(directory, index);
        if (!write_png(path.c_str(), picture, error)) {
            progress_end(bar);
            report("frames", path.c_str(), error);
            return exit_failure;
        }
        progress_update(bar, ++written);
    }
    progress_end(bar);
    std::printf("%s written to %s\n", count_text(written, "frame", "frames").c_str(), directory);
    return exit_ok;
}

} // namespace

int run_frames(int argc, char **argv) {
    frame_choice choice;
    // Each row points straight at a field of choice, so the kind must match the field's type: a
    // count writes a uint32_t, a time a double, a flag a bool.
    const option_row options[] = {
        {"first", option_kind::count, &choice.first, "N", "index of the first frame (default 0)"},
        {"count", option_kind::positive, &choice.count, "K",
         "frames to write (default: up to the end)"},
        {"step", option_kind::positive, &choice.step, "S", "take every S-th frame (default 1)"},
        {"at", option_kind::time, &choice.at, "TIME",
         "the one frame shown at TIME (1:02.5, 62.5, 1:01:02.5)"},
        {"start", option_kind::time, &choice.span.start, "TIME", "from the frame shown at TIME on"},
        {"end", option_kind::time, &choice.span.end, "TIME", "up to the last frame before TIME"},
        {"duration", option_kind::time, &choice.span.duration, "TIME",
         "up to TIME after the start"},
        {"overwrite", option_kind::flag, &choice.overwrite, "",
         "write over existing PNG files of the same names", 'y'},
    };
    const command_syntax syntax = {
        "frames",
        "FILE DIR",
        "Writes frames of FILE to DIR as PNG files named by index (000042.png), chosen by index "
        "or by time; DIR - sends one frame to standard output.",
        2,
        2,
        options,
        sizeof options / sizeof options[0]};
    std::vector<const char *> operands;
    int status = exit_ok;
    if (!parse_command_line(syntax, argc, argv, operands, status))
        return status;
    // Each way of choosing adds one, so --first 0 with --at 5 gives 2 and is refused. --count and
    // --step are not counted because they may go with --first or a span.
    int ways = (choice.first != not_given) + (choice.at >= 0) + choice.span.given();
    if (ways > 1) {
        std::fprintf(stderr, "tessra frames: choose frames by one of --first, --at and "
                             "--start/--end/--duration\n");
        return exit_usage;
    }
    // Checked before the file is opened, so a contradictory span ends as a usage error whatever
    // the file is like.
    if (!span_valid("frames", choice.span))
        return exit_usage;
    media_file file;
    if (!media_open("frames", operands[0], file))
        return exit_failure;
    // The result is kept until the file is closed, so write_frames may return early from anywhere
    // without leaking it.
    status = write_frames(file, operands[1], choice);
    media_close(file);
    return status;
}

// tessra sheet: a contact sheet of evenly spaced frames, each labelled with
// its index and time.
#include "commands.h"
#include "exit_codes.h"
#include "file_checks.h"
#include "label.h"
#include "media.h"
#include "options.h"
#include "progress.h"
#include "streams.h"
#include "system.h"
#include "time_span.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every field already holds its default, so run_sheet's option rows need only overwrite what the
// user gives. The product of cols and rows must stay small, because make_sheet multiplies them in
// 32 bits; run_sheet refuses more than 10000 cells before it gets there.
struct sheet_layout {
    uint32_t cols = 4;
    uint32_t rows = 4;
    uint32_t thumb_width = 200; // pixels; the height keeps the frame's shape
    time_span span;             // the part of the file the frames come from
};

const int32_t gap = 6;           // pixels around and between cells
// The font opens 4 pixels smaller than this strip, and labels are drawn 2 pixels below its top.
const int32_t label_height = 18; // the strip under each frame that holds its label
const uint8_t background = 40;   // dark grey
// The strip at the top that names the file, its duration, size and codecs.
const int32_t header_height = label_height + gap;

// The frames the sheet shows: cells of them from first to last, both
// included, or every frame between when there are fewer.
std::vector<uint32_t> chosen_frames(uint32_t first, uint32_t last, uint32_t cells) {
    // The result is strictly ascending with no frame twice, which lets make_sheet walk the file
    // forwards.
    std::vector<uint32_t> frames;
    const uint32_t span = last - first;
    // A span of n holds n + 1 frames, so this also takes the case where the frames exactly fill
    // the cells.
    if (span < cells) {
        for (uint32_t i = first; i <= last; i++)
            frames.push_back(i);
        return frames;
    }
    // The division by cells - 1 puts the last cell exactly on last: frames 0 to 99 in 4 cells give
    // 0, 33, 66 and 99. The product is taken in 64 bits because it can outgrow 32, and a single
    // cell shows first, which avoids dividing by zero.
    for (uint32_t i = 0; i < cells; i++)
        frames.push_back(first + (cells == 1 ? 0
                                             : static_cast<uint32_t>(static_cast<uint64_t>(i) *
                                                                     span / (cells - 1))));
    return frames;
}

// "#33  0:01.320": the frame's index and the time it is shown from.
std::string frame_label(uint32_t index, double frame_rate) {
    return "#" + std::to_string(index) + "  " + clock_text(frame_rate > 0 ? index / frame_rate : 0);
}

int make_sheet(media_file &file, const char *out_path, const sheet_layout &layout) {
    if (!frames_supported("sheet", file))
        return exit_failure;
    frame_range range;
    if (!frames_in_span("sheet", file, layout.span, range))
        return exit_failure;
    std::string error;
    label_font *font = label_font_open(label_height - 4, error);
    if (!font)
        std::fprintf(stderr, "tessra sheet: no labels: %s\n", error.c_str());

    std::vector<uint32_t> frames =
        chosen_frames(range.first, range.last, layout.cols * layout.rows);
    int32_t cols = static_cast<int32_t>(std::min<size_t>(layout.cols, frames.size()));
    int32_t rows = static_cast<int32_t>((frames.size() + cols - 1) / cols);
    int32_t thumb_width = static_cast<int32_t>(std::min<uint32_t>(layout.thumb_width, file.width));
    int32_t thumb_height = std::max<int32_t>(
        1, static_cast<int32_t>(static_cast<int64_t>(file.height) * thumb_width / file.width));
    // A cell is at least as wide as its label, so that small tiles' labels
    // do not run into the next tile; the last frame's label is the widest.
    int32_t label_room = 0;
    if (font)
        label_room = label_width(font, frame_label(frames.back(), file.frame_rate).c_str()) + 4;
    int32_t cell_width = std::max(thumb_width, label_room) + gap,
            cell_height = thumb_height + label_height + gap;
    const int32_t top = font ? header_height : 0;
    image canvas = make_image(gap + cols * cell_width, top + gap + rows * cell_height, 3);
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), background);
    if (font) {
        const char *name = file.path;
        for (const char *c = file.path; *c; c++)
            if (*c == '/' || *c == '\\')
                name = c + 1;
        label_draw(font, canvas, gap + 2, gap,
                   summary_line(name, file, summarize(file, false)).c_str());
    }
    catch_interrupts();

    progress bar;
    progress_begin(bar, "sheet", "frames", frames.size());
    image picture, scratch;
    uint32_t next = 0;
    for (size_t i = 0; i < frames.size(); i++) {
        if (interrupted()) {
            progress_end(bar);
            label_font_close(font);
            report("sheet", out_path, "interrupted; no sheet written");
            return exit_interrupted;
        }
        if (!go_to_frame(file, next, frames[i], scratch) || !read_frame(file, picture)) {
            progress_end(bar);
            label_font_close(font);
            report("sheet", file.path, "frame " + std::to_string(frames[i]) + " could not be read");
            return exit_failure;
        }
        next++;
        int32_t x = gap + static_cast<int32_t>(i % cols) * cell_width;
        int32_t y = top + gap + static_cast<int32_t>(i / cols) * cell_height;
        paste_image(canvas, scale_image(convert_depth(picture, 3), thumb_width, thumb_height), x,
                    y);
        if (font) {
            label_draw(font, canvas, x + 2, y + thumb_height + 2,
                       frame_label(frames[i], file.frame_rate).c_str());
        }
        progress_update(bar, i + 1);
    }
    progress_end(bar);
    label_font_close(font);
    const bool to_stdout = is_standard_output(out_path);
    if (to_stdout)
        binary_standard_output();
    if (!write_png(out_path, canvas, error)) {
        report("sheet", to_stdout ? "standard output" : out_path, error);
        return exit_failure;
    }
    // The report goes to standard error when the picture took standard output.
    std::fprintf(to_stdout ? stderr : stdout, "%s in %dx%d written to %s\n",
                 count_text(frames.size(), "frame", "frames").c_str(), cols, rows,
                 to_stdout ? "standard output" : out_path);
    return exit_ok;
}

} // namespace

// Checks run from cheap to costly: the command line, the sheet's size, the span and the output
// path are all settled before the media file is opened.
int run_sheet(int argc, char **argv) {
    sheet_layout layout;
    bool overwrite = false;
    // Each row points at the variable its option sets, so parsing writes straight into layout and
    // overwrite.
    const option_row options[] = {
        {"cols", option_kind::positive, &layout.cols, "C", "frames per row (default 4)"},
        {"rows", option_kind::positive, &layout.rows, "R", "rows (default 4)"},
        {"width", option_kind::positive, &layout.thumb_width, "W",
         "width of each frame on the sheet, in pixels (default 200, at most the frame's)"},
        {"start", option_kind::time, &layout.span.start, "TIME",
         "the first frame is the one shown at TIME (1:02.5, 62.5; default 0)"},
        {"end", option_kind::time, &layout.span.end, "TIME",
         "the last frame is the one shown before TIME (default: the end)"},
        {"duration", option_kind::time, &layout.span.duration, "TIME",
         "the frames from the start up to TIME after it"},
        {"overwrite", option_kind::flag, &overwrite, "", "write over an existing output file", 'y'},
    };
    const command_syntax syntax = {
        "sheet",
        "FILE OUT.png",
        "Makes one PNG of C x R evenly spaced frames, first and last included, each labelled "
        "with its index and time, under a line naming the file, its duration, size and codecs "
        "(OUT - for standard output).",
        2,
        2,
        options,
        sizeof options / sizeof options[0]};
    std::vector<const char *> operands;
    int status = exit_ok;
    // When parsing says not to go on, status already holds the exit code to return.
    if (!parse_command_line(syntax, argc, argv, operands, status))
        return status;
    // Widened first, as 65536 x 65536 would wrap to 0 in 32 bits and pass the test.
    if (static_cast<uint64_t>(layout.cols) * layout.rows > 10000) {
        std::fprintf(stderr, "tessra sheet: at most 10000 frames on a sheet\n");
        return exit_usage;
    }
    // Either check can fail here; asking the span again tells a bad option (usage) from a refused
    // output file (failure).
    if (!span_valid("sheet", layout.span) || !output_allowed("sheet", operands[1], overwrite))
        return layout.span.valid() ? exit_failure : exit_usage;
    media_file file;
    if (!media_open("sheet", operands[0], file))
        return exit_failure;
    status = make_sheet(file, operands[1], layout);
    media_close(file);
    return status;
}

// tessra sheet: a contact sheet of evenly spaced frames, each labelled with
// its index and time.
#include "commands.h"
#include "exit_codes.h"
#include "label.h"
#include "media.h"
#include "options.h"
#include "progress.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct sheet_layout {
    uint32_t cols = 4;
    uint32_t rows = 4;
    uint32_t thumb_width = 200; // pixels; the height keeps the frame's shape
};

const int32_t gap = 6;           // pixels around and between cells
const int32_t label_height = 18; // the strip under each frame that holds its label
const uint8_t background = 40;   // dark grey

// The frames the sheet shows: cells of them, first and last included, or
// every frame when there are fewer.
std::vector<uint32_t> chosen_frames(uint32_t frame_count, uint32_t cells) {
    std::vector<uint32_t> frames;
    if (frame_count <= cells) {
        for (uint32_t i = 0; i < frame_count; i++)
            frames.push_back(i);
        return frames;
    }
    for (uint32_t i = 0; i < cells; i++)
        frames.push_back(cells == 1 ? 0
                                    : static_cast<uint32_t>(static_cast<uint64_t>(i) *
                                                            (frame_count - 1) / (cells - 1)));
    return frames;
}

bool make_sheet(media_file &file, const char *out_path, const sheet_layout &layout) {
    if (!frames_supported("sheet", file))
        return false;
    std::string error;
    label_font *font = label_font_open(label_height - 4, error);
    if (!font)
        std::fprintf(stderr, "tessra sheet: no labels: %s\n", error.c_str());

    std::vector<uint32_t> frames = chosen_frames(file.frame_count, layout.cols * layout.rows);
    int32_t cols = static_cast<int32_t>(std::min<size_t>(layout.cols, frames.size()));
    int32_t rows = static_cast<int32_t>((frames.size() + cols - 1) / cols);
    int32_t thumb_width = static_cast<int32_t>(std::min<uint32_t>(layout.thumb_width, file.width));
    int32_t thumb_height = std::max<int32_t>(
        1, static_cast<int32_t>(static_cast<int64_t>(file.height) * thumb_width / file.width));
    int32_t cell_width = thumb_width + gap, cell_height = thumb_height + label_height + gap;
    image canvas = make_image(gap + cols * cell_width, gap + rows * cell_height, 3);
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), background);

    progress bar;
    progress_begin(bar, "sheet", "frames", frames.size());
    image picture, scratch;
    uint32_t next = 0;
    for (size_t i = 0; i < frames.size(); i++) {
        if (!go_to_frame(file, next, frames[i], scratch) || !read_frame(file, picture)) {
            progress_end(bar);
            label_font_close(font);
            report("sheet", file.path, "frame " + std::to_string(frames[i]) + " could not be read");
            return false;
        }
        next++;
        int32_t x = gap + static_cast<int32_t>(i % cols) * cell_width;
        int32_t y = gap + static_cast<int32_t>(i / cols) * cell_height;
        paste_image(canvas, scale_image(convert_depth(picture, 3), thumb_width, thumb_height), x,
                    y);
        if (font) {
            std::string label = "#" + std::to_string(frames[i]) + "  " +
                                clock_text(file.frame_rate > 0 ? frames[i] / file.frame_rate : 0);
            label_draw(font, canvas, x + 2, y + thumb_height + 2, label.c_str());
        }
        progress_update(bar, i + 1);
    }
    progress_end(bar);
    label_font_close(font);
    if (!write_png(out_path, canvas, error)) {
        report("sheet", out_path, error);
        return false;
    }
    std::printf("%zu frames in %dx%d written to %s\n", frames.size(), cols, rows, out_path);
    return true;
}

} // namespace

int run_sheet(int argc, char **argv) {
    sheet_layout layout;
    const option_row options[] = {
        {"cols", option_kind::positive, &layout.cols, "C", "frames per row (default 4)"},
        {"rows", option_kind::positive, &layout.rows, "R", "rows (default 4)"},
        {"width", option_kind::positive, &layout.thumb_width, "W",
         "width of each frame on the sheet, in pixels (default 200, at most the frame's)"},
    };
    const command_syntax syntax = {
        "sheet",
        "FILE OUT.png",
        "Makes one PNG of C x R evenly spaced frames, first and last included, each labelled "
        "with its index and time.",
        2,
        2,
        options,
        sizeof options / sizeof options[0]};
    std::vector<const char *> operands;
    int status = exit_ok;
    if (!parse_command_line(syntax, argc, argv, operands, status))
        return status;
    if (static_cast<uint64_t>(layout.cols) * layout.rows > 10000) {
        std::fprintf(stderr, "tessra sheet: at most 10000 frames on a sheet\n");
        return exit_usage;
    }
    media_file file;
    if (!media_open("sheet", operands[0], file))
        return exit_failure;
    bool made = make_sheet(file, operands[1], layout);
    media_close(file);
    return made ? exit_ok : exit_failure;
}

// tessra frames and tessra sheet: PNG files decoded with libpng and set
// beside FFmpeg's own decode of the same frames.
#include "tool_test.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>

namespace {

std::vector<std::string> file_names(const std::string &directory) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(directory.c_str())) {
        while (dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string png_name(uint32_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%06u.png", index);
    return name;
}

// Which of FFmpeg's frames a picture is, for the failure message.
std::string which_frame(const media::decoded_video &video, const std::vector<uint8_t> &bgr) {
    for (size_t i = 0; i < video.frames.size(); i++)
        if (video.frames[i] == bgr)
            return "FFmpeg's frame " + std::to_string(i);
    return "none of FFmpeg's frames";
}

struct frames_case {
    const char *name;
    std::vector<std::string> options;
    uint32_t first, step, limit; // the frames the options ask for; limit 0: to the end
};

void PrintTo(const frames_case &c, std::ostream *out) {
    *out << c.name;
}

class Frames : public ::testing::TestWithParam<frames_case> {};

// The frames of the file with padded rows, chosen three ways.
TEST_P(Frames, EachPngIsFFmpegsFrameOfItsIndex) {
    const test_file &file = odd_file();
    const frames_case &c = GetParam();
    // Up to the last frame the library counts.
    uint32_t count = library_frame_count(file.path);
    ASSERT_GT(count, 40u);
    ASSERT_LE(count, file.video.frames.size());
    std::vector<uint32_t> indices;
    for (uint32_t i = c.first; i < count && (!c.limit || indices.size() < c.limit); i += c.step)
        indices.push_back(i);

    std::string directory = media::scratch_path(std::string("frames_") + c.name);
    std::vector<std::string> arguments = {"frames", file.path, directory};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    command_result result = run_tessra(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    // Not a terminal: no progress bar.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, std::to_string(indices.size()) +
                              (indices.size() == 1 ? " frame" : " frames") + " written to " +
                              directory + "\n");

    std::vector<std::string> expected;
    for (uint32_t index : indices)
        expected.push_back(png_name(index));
    ASSERT_EQ(file_names(directory), expected);
    for (uint32_t index : indices) {
        png_picture picture;
        ASSERT_TRUE(read_png(directory + "/" + png_name(index), picture)) << index;
        EXPECT_EQ(picture.width, 170);
        EXPECT_EQ(picture.height, 130);
        EXPECT_TRUE(picture.bgr == file.video.frames[index])
            << "frame " << index << " is " << which_frame(file.video, picture.bgr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, Frames,
    ::testing::Values(
        frames_case{"stepped", {"--first", "2", "--count", "4", "--step", "7"}, 2, 7, 4},
        frames_case{"to_the_end", {"--first", "40"}, 40, 1, 0},
        frames_case{"count_past_the_end", {"--step", "20", "--count", "9"}, 0, 20, 9},
        // By time at 25 fps: frame n is shown from n / 25 s on.
        frames_case{"at_a_time", {"--at", "0:01.02"}, 25, 1, 1},
        frames_case{"at_a_frame_start", {"--at", "1.2"}, 30, 1, 1},
        frames_case{"start_and_duration", {"--start", "1", "--duration", "0.2"}, 25, 1, 5},
        frames_case{"start_and_end_stepped",
                    {"--start", "0:00.5", "--end", "0:00.9", "--step", "2"},
                    12,
                    2,
                    6}),
    [](const ::testing::TestParamInfo<frames_case> &info) { return info.param.name; });

// The sheet's layout: cells of the thumbnail's width with a 6-pixel gap
// around them, each with an 18-pixel strip for its label below.
const int gap = 6, label_strip = 18, background = 40;
// Above the cells, a line that names the file, its duration, size and codecs.
const int header_strip = label_strip + gap;

TEST(Sheet, CellsHoldEvenlySpacedFramesWithTheirLabels) {
    const test_file &file = av_file();
    ASSERT_EQ(file.video.frames.size(), 50u);
    std::string out = media::scratch_path("sheet.png");
    command_result result =
        run_tessra({"sheet", file.path, out, "--cols", "3", "--rows", "2", "--width", "160"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "6 frames in 3x2 written to " + out + "\n");

    png_picture sheet;
    ASSERT_TRUE(read_png(out, sheet));
    const int cell_width = 160 + gap, cell_height = 120 + label_strip + gap;
    ASSERT_EQ(sheet.width, gap + 3 * cell_width);
    ASSERT_EQ(sheet.height, header_strip + gap + 2 * cell_height);
    // First and last included, evenly spaced between: i x 49 / 5.
    const uint32_t shown[6] = {0, 9, 19, 29, 39, 49};
    std::vector<std::vector<uint8_t>> labels;
    for (int cell = 0; cell < 6; cell++) {
        int x = gap + cell % 3 * cell_width, y = header_strip + gap + cell / 3 * cell_height;
        const std::vector<uint8_t> &frame = file.video.frames[shown[cell]];
        bool same = true;
        for (int row = 0; row < 120 && same; row++)
            same = std::equal(frame.begin() + row * 160 * 3, frame.begin() + (row + 1) * 160 * 3,
                              sheet.bgr.begin() + ((y + row) * sheet.width + x) * 3);
        EXPECT_TRUE(same) << "cell " << cell << " is not frame " << shown[cell];
        // The label strip holds text: pixels brighter than the background.
        std::vector<uint8_t> strip;
        for (int row = y + 120; row < y + 120 + label_strip; row++)
            strip.insert(strip.end(), sheet.bgr.begin() + (row * sheet.width + x) * 3,
                         sheet.bgr.begin() + (row * sheet.width + x + 160) * 3);
        EXPECT_GT(*std::max_element(strip.begin(), strip.end()), background + 100)
            << "cell " << cell;
        labels.push_back(strip);
    }
    // Each label tells its own frame's index and time.
    for (int a = 0; a < 6; a++)
        for (int b = a + 1; b < 6; b++)
            EXPECT_NE(labels[a], labels[b]) << "cells " << a << " and " << b;
}

TEST(Sheet, FewerFramesThanCellsShowsEveryFrameOnce) {
    // 50 frames or fewer on a sheet of 10 x 5: all of them, in 5 rows of 10 narrow cells.
    uint32_t count = library_frame_count(odd_file().path);
    ASSERT_GT(count, 40u);
    ASSERT_LE(count, 50u);
    std::string out = media::scratch_path("small_sheet.png");
    command_result result =
        run_tessra({"sheet", odd_file().path, out, "--cols", "10", "--rows", "5", "--width", "40"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::to_string(count) + " frames in 10x5 written to " + out + "\n");
    png_picture sheet;
    ASSERT_TRUE(read_png(out, sheet));
    // Thumbnails 40 wide keep the frame's shape: 130 x 40 / 170 = 30 rows.
    EXPECT_EQ(sheet.height, header_strip + gap + 5 * (30 + label_strip + gap));
    // Cells as wide as their labels ("#49  0:01.960" is wider than 40
    // pixels): no label runs into the gap before the next cell.
    ASSERT_EQ((sheet.width - gap) % 10, 0);
    const int cell = (sheet.width - gap) / 10 - gap;
    EXPECT_GT(cell, 40);
    for (int row = 0; row < 5; row++) {
        int top = header_strip + gap + row * (30 + label_strip + gap) + 30;
        for (int y = top; y < top + label_strip; y++)
            for (int col = 1; col < 10; col++)
                for (int x = col * (cell + gap); x < col * (cell + gap) + gap; x++)
                    ASSERT_EQ(sheet.bgr[(static_cast<size_t>(y) * sheet.width + x) * 3], background)
                        << "a label crosses into the gap at x " << x << ", y " << y;
    }
    // Text only where the label strip has room for it: some pixels lit.
    size_t lit = 0;
    for (int y = header_strip + gap + 30; y < header_strip + gap + 30 + label_strip; y++)
        for (int x = gap; x < gap + cell; x++)
            lit += sheet.bgr[(static_cast<size_t>(y) * sheet.width + x) * 3] > background + 100;
    EXPECT_GT(lit, 20u);
}

// Standard output takes one frame: --first N alone gives frame N.
TEST(FramesToStandardOutput, FirstAloneIsOneFrame) {
    const test_file &file = odd_file();
    command_result result = run_tessra({"frames", file.path, "-", "--first", "7"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "frame 7 written to standard output\n");
    std::string copy = media::scratch_path("frame_from_stdout.png");
    std::ofstream(copy, std::ios::binary) << result.out;
    png_picture picture;
    ASSERT_TRUE(read_png(copy, picture));
    EXPECT_TRUE(picture.bgr == file.video.frames[7]) << which_frame(file.video, picture.bgr);
}

TEST(Sheet, OneFrameIsSingular) {
    std::string out = media::scratch_path("one_frame_sheet.png");
    command_result result = run_tessra({"sheet", "-y", av_file().path, out, "--start", "1.99"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "1 frame in 1x1 written to " + out + "\n");
}

// The line above the cells holds text; the same sheet comes down
// standard output, with the report on standard error.
TEST(Sheet, HeaderLineAndStandardOutput) {
    const test_file &file = av_file();
    std::string out = media::scratch_path("sheet_for_stdout.png");
    std::vector<std::string> options = {"--cols", "2", "--rows", "2", "--width", "100"};
    std::vector<std::string> to_file = {"sheet", "-y", file.path, out};
    to_file.insert(to_file.end(), options.begin(), options.end());
    ASSERT_EQ(run_tessra(to_file).status, 0);
    png_picture sheet;
    ASSERT_TRUE(read_png(out, sheet));
    std::vector<uint8_t> header(
        sheet.bgr.begin(), sheet.bgr.begin() + static_cast<size_t>(header_strip) * sheet.width * 3);
    EXPECT_GT(*std::max_element(header.begin(), header.end()), background + 100);

    std::vector<std::string> to_stdout = {"sheet", file.path, "-"};
    to_stdout.insert(to_stdout.end(), options.begin(), options.end());
    command_result piped = run_tessra(to_stdout);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "4 frames in 2x2 written to standard output\n");
    std::string copy = media::scratch_path("sheet_from_stdout.png");
    std::ofstream(copy, std::ios::binary) << piped.out;
    png_picture from_pipe;
    ASSERT_TRUE(read_png(copy, from_pipe));
    EXPECT_EQ(from_pipe.width, sheet.width);
    EXPECT_EQ(from_pipe.height, sheet.height);
    EXPECT_TRUE(from_pipe.bgr == sheet.bgr);
}

// A sheet of a span of time: its first cell the frame shown at the start,
// its last the one before the end.
TEST(Sheet, ASpanOfTime) {
    const test_file &file = av_file();
    std::string out = media::scratch_path("sheet_span.png");
    command_result result = run_tessra({"sheet", "-y", file.path, out, "--start", "0:00.4", "--end",
                                        "1.2", "--cols", "3", "--rows", "1", "--width", "160"});
    ASSERT_EQ(result.status, 0) << result.err;
    png_picture sheet;
    ASSERT_TRUE(read_png(out, sheet));
    // Frames 10 to 29: 10, 19 and 29.
    const uint32_t shown[3] = {10, 19, 29};
    for (int cell = 0; cell < 3; cell++) {
        int x = gap + cell * (160 + gap), y = header_strip + gap;
        const std::vector<uint8_t> &frame = file.video.frames[shown[cell]];
        bool same = true;
        for (int row = 0; row < 120 && same; row++)
            same = std::equal(frame.begin() + row * 160 * 3, frame.begin() + (row + 1) * 160 * 3,
                              sheet.bgr.begin() + ((y + row) * sheet.width + x) * 3);
        EXPECT_TRUE(same) << "cell " << cell << " is not frame " << shown[cell];
    }
}

// Ctrl-C during frames: the PNG files written are whole, and the message
// says how many there are.
TEST(FramesInterrupted, KeepsWholeFilesAndCountsThem) {
    std::string long_file = media::scratch_path("five_minutes.wmv");
    command_result made = run_tessra(
        {"make", "-y", long_file, "--seconds", "5:00", "--size", "160x120", "--audio", "none"});
    ASSERT_EQ(made.status, 0) << made.err;
    std::string directory = media::scratch_path("frames_interrupted");
    command_result result =
        run_tessra_interrupted({"frames", long_file, directory}, directory + "/000010.png", 0);
    EXPECT_EQ(result.status, 130) << result.err;
    std::vector<std::string> names = file_names(directory);
    ASSERT_GT(names.size(), 10u);
    ASSERT_LT(names.size(), 7500u);
    EXPECT_EQ(result.err, "tessra frames: " + directory + ": interrupted; the " +
                              std::to_string(names.size()) + " frames written are whole\n");
    for (size_t i = 0; i < names.size(); i++) {
        EXPECT_EQ(names[i], png_name(static_cast<uint32_t>(i)));
        png_picture picture;
        EXPECT_TRUE(read_png(directory + "/" + names[i], picture)) << names[i];
    }
}

} // namespace

// Frame exactness through libtessra.so with the FFmpeg runtime: every
// frame of sequential reads and of seeks to scattered indices is FFmpeg's
// frame of that index.
#include "host.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

// Two groups of tests compare the library's frames with FFmpeg's decode of the very same file, so
// losses in encoding do not matter. The first group runs its info, sequential and seek tests over
// a few files, which file_of makes once and keeps for the whole process; each test opens its own
// handle, so no read position carries over. The second makes a small file for each picture size
// and reports the row and column of the first wrong byte.
struct video_case {
    const char *name;
    media::file_recipe recipe;
    double rate; // the exact average frame rate
};

void PrintTo(const video_case &c, std::ostream *out) {
    *out << c.name;
}

// The rate is text so that a fraction such as "30000/1001" reaches the recipe unrounded. Without
// `audio` the recipe's audio member keeps its default.
media::file_recipe video_file(const char *codec, int width, int height, const char *rate,
                              bool audio, double seconds) {
    media::file_recipe recipe;
    recipe.video = media::video_recipe{codec, width, height, rate, 12};
    if (audio)
        recipe.audio = media::audio_recipe{};
    recipe.seconds = seconds;
    return recipe;
}

const std::vector<video_case> &cases() {
    // Lengths and rates give about 120, 75 and 60 frames, all well above the 20 the seek test
    // demands. 170x130 is a multiple of 16 in neither direction.
    static const std::vector<video_case> list = {
        {"wmv2_2997_audio.wmv", video_file("wmv2", 176, 144, "30000/1001", true, 4),
         30000.0 / 1001},
        {"wmv1_25_video.wmv", video_file("wmv1", 160, 120, "25", false, 3), 25},
        {"mp43_15_odd.wmv", video_file("msmpeg4", 170, 130, "15", true, 4), 15},
    };
    return list;
}

struct made_file {
    std::string path;
    media::decoded_video reference;
};

const made_file &file_of(const video_case &c) {
    static std::map<std::string, std::unique_ptr<made_file>> made;
    // If the file could not be made, the slot still holds an entry with an empty reference, so
    // each test checks the frames before it uses them.
    auto &slot = made[c.name];
    if (!slot) {
        slot = std::make_unique<made_file>();
        slot->path = media::scratch_path(c.name);
        if (media::make_asf(slot->path, c.recipe))
            slot->reference = media::decode_video(slot->path);
    }
    return *slot;
}

class ReadVideo : public ::testing::TestWithParam<video_case> {};

// Reads the next frame and compares it with FFmpeg's frame `index`.
::testing::AssertionResult frame_is(wm_handle *h, const media::decoded_video &reference,
                                    size_t index) {
    // The filler keeps a read that returns 1 but writes nothing from passing on a buffer of zeros,
    // as for a black picture.
    std::vector<uint8_t> frame(reference.frames.at(0).size(), 0xAB);
    if (wm_video_read(h, frame.data()) != 1)
        return ::testing::AssertionFailure() << "read failed at frame " << index;
    if (frame == reference.frames.at(index))
        return ::testing::AssertionSuccess();
    // Only on a mismatch: looks for the delivered picture among all frames, so that the message
    // tells a seek that landed on the wrong frame from a picture decoded wrongly.
    for (size_t other = 0; other < reference.frames.size(); other++)
        if (frame == reference.frames[other])
            return ::testing::AssertionFailure()
                   << "frame " << index << " delivered FFmpeg's frame " << other;
    return ::testing::AssertionFailure() << "frame " << index << " matches no frame of FFmpeg's";
}

TEST_P(ReadVideo, InfoMatchesTheFile) {
    const made_file &f = file_of(GetParam());
    ASSERT_FALSE(f.reference.frames.empty());
    open_file file(f.path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    video_info info = get_video_info(file.handle);
    EXPECT_EQ(info.width, f.reference.width);
    EXPECT_EQ(info.height, f.reference.height);
    // Three bytes a pixel, the same layout the row arithmetic in ReadSizes counts on.
    EXPECT_EQ(info.bits, 24);
    EXPECT_EQ(info.frames, f.reference.frames.size());
    // Allows only a few units in the last place, so a rate derived from rounded frame times would
    // fail.
    EXPECT_DOUBLE_EQ(info.rate, GetParam().rate);
}

TEST_P(ReadVideo, SequentialReadGivesEveryFrame) {
    const made_file &f = file_of(GetParam());
    ASSERT_FALSE(f.reference.frames.empty());
    open_file file(f.path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    for (size_t i = 0; i < f.reference.frames.size(); i++)
        ASSERT_TRUE(frame_is(file.handle, f.reference, i));
    // Past the end: zero frames, still counted as read.
    std::vector<uint8_t> frame(f.reference.frames[0].size(), 0xAB);
    EXPECT_EQ(wm_video_read(file.handle, frame.data()), 1);
    EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0));
}

TEST_P(ReadVideo, SeeksGiveTheFrameOfTheIndex) {
    const made_file &f = file_of(GetParam());
    size_t count = f.reference.frames.size();
    // Keeps the targets in range: the fixed 17 needs 18 frames, and count - 13 would wrap round
    // below 13.
    ASSERT_GT(count, 20u);
    open_file file(f.path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    size_t last = count - 1;
    // First, last, scattered forwards and backwards, near neighbours.
    std::vector<size_t> targets = {
        0,  last, count / 2, 3,         count / 3,  last - 1, count / 2 + 1, 1, 17,
        16, last, 0,         count / 4, count - 13, 5,        count / 2 - 7};
    // The order matters, as each seek starts where the last reads ended. With 120 frames it begins
    // 0, 119, 60, 3, 40, 118; later, 17 and 18 are read just before the seek back to 16.
    for (size_t target : targets) {
        ASSERT_EQ(wm_video_seek(file.handle, static_cast<uint32_t>(target)), 1);
        ASSERT_TRUE(frame_is(file.handle, f.reference, target)) << "after a seek to " << target;
        // The following frame shows that the seek left the stream in place for sequential reading;
        // the last frame has none.
        if (target + 1 < count) {
            ASSERT_TRUE(frame_is(file.handle, f.reference, target + 1))
                << "after a seek to " << target;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReadVideo, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<video_case> &info) {
                             // These names contain a dot, which GoogleTest does not accept in a
                             // test name.
                             return test_name_of(info.param.name);
                         });

// Pictures of widths whose rows end inside the converter's last vector (2,
// 4 or 6 past a multiple of 16) and of odd heights: every column of every
// frame, the right edge included.
struct size_case {
    const char *name;
    const char *codec;
    int width, height;
};

void PrintTo(const size_case &c, std::ostream *out) {
    *out << c.name;
}

class ReadSizes : public ::testing::TestWithParam<size_case> {};

// Makes its file in the test itself, with no cache, since each size is used once. A second at 10
// fps gives about ten frames.
TEST_P(ReadSizes, EveryColumnOfEveryFrameIsFFmpegs) {
    const size_case &c = GetParam();
    std::string path = media::scratch_path(std::string(c.name) + ".wmv");
    media::file_recipe recipe = video_file(c.codec, c.width, c.height, "10", false, 1);
    ASSERT_TRUE(media::make_asf(path, recipe));
    media::decoded_video reference = media::decode_video(path);
    // Fatal because the row and column worked out below rest on this width.
    ASSERT_EQ(reference.width, c.width);
    ASSERT_EQ(reference.height, c.height);
    ASSERT_FALSE(reference.frames.empty());
    open_file file(path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    // Rows are taken as packed, with no padding: 54 bytes at width 18.
    const size_t row = static_cast<size_t>(c.width) * 3;
    for (size_t i = 0; i < reference.frames.size(); i++) {
        std::vector<uint8_t> frame(reference.frames[i].size(), 0xAB);
        ASSERT_EQ(wm_video_read(file.handle, frame.data()), 1);
        auto differs = std::mismatch(frame.begin(), frame.end(), reference.frames[i].begin());
        if (differs.first != frame.end()) {
            // Turns a byte offset into a place in the picture: at width 18, byte 160 is 2 rows of
            // 54 and 52 more, so row 2, column 17, the right edge. Rows count in buffer order.
            size_t at = static_cast<size_t>(differs.first - frame.begin());
            FAIL() << "frame " << i << " differs first at row " << at / row << ", column "
                   << at % row / 3;
        }
    }
}

// The widths are 2, 2, 4, 6, 6 and 6 past a multiple of 16; 75 and 33 are the odd heights.
INSTANTIATE_TEST_SUITE_P(Sizes, ReadSizes,
                         ::testing::Values(size_case{"w18x14", "wmv2", 18, 14},
                                           size_case{"w98x75", "wmv2", 98, 75},
                                           size_case{"w100x40", "wmv1", 100, 40},
                                           size_case{"w102x33", "msmpeg4", 102, 33},
                                           size_case{"w134x100", "wmv2", 134, 100},
                                           size_case{"w854x480", "wmv2", 854, 480}),
                         [](const ::testing::TestParamInfo<size_case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

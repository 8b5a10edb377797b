// The video of the Windows files: each row that reads video gives its
// frame count and rate, every frame as FFmpeg's picture of that frame's
// time, and after seeks (the first frame, the last, near the end, across a
// hole) the frame of the sequential read.
//
// FFmpeg decodes a picture per packet (a skipped-frame payload repeats the
// picture before it); frame_pictures (host.h) tells which a frame shows.
#include "host.h"
#include "windows_files.h"

#include <map>
#include <memory>
#include <random>

namespace {

struct expected_video {
    std::string path;
    media::packet_video pictures;
    std::vector<size_t> frame_picture; // frame n shows pictures.frames[frame_picture[n]]
};

// The frame rates as the files give them (FFmpeg's average frame rate, or
// the Extended Stream Properties' frame time of a stream too short for it).
double file_rate(const std::string &name) {
    static const std::map<std::string, double> rates = {
        {"audioscan__wmv92.wmv", 10000000.0 / 3333333}, // AvgTimePerFrame 3,333,333
        {"mimetype__asf.asf", 30.0},
        {"sage__example.wmv", 1.0}, // two frames, a second apart
        // FFmpeg's average is 30 fps, but its times run at 33 ms steps for
        // seconds (a drifting clock): at 30 fps two of its pictures would
        // share a frame.
        {"totem__asf-with-asx-suffix.asx", 31.0},
    };
    auto found = rates.find(name);
    return found == rates.end() ? 0 : found->second;
}

// Pictures whose key frame is not enough to decode them as the sequential
// read does. FFmpeg's WMV2 decoder carries state from one P-frame of the
// totem file (packet 105) through the I-frames after it: decoded from any
// packet from 106 on, key frames 113, 114, 115 and 117 included, pictures
// 113 to 118 differ from the sequential decode by a few levels (FFmpeg's
// own -ss decode too); a seek there starts from a key frame before 105.
struct picture_range {
    size_t first, last; // pictures; first > last: none
};

picture_range state_carrying_pictures(const std::string &name) {
    if (name == "totem__asf-with-asx-suffix.asx")
        return {113, 118};
    return {1, 0};
}

const expected_video &expected_of(const windows_file &row) {
    static std::map<std::string, std::unique_ptr<expected_video>> made;
    auto &slot = made[row.name];
    if (!slot) {
        slot = std::make_unique<expected_video>();
        slot->path = windows_media_dir() + "/" + row.name;
        slot->pictures = media::decode_video_packets(slot->path);
        slot->frame_picture = frame_pictures(slot->pictures, file_rate(row.name));
    }
    return *slot;
}

std::vector<windows_file> video_rows() {
    std::vector<windows_file> rows;
    for (const windows_file &row : windows_files())
        if (!row.refusal && row.video)
            rows.push_back(row);
    return rows;
}

class WindowsVideo : public ::testing::TestWithParam<windows_file> {};

} // namespace

static void PrintTo(const windows_file &row, std::ostream *out) {
    *out << row.name;
}

namespace {

TEST_P(WindowsVideo, EveryFrameIsFFmpegsPictureOfItsTimeHoweverReached) {
    const expected_video &e = expected_of(GetParam());
    ASSERT_FALSE(e.pictures.frames.empty()) << "no FFmpeg reference";
    open_file file(e.path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    video_info info = get_video_info(file.handle);
    EXPECT_EQ(info.width, e.pictures.width);
    EXPECT_EQ(info.height, e.pictures.height);
    EXPECT_NEAR(info.rate, file_rate(GetParam().name), 1e-9);
    ASSERT_EQ(info.frames, e.frame_picture.size());

    size_t bytes = e.pictures.frames[0].size();
    std::vector<std::vector<uint8_t>> sequential(info.frames, std::vector<uint8_t>(bytes));
    for (uint32_t n = 0; n < info.frames; n++) {
        ASSERT_EQ(wm_video_read(file.handle, sequential[n].data()), 1);
        ASSERT_TRUE(sequential[n] == e.pictures.frames[e.frame_picture[n]])
            << "frame " << n << " is not FFmpeg's picture " << e.frame_picture[n];
    }

    uint32_t last = info.frames - 1;
    std::vector<uint32_t> targets = {0, last, last > 0 ? last - 1 : 0, last > 2 ? last - 3 : 0, 0};
    // Across the hole: the first frame after a jump in the times, and one
    // in the jump.
    for (size_t n = 1; n < e.frame_picture.size(); n++)
        if (e.frame_picture[n] == e.frame_picture[n - 1] && n + 1 < e.frame_picture.size() &&
            e.frame_picture[n + 1] != e.frame_picture[n])
            targets.push_back(static_cast<uint32_t>(n + 1));
    std::mt19937 random(17);
    for (int i = 0; i < 24; i++)
        targets.push_back(static_cast<uint32_t>(random() % info.frames));
    picture_range carrying = state_carrying_pictures(GetParam().name);
    for (uint32_t n = 0; n < info.frames; n++)
        if (e.frame_picture[n] >= carrying.first && e.frame_picture[n] <= carrying.last)
            targets.push_back(n);
    std::vector<uint8_t> frame(bytes);
    for (uint32_t target : targets) {
        // From the end, so that every seek starts a decoder anew.
        ASSERT_EQ(wm_video_seek(file.handle, last), 1);
        ASSERT_EQ(wm_video_read(file.handle, frame.data()), 1);
        ASSERT_EQ(wm_video_seek(file.handle, target), 1);
        ASSERT_EQ(wm_video_read(file.handle, frame.data()), 1);
        EXPECT_TRUE(frame == sequential[target]) << "after a seek to " << target;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WindowsVideo, ::testing::ValuesIn(video_rows()),
                         [](const ::testing::TestParamInfo<windows_file> &info) {
                             return test_name_of(info.param.name);
                         });

} // namespace

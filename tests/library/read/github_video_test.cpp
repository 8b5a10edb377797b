// The video of other projects' files whose times are not a plain grid
// (from ../shared/media/github, github_media_dir()): VC-1 with B-frames,
// whose first picture FFmpeg stamps a B-frame delay after the first
// packet; variable frame rates; a file of several bit rates whose first
// video streams hold no packets. Frame n shows the latest of FFmpeg's
// pictures whose own timestamp (FFmpeg's, as it places them) lies nearest
// n / rate from the first picture's, or before it; no picture is left
// without a frame; seeks give the sequential read's frames; and the sound
// is FFmpeg's decode placed as FFmpeg's timestamps place it, cut at the
// first picture.
//
// Pictures are compared by hash: a 76-second 512x284 stream would be some
// 800 MB of pictures.
#include "host.h"
#include "picture_digest.h"
#include "windows_files.h"

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>

namespace {

struct github_video {
    const char *name;
    int video_stream; // of FFmpeg's video streams, the one the library reads
    double rate;      // the grid it is read on
    // Frame n is FFmpeg's picture n (a regular rate).
    bool frame_a_picture;
    int audio_channels; // 0: no audio
};

void PrintTo(const github_video &row, std::ostream *out) {
    *out << row.name;
}

const std::vector<github_video> &rows() {
    static const std::vector<github_video> list = {
        // VC-1 Advanced with B-frames: packets at 0, 0.12, 0.16 s...,
        // FFmpeg's pictures at 0.12, 0.16, 0.20 s...: 310 and 301 pictures.
        {"winui-gallery__fishes.wmv", 0, 25, true, 2},
        {"winui-gallery__ladybug.wmv", 0, 25, true, 2},
        // MP43 of no recorded rate: a 30 fps grid with 25 fps stretches and
        // pauses of up to 0.8 s.
        {"file-type__fixture.asf", 0, 30, false, 1},
        // VC-1 with B-frames and steps of 31 to 80 ms: at 30 fps some
        // pictures would share a frame; 32 fps is the slowest that parts
        // them.
        {"Light_Wave_GL__video.wmv", 0, 32, false, 0},
        // WMV3 at steps of 15 to 102 ms; two MP42 streams of 66 ms to 2.9 s.
        {"HearMe__phase2.wmv", 0, 33, false, 2},
        {"tika__testASF.asf", 1, 15000.0 / 1001, false, 1},
        // Three WMV1 streams of which only the last has packets.
        {"hachoir__matrix_ping_pong.wmv", 2, 15, true, 2},
    };
    return list;
}

struct expected {
    std::string path;
    media::video_digest pictures;
    std::vector<size_t> shown; // the picture each frame shows
};

const expected &expected_of(const github_video &row) {
    static std::map<std::string, std::unique_ptr<expected>> made;
    auto &slot = made[row.name];
    if (!slot) {
        slot = std::make_unique<expected>();
        slot->path = github_media_dir() + "/" + row.name;
        slot->pictures = media::digest_video(slot->path, row.video_stream, row.rate);
        if (!slot->pictures.times.empty())
            slot->shown = media::frames_of(slot->pictures, row.rate);
    }
    return *slot;
}

uint64_t read_hash(wm_handle *h, std::vector<uint8_t> &frame) {
    if (wm_video_read(h, frame.data()) != 1)
        return 0;
    return media::picture_hash(frame.data(), frame.size());
}

class GithubTiming : public ::testing::TestWithParam<github_video> {};

TEST_P(GithubTiming, EveryPictureHasItsFrameHoweverReached) {
    const github_video &row = GetParam();
    const expected &e = expected_of(row);
    ASSERT_FALSE(e.pictures.times.empty()) << "no FFmpeg reference";
    open_file file(e.path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    video_info info = get_video_info(file.handle);
    EXPECT_EQ(info.width, e.pictures.width);
    EXPECT_EQ(info.height, e.pictures.height);
    EXPECT_NEAR(info.rate, row.rate, 1e-9);
    ASSERT_EQ(info.frames, e.shown.size());
    if (row.frame_a_picture) {
        EXPECT_EQ(info.frames, e.pictures.hashes.size());
    }

    std::vector<uint8_t> frame(static_cast<size_t>(info.width) * info.height * 3);
    std::vector<uint64_t> sequential(info.frames);
    for (uint32_t n = 0; n < info.frames; n++) {
        sequential[n] = read_hash(file.handle, frame);
        ASSERT_EQ(sequential[n], e.pictures.hashes[e.shown[n]])
            << "frame " << n << " is not FFmpeg's picture " << e.shown[n];
    }
    // Every picture is shown, but one whose time a later picture shares.
    std::set<size_t> seen(e.shown.begin(), e.shown.end());
    for (size_t i = 0; i + 1 < e.pictures.times.size(); i++)
        if (e.pictures.times[i + 1] > e.pictures.times[i]) {
            EXPECT_TRUE(seen.count(i)) << "picture " << i << " is never shown";
        }
    EXPECT_TRUE(seen.count(e.pictures.times.size() - 1)) << "the last picture is never shown";

    uint32_t last = info.frames - 1;
    std::vector<uint32_t> targets = {0, last, last - 1, last / 2, 1};
    std::mt19937 random(24);
    for (int i = 0; i < 16; i++)
        targets.push_back(static_cast<uint32_t>(random() % info.frames));
    for (uint32_t target : targets) {
        // From the end, so that every seek starts a decoder anew.
        ASSERT_EQ(wm_video_seek(file.handle, last), 1);
        read_hash(file.handle, frame);
        ASSERT_EQ(wm_video_seek(file.handle, target), 1);
        for (uint32_t n = target; n < target + 2 && n < info.frames; n++)
            EXPECT_EQ(read_hash(file.handle, frame), sequential[n])
                << "frame " << n << " after a seek to " << target;
    }
}

// The sound as FFmpeg's timestamps place it against the first picture's
// (its own frames' times, else its first packet's): cut before it, silence
// ahead of a later start.
TEST_P(GithubTiming, SoundIsInStepWithThePictures) {
    const github_video &row = GetParam();
    if (row.audio_channels == 0)
        GTEST_SKIP() << "no audio";
    const expected &e = expected_of(row);
    ASSERT_FALSE(e.pictures.times.empty()) << "no FFmpeg reference";
    open_file file(e.path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    audio_info info = get_audio_info(file.handle);
    ASSERT_EQ(info.format.nChannels, row.audio_channels);
    int rate = static_cast<int>(info.format.nSamplesPerSec);
    std::optional<double> start = media::first_audio_frame_time(e.path);
    if (!start)
        start = media::first_packet_time(e.path, false, 0);
    ASSERT_TRUE(start.has_value());
    clock_audio reference;
    reference.channels = row.audio_channels;
    reference.samples = media::decode_audio(e.path, row.audio_channels);
    reference.offset = std::llround((*start - e.pictures.times[0]) * rate);
    ASSERT_GT(reference.frames(), 0);
    EXPECT_EQ(info.samples, reference.frames());
    std::vector<int16_t> pcm(static_cast<size_t>(info.samples) * row.audio_channels);
    ASSERT_EQ(wm_audio_read(file.handle, pcm.data(), static_cast<int32_t>(info.samples)),
              static_cast<int32_t>(info.samples));
    EXPECT_EQ(first_difference(reference, 0, pcm, info.samples), -1);
}

INSTANTIATE_TEST_SUITE_P(Files, GithubTiming, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<github_video> &info) {
                             return test_name_of(info.param.name);
                         });

} // namespace

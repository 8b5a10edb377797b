// Opening the real Windows files: each opens with the streams its row
// states and reads from them, or is refused with exactly its row's
// message; either way, nothing of it stays open afterwards.
#include "host.h"
#include "windows_files.h"

#include <ostream>

namespace {

class WindowsOpen : public ::testing::TestWithParam<windows_file> {};

TEST_P(WindowsOpen, OpensWithItsStreamsOrGivesItsMessage) {
    const windows_file &row = GetParam();
    std::string path = windows_media_dir() + "/" + row.name;
    int descriptors = media::open_descriptors();
    ASSERT_GT(descriptors, 0);
    {
        open_file file(path);
        if (row.refusal) {
            EXPECT_EQ(file.handle, nullptr);
            EXPECT_EQ(file.error, row.refusal);
        } else {
            ASSERT_NE(file.handle, nullptr) << file.error;
            EXPECT_EQ(file.error, "");
            video_info video = get_video_info(file.handle);
            audio_info audio = get_audio_info(file.handle);
            EXPECT_EQ(video.frames != 0, row.video);
            EXPECT_EQ(video.width != 0 && video.height != 0, row.video);
            EXPECT_EQ(audio.samples != 0, row.audio);
            EXPECT_EQ(audio.format.nSamplesPerSec != 0 && audio.format.nBlockAlign != 0, row.audio);
            if (row.video) {
                std::vector<uint8_t> frame(static_cast<size_t>(video.width) * video.height *
                                           static_cast<size_t>(video.bits / 8));
                EXPECT_EQ(wm_video_read(file.handle, frame.data()), 1);
            }
            if (row.audio) {
                std::vector<uint8_t> pcm(100 * audio.format.nBlockAlign);
                EXPECT_EQ(wm_audio_read(file.handle, pcm.data(), 100), 100);
            }
        }
    }
    EXPECT_EQ(media::open_descriptors(), descriptors);
}

// Two audio streams of one bit rate group: the last one the library
// accepts is the one it reads (16 kHz and 8 kHz; it reads the 8 kHz),
// every sample frame of it as FFmpeg decodes that stream.
TEST(WindowsOpen, OfTwoAudioStreamsTheLastIsRead) {
    std::string path = windows_media_dir() + "/audioscan__wma92-mbr.wma";
    std::string decoded;
    ASSERT_TRUE(media::run(
        {"ffmpeg", "-v", "error", "-i", path, "-map", "0:a:1", "-f", "s16le", "-ac", "1", "-"},
        &decoded));
    open_file file(path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    audio_info audio = get_audio_info(file.handle);
    EXPECT_EQ(audio.format.nSamplesPerSec, 8000u);
    EXPECT_EQ(audio.format.nChannels, 1);
    ASSERT_EQ(audio.samples * 2, decoded.size());
    std::string read(decoded.size(), '\0');
    ASSERT_EQ(wm_audio_read(file.handle, &read[0], static_cast<int32_t>(audio.samples)),
              static_cast<int32_t>(audio.samples));
    EXPECT_TRUE(read == decoded);
}

} // namespace

static void PrintTo(const windows_file &row, std::ostream *out) {
    *out << row.name;
}

INSTANTIATE_TEST_SUITE_P(Files, WindowsOpen, ::testing::ValuesIn(windows_files()),
                         [](const ::testing::TestParamInfo<windows_file> &info) {
                             return test_name_of(info.param.name);
                         });

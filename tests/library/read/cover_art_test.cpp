// A file with cover art (a WM/Picture attribute, as taggers write it,
// which FFmpeg shows as an attached-picture stream) opens and reads as the
// same file without it: the same streams, every frame and every sample
// frame the same.
#include "host.h"
#include "windows_files.h"

#include <algorithm>
#include <ostream>

namespace {

// python3-mutagen, as a tagger uses it: "add PATH PICTURE" adds the JPEG
// as the WM/Picture attribute of the ASF file at PATH, "remove PATH" takes
// every picture out. The system's interpreter is named, as the Debian
// package installs the module for it.
bool tag_pictures(const std::vector<std::string> &arguments) {
    static const char *const script = R"(
import struct, sys
from mutagen.asf import ASF, ASFByteArrayAttribute
def text(s): return s.encode('utf-16-le') + b'\0\0'
tags = ASF(sys.argv[2])
if sys.argv[1] == 'add':
    data = open(sys.argv[3], 'rb').read()
    tags['WM/Picture'] = [ASFByteArrayAttribute(
        struct.pack('<BI', 3, len(data)) + text('image/jpeg') + text('Front') + data)]
else:
    del tags['WM/Picture']
tags.save()
)";
    std::vector<std::string> command = {"/usr/bin/python3", "-c", script};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return media::run(command);
}

bool add_cover_picture(const std::string &path) {
    std::string picture = media::scratch_path("cover.jpg");
    return media::run({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                       "testsrc=size=64x48", "-frames:v", "1", picture}) &&
           tag_pictures({"add", path, picture});
}

// How many of the file's streams FFmpeg shows as attached pictures.
int attached_pictures(const std::string &path) {
    std::string out;
    if (!media::run({"ffprobe", "-v", "error", "-show_entries", "stream_disposition=attached_pic",
                     "-of", "csv=p=0", path},
                    &out))
        return -1;
    return static_cast<int>(std::count(out.begin(), out.end(), '1'));
}

std::vector<std::vector<uint8_t>> all_frames(wm_handle *h, const video_info &info) {
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t i = 0; i < info.frames; i++) {
        std::vector<uint8_t> frame(static_cast<size_t>(info.width) * info.height * 3);
        EXPECT_EQ(wm_video_read(h, frame.data()), 1) << "frame " << i;
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::vector<int16_t> all_audio(wm_handle *h, const audio_info &info) {
    std::vector<int16_t> pcm(static_cast<size_t>(info.samples) * info.format.nChannels);
    EXPECT_EQ(wm_audio_read(h, pcm.data(), static_cast<int32_t>(info.samples)),
              static_cast<int32_t>(info.samples));
    return pcm;
}

// A file made here, given a picture; or a real one that has one, and a
// copy with it taken out.
struct cover_case {
    const char *name;
    bool video;
    const char *windows_file; // nullptr: made here
};

void PrintTo(const cover_case &c, std::ostream *out) {
    *out << c.name;
}

class CoverArt : public ::testing::TestWithParam<cover_case> {};

TEST_P(CoverArt, ReadsAsTheFileWithout) {
    const cover_case &c = GetParam();
    std::string plain = media::scratch_path(std::string("plain_") + c.name + ".asf");
    std::string covered = media::scratch_path(std::string("covered_") + c.name + ".asf");
    if (c.windows_file) {
        covered = windows_media_dir() + "/" + c.windows_file;
        ASSERT_TRUE(media::write_file(plain, media::read_file(covered)));
        ASSERT_TRUE(tag_pictures({"remove", plain}));
    } else {
        media::file_recipe recipe;
        if (c.video)
            recipe.video = media::video_recipe{};
        recipe.audio = media::audio_recipe{};
        recipe.seconds = 1;
        ASSERT_TRUE(media::make_asf(plain, recipe));
        ASSERT_TRUE(media::write_file(covered, media::read_file(plain)));
        ASSERT_TRUE(add_cover_picture(covered));
    }
    ASSERT_EQ(attached_pictures(covered), 1);
    ASSERT_EQ(attached_pictures(plain), 0);

    open_file without(plain), with(covered);
    ASSERT_NE(without.handle, nullptr) << without.error;
    ASSERT_NE(with.handle, nullptr) << with.error;
    video_info video = get_video_info(without.handle);
    video_info covered_video = get_video_info(with.handle);
    EXPECT_EQ(covered_video.width, video.width);
    EXPECT_EQ(covered_video.height, video.height);
    EXPECT_EQ(covered_video.frames, video.frames);
    EXPECT_EQ(covered_video.rate, video.rate);
    EXPECT_EQ(video.frames != 0, c.video);
    audio_info audio = get_audio_info(without.handle);
    audio_info covered_audio = get_audio_info(with.handle);
    ASSERT_NE(audio.samples, 0u);
    EXPECT_EQ(covered_audio.samples, audio.samples);
    EXPECT_EQ(covered_audio.format.nSamplesPerSec, audio.format.nSamplesPerSec);
    EXPECT_EQ(covered_audio.format.nChannels, audio.format.nChannels);

    EXPECT_TRUE(all_frames(with.handle, covered_video) == all_frames(without.handle, video));
    EXPECT_TRUE(all_audio(with.handle, covered_audio) == all_audio(without.handle, audio));
}

INSTANTIATE_TEST_SUITE_P(
    Files, CoverArt,
    ::testing::Values(cover_case{"audio", false, nullptr},
                      cover_case{"video_and_audio", true, nullptr},
                      cover_case{"windows_vbr", false, "audioscan__wma92-vbr.wma"}),
    [](const ::testing::TestParamInfo<cover_case> &info) { return std::string(info.param.name); });

} // namespace

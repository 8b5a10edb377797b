// The codec catalogue and the encoder probe through libtessra.so on the
// FFmpeg runtime.
#include "write_host.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <sys/stat.h>

namespace {

// The library lists the runtime's last codec first.
TEST(WriteCatalogue, ListsTheEncodersAsAUserKnowsThem) {
    struct entry {
        std::string name;
        uint32_t id;
    };
    const entry video[] = {{"Windows Media Video 8", FOURCC_WMV2},
                           {"Windows Media Video 7", FOURCC_WMV1},
                           {"Microsoft MPEG-4 Video Codec V3", FOURCC_MP43},
                           {"Microsoft MPEG-4 Video Codec V2", FOURCC_MP42}};
    ASSERT_EQ(4, wm_codecs_video_init());
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(video[i].name, wm_codecs_video_get_name(i));
        EXPECT_EQ(video[i].id, wm_codecs_video_get_codec_id(i));
        EXPECT_EQ(24u, wm_codecs_video_get_bpp(i));
    }
    const entry audio[] = {{"Windows Media Audio V2", TAG_WMA2},
                           {"Windows Media Audio V1", TAG_WMA1}};
    ASSERT_EQ(2, wm_codecs_audio_init());
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(audio[i].name, wm_codecs_audio_get_name(i));
        EXPECT_EQ(audio[i].id, wm_codecs_audio_get_codec_id(i));
    }
}

// The probe makes its writer for a file in /tmp and leaves no file there.
TEST(WriteCatalogue, EncoderProbeSaysYesAndLeavesNoFile) {
    long before = static_cast<long>(std::time(nullptr));
    EXPECT_EQ(1, wm_encoder_installed());
    long after = static_cast<long>(std::time(nullptr));
    for (long t = before; t <= after; t++) {
        std::string path = "/tmp/wm_" + std::to_string(t) + ".tmp";
        struct stat status;
        EXPECT_NE(0, stat(path.c_str(), &status)) << path;
    }
}

} // namespace

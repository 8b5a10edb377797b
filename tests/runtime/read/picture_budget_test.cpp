// Which streams the reader offers: those FFmpeg decodes, video while what
// the pictures the header claims cost to open and read fits the budget
// together, in header order.
#include "read/picture_budget.h"

#include <gtest/gtest.h>

namespace {

ffrt::media_stream video(int width, int height, AVCodecID codec = AV_CODEC_ID_WMV2) {
    ffrt::media_stream s;
    s.video = true;
    s.codec = codec;
    s.width = width;
    s.height = height;
    return s;
}

ffrt::media_stream audio(AVCodecID codec = AV_CODEC_ID_WMAV2) {
    ffrt::media_stream s;
    s.codec = codec;
    return s;
}

std::vector<bool> offered(std::vector<ffrt::media_stream> streams) {
    ffrt::mark_deliverable(streams);
    std::vector<bool> marks;
    for (const ffrt::media_stream &s : streams)
        marks.push_back(s.deliverable);
    return marks;
}

// A stream costs 16 bytes a pixel of the budget's 192 MiB: 3072 x 4096
// pixels are the budget to the byte.
TEST(PictureBudget, StreamsAreOfferedWhileWhatTheyCostFitsTogether) {
    EXPECT_EQ(offered({video(3072, 4096)}), (std::vector<bool>{true}));
    EXPECT_EQ(offered({video(3072, 4097)}), (std::vector<bool>{false}));
    EXPECT_EQ(offered({video(3072, 2048), video(3072, 2048), video(1, 1)}),
              (std::vector<bool>{true, true, false}));
    // A refused claim takes nothing from the streams after it.
    EXPECT_EQ(offered({video(16000, 16000), video(3072, 4096), audio()}),
              (std::vector<bool>{false, true, true}));
    // 2^31 x 2^31 does not wrap around; no picture, no stream.
    EXPECT_EQ(offered({video(INT32_MAX, INT32_MAX), video(0, 120), video(160, -120)}),
              (std::vector<bool>{false, false, false}));
    // Without a decoder nothing is offered.
    EXPECT_EQ(offered({video(160, 120, AV_CODEC_ID_NONE), audio(AV_CODEC_ID_NONE), audio()}),
              (std::vector<bool>{false, false, true}));
}

// What files hold: a 4K picture fits, a claim of 4096x4096 (whose BGR24
// picture alone would fit 64 MiB) does not; four pictures of 2048x1536
// fit and six HD streams, one more of either does not.
TEST(PictureBudget, AdmitsTheSizesFilesHave) {
    EXPECT_EQ(offered({video(3840, 2160, AV_CODEC_ID_VC1)}), (std::vector<bool>{true}));
    EXPECT_EQ(offered({video(4096, 2160, AV_CODEC_ID_VC1)}), (std::vector<bool>{true}));
    EXPECT_EQ(offered({video(4096, 4096)}), (std::vector<bool>{false}));
    std::vector<bool> four(4, true);
    four.push_back(false);
    EXPECT_EQ(offered(std::vector<ffrt::media_stream>(5, video(2048, 1536, AV_CODEC_ID_WMV3))),
              four);
    std::vector<bool> six(6, true);
    six.push_back(false);
    EXPECT_EQ(offered(std::vector<ffrt::media_stream>(7, video(1920, 1080))), six);
}

} // namespace

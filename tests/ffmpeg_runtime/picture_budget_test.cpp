// Which streams the reader offers: those FFmpeg decodes, video while the
// pictures the header claims fit 64 MiB of BGR24 together, in header order.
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

// 21 pixels make rows of 64 bytes: 21 x 2^20 is the budget to the byte.
TEST(PictureBudget, StreamsAreOfferedWhileTheirPicturesFitTogether) {
    const int budget_rows = 1 << 20;
    EXPECT_EQ(offered({video(21, budget_rows)}), (std::vector<bool>{true}));
    EXPECT_EQ(offered({video(21, budget_rows + 1)}), (std::vector<bool>{false}));
    EXPECT_EQ(offered({video(21, budget_rows / 2), video(21, budget_rows / 2), video(21, 1)}),
              (std::vector<bool>{true, true, false}));
    // A refused claim takes nothing from the streams after it.
    EXPECT_EQ(offered({video(16000, 16000), video(21, budget_rows), audio()}),
              (std::vector<bool>{false, true, true}));
    // Ten HD streams fit; 2^31 x 2^31 does not wrap around.
    EXPECT_EQ(offered(std::vector<ffrt::media_stream>(10, video(1920, 1080))),
              std::vector<bool>(10, true));
    EXPECT_EQ(offered({video(INT32_MAX, INT32_MAX), video(0, 120), video(160, -120)}),
              (std::vector<bool>{false, false, false}));
    // Without a decoder nothing is offered.
    EXPECT_EQ(offered({video(160, 120, AV_CODEC_ID_NONE), audio(AV_CODEC_ID_NONE), audio()}),
              (std::vector<bool>{false, false, true}));
}

} // namespace

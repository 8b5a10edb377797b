#include "lifecycle/module_state.h"
#include "lifecycle/wm_handle.h"
#include "write_helpers.h"

#include <cmath>
#include <limits>

namespace {

// A WMV1 format told apart by its biSizeImage.
sim::media_type marked(DWORD fourcc, DWORD mark) {
    sim::media_type type = sim::video_type(64, 48, 24, fourcc);
    VIDEOINFOHEADER info = sim::video_info(type);
    info.bmiHeader.biSizeImage = mark;
    sim::set_video_info(type, info);
    return type;
}

class VideoSearchTest : public LibraryTest {
  protected:
    // Creates a video-only file; the mark of the chosen format, or 0 when
    // the creation failed (error then holds the message).
    DWORD chosen_mark(const create_args &args = video_only()) {
        wm_handle *handle = create(args, &error);
        if (!handle)
            return 0;
        DWORD mark = sim::video_info(given_profile()->streams.at(0).type).bmiHeader.biSizeImage;
        wm_close(handle);
        return mark;
    }
    const char *error = nullptr;
};

TEST_F(VideoSearchTest, HighestCodecIndexWinsThenLowestFormat) {
    sim::video_codecs() = {
        {u"first", {marked(sim::FOURCC_WMV1, 10)}},
        {u"second",
         {marked(sim::FOURCC_WMV2, 20), marked(sim::FOURCC_WMV1, 21),
          marked(sim::FOURCC_WMV1, 22)}},
        {u"third", {marked(sim::FOURCC_WMV2, 30)}},
        {u"empty", {}},
    };
    EXPECT_EQ(chosen_mark(), 21u);
    // Codecs 3 (no formats), 2 and 1 were asked, and the search stopped at
    // the chosen format: codec 0 and format 2 of codec 1 never were.
    EXPECT_EQ(sim::call_count("IWMCodecInfo::GetCodecFormatCount"), 3);
    EXPECT_EQ(sim::call_count("IWMCodecInfo::GetCodecFormat"), 3);
}

TEST_F(VideoSearchTest, FourccMustMatchExactly) {
    create_args args = video_only();
    for (DWORD fourcc : {0x31766D77u /* 'wmv1' */, 0x33564D57u /* 'WMV3' */, 0u}) {
        args.video_codec = fourcc;
        EXPECT_EQ(chosen_mark(args), 0u) << std::hex << fourcc;
        EXPECT_STREQ(error, "AddVideoStream failed");
        EXPECT_EQ(open_handles, 0);
    }
}

TEST_F(VideoSearchTest, NoVideoCodecsFails) {
    sim::video_codecs().clear();
    EXPECT_EQ(chosen_mark(), 0u);
    EXPECT_STREQ(error, "AddVideoStream failed");
}

TEST_F(VideoSearchTest, FormatTypeIsKnownByItsFirstByte) {
    // A format type that only shares its first byte with WMFORMAT_VideoInfo
    // passes; the real one with a different first byte does not.
    GUID look_alike = WMFORMAT_VideoInfo;
    look_alike.Data2 ^= 0xFFFF;
    GUID first_byte_differs = WMFORMAT_VideoInfo;
    first_byte_differs.Data1 ^= 0x01;
    sim::media_type passes = marked(sim::FOURCC_WMV1, 40);
    passes.formattype = look_alike;
    sim::media_type skipped = marked(sim::FOURCC_WMV1, 41);
    skipped.formattype = first_byte_differs;
    sim::video_codecs() = {{u"a", {passes}}, {u"b", {skipped}}};
    EXPECT_EQ(chosen_mark(), 40u);
}

TEST_F(VideoSearchTest, FormatBlockTooShortIsPassedOver) {
    // VideoInfo formats whose VIDEOINFOHEADER is cut short are never read
    // as one.
    sim::media_type short_block =
        sim::other_type(WMMEDIATYPE_Video, WMFORMAT_VideoInfo, std::vector<BYTE>(40, 0x57));
    sim::media_type no_format = sim::other_type(WMMEDIATYPE_Video, WMFORMAT_VideoInfo, {});
    sim::video_codecs() = {{u"good", {marked(sim::FOURCC_WMV1, 50)}},
                           {u"bad", {short_block, no_format}}};
    EXPECT_EQ(chosen_mark(), 50u);
}

// The block bounds the VIDEOINFOHEADER, not cbFormat: one that lies whole
// inside its block is read however short cbFormat claims it is.
TEST_F(VideoSearchTest, FormatInsideItsBlockIsReadWhateverCbFormatSays) {
    const GUID chosen = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
    const ULONG cb_formats[] = {0, 40, sizeof(VIDEOINFOHEADER) - 1};
    for (ULONG cb_format : cb_formats) {
        SCOPED_TRACE(cb_format);
        ASSERT_TRUE(fresh_library());
        sim::media_type told_short = marked(sim::FOURCC_WMV1, 51);
        told_short.declared_cb_format = cb_format;
        told_short.subtype = chosen;
        sim::video_codecs() = {{u"other", {marked(sim::FOURCC_WMV1, 50)}},
                               {u"told short", {told_short}}};
        wm_handle *handle = create(video_only(), &error);
        ASSERT_NE(handle, nullptr) << error;
        EXPECT_TRUE(IsEqualGUID(given_profile()->streams.at(0).type.subtype, chosen));
        wm_close(handle);
        expect_clean();
    }
}

TEST_F(VideoSearchTest, BitrateZeroMeansOneMillion) {
    struct {
        uint32_t asked;
        uint32_t used;
    } cases[] = {{0, 1000000}, {1, 1}, {250000, 250000}, {UINT32_MAX, UINT32_MAX}};
    for (const auto &c : cases) {
        create_args args = video_only();
        args.video_bitrate = c.asked;
        wm_handle *handle = create(args, &error);
        ASSERT_NE(handle, nullptr) << error;
        const sim::stream_config_record &video = given_profile()->streams.at(0);
        EXPECT_EQ(handle->write.video_bitrate, c.used);
        EXPECT_EQ(video.bitrate, c.used);
        EXPECT_EQ(sim::video_info(video.type).dwBitRate, c.used);
        wm_close(handle);
    }
}

// The format's AvgTimePerFrame is truncated, not rounded: 24 and 15 fps
// tell the two apart.
TEST_F(VideoSearchTest, FrameDurationIsTruncated) {
    const struct {
        double rate;
        REFERENCE_TIME duration;
    } cases[] = {{29.97, 333667}, {24.0, 416666}, {15.0, 666666}};
    for (const auto &c : cases) {
        create_args args = video_only();
        args.frame_rate = c.rate;
        wm_handle *handle = create(args, &error);
        ASSERT_NE(handle, nullptr) << error;
        EXPECT_EQ(sim::video_info(given_profile()->streams.at(0).type).AvgTimePerFrame, c.duration)
            << c.rate;
        wm_close(handle);
    }
}

TEST_F(VideoSearchTest, UnusableFrameRateFailsBeforeAnyStepObject) {
    const double refused[] = {0.0, -25.0, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), 1e-300};
    for (double rate : refused) {
        sim::clear_log();
        create_args args;
        args.frame_rate = rate;
        EXPECT_EQ(create(args, &error), nullptr) << rate;
        EXPECT_STREQ(error, "AddVideoStream failed") << rate;
        EXPECT_EQ(sim::call_count("WMCreateProfileManager"), 1) << rate;
        EXPECT_EQ(open_handles, 0);
        expect_clean("frame rate " + std::to_string(rate));
    }
}

} // namespace

// The video codec catalogue: which codecs are listed, in which order, with
// which values, and that it is built once.
#include "tessra_test.h"

#include <climits>
#include <string>
#include <vector>

namespace {

// Scripts the codecs that the simulated platform offers, has wm_codecs_video_init build the table
// from them and reads the entries back by index. The two helpers make the scripted formats, all
// 320 by 240, so that bit count and compression code are what tells them apart. The table is built
// once, so a script has to be in place before the first init call. Tests that leave the script
// alone rely on the fixture's own codecs, which give two entries.
constexpr DWORD fourcc(const char (&code)[5]) {
    // The first character lands in the lowest byte: "WMV1" is 57 4D 56 31 in hex and gives
    // 0x31564D57. The parameter takes five chars, so a code of any other length than four does not
    // compile.
    return static_cast<DWORD>(code[0]) | static_cast<DWORD>(code[1]) << 8 |
           static_cast<DWORD>(code[2]) << 16 | static_cast<DWORD>(code[3]) << 24;
}

sim::media_type video(WORD bits, DWORD compression) {
    return sim::video_type(320, 240, bits, compression);
}

using VideoCatalogue = LibraryTest;

// One scripted codec and the entry it should give. The values codec_id and bpp are compared only
// where listed is true; the other rows carry zeros as fillers.
struct listing_case {
    const char *what;
    std::vector<sim::media_type> formats;
    bool listed;
    DWORD codec_id;
    DWORD bpp;
};

TEST_F(VideoCatalogue, CodecIsListedByItsFirstFormatOf24BitsOrMore) {
    GUID not_video_info = WMFORMAT_VideoInfo;
    // Flipping one bit leaves the other fifteen bytes equal to WMFORMAT_VideoInfo, so a codec
    // holding only this format is left out because of its first byte alone.
    reinterpret_cast<BYTE *>(&not_video_info)[0] ^= 0x01;
    // Format types are told apart by their first byte only.
    GUID like_video_info = WMFORMAT_WaveFormatEx;
    reinterpret_cast<BYTE *>(&like_video_info)[0] =
        reinterpret_cast<const BYTE *>(&WMFORMAT_VideoInfo)[0];
    sim::media_type disguised = video(24, fourcc("DSGD"));
    disguised.formattype = like_video_info;
    sim::media_type other = video(32, fourcc("OTHR"));
    other.formattype = not_video_info;
    // A header that does not lie whole inside its block is passed over.
    sim::media_type short_header = video(32, fourcc("SHRT"));
    // One byte less than a whole header is the longest block that must still be refused. The
    // format has 32 bits and would otherwise qualify, so the length alone rules it out.
    short_header.format.resize(sizeof(VIDEOINFOHEADER) - 1);
    // One that does is read, whatever cbFormat says.
    sim::media_type told_short = video(24, fourcc("TOLD"));
    // Only the declared length shrinks here, to less than a VIDEOINFOHEADER; the block itself
    // stays whole. Trusting the declared value would drop the codec.
    told_short.declared_cb_format = 40;

    const listing_case cases[] = {
        {"one 24-bit format", {video(24, fourcc("WMV1"))}, true, fourcc("WMV1"), 24},
        {"32 bits", {video(32, fourcc("WMV3"))}, true, fourcc("WMV3"), 32},
        {"first of several",
         {video(24, fourcc("AAAA")), video(32, fourcc("BBBB"))},
         true,
         fourcc("AAAA"),
         24},
        {"fewer bits passed over",
         {video(16, fourcc("AAAA")), video(24, fourcc("BBBB"))},
         true,
         fourcc("BBBB"),
         24},
        {"23 bits are too few", {video(23, fourcc("AAAA"))}, false, 0, 0},
        {"all too few", {video(16, fourcc("AAAA")), video(12, fourcc("BBBB"))}, false, 0, 0},
        {"no formats", {}, false, 0, 0},
        {"other format type", {other}, false, 0, 0},
        {"other format type passed over",
         {other, video(24, fourcc("BBBB"))},
         true,
         fourcc("BBBB"),
         24},
        {"first byte decides", {disguised}, true, fourcc("DSGD"), 24},
        {"audio format", {sim::audio_type(44100, 2, 16)}, false, 0, 0},
        {"cbFormat short of a header inside its block", {told_short}, true, fourcc("TOLD"), 24},
        {"short header passed over",
         {short_header, video(24, fourcc("BBBB"))},
         true,
         fourcc("BBBB"),
         24},
    };
    for (const listing_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The catalogue is built once per library, so without a fresh one the second row would
        // still be reading the table of the first.
        ASSERT_TRUE(fresh_library());
        sim::video_codecs() = {{u"Only codec", c.formats}};
        ASSERT_EQ(wm_codecs_video_init(), c.listed ? 1 : 0);
        if (c.listed) {
            EXPECT_STREQ(wm_codecs_video_get_name(0), "Only codec");
            EXPECT_EQ(wm_codecs_video_get_codec_id(0), c.codec_id);
            EXPECT_EQ(wm_codecs_video_get_bpp(0), c.bpp);
        }
        // The index just past the last entry has no name: 1 when the codec is listed, 0 when it is
        // not. This shows that a codec never takes a second entry.
        EXPECT_EQ(wm_codecs_video_get_name(c.listed ? 1 : 0), nullptr);
        EXPECT_EQ(library_leaks(), "");
        EXPECT_TRUE(sim::errors().empty());
    }
}

// The platform offers First, Unlisted, Third; the table holds Third at 0 and First at 1, and the
// 8-bit codec leaves no gap. Third has a 24-bit format too, but its 32-bit one comes first and is
// the one kept.
TEST_F(VideoCatalogue, EntriesComeLastCodecFirstOnePerCodec) {
    sim::video_codecs() = {
        {u"First", {video(24, fourcc("FRST")), video(32, fourcc("FRS2"))}},
        {u"Unlisted", {video(8, fourcc("UNLS"))}},
        {u"Third", {video(32, fourcc("THRD")), video(24, fourcc("THR2"))}},
    };
    ASSERT_EQ(wm_codecs_video_init(), 2);
    EXPECT_STREQ(wm_codecs_video_get_name(0), "Third");
    EXPECT_EQ(wm_codecs_video_get_codec_id(0), fourcc("THRD"));
    EXPECT_EQ(wm_codecs_video_get_bpp(0), 32u);
    // The unlisted codec's values do not survive into the next entry.
    EXPECT_STREQ(wm_codecs_video_get_name(1), "First");
    EXPECT_EQ(wm_codecs_video_get_codec_id(1), fourcc("FRST"));
    EXPECT_EQ(wm_codecs_video_get_bpp(1), 24u);
}

// The media type of the next format is sized first; only then is the
// block of the format before it given back and a new one made.
TEST_F(VideoCatalogue, PreviousBlockIsFreedOnceTheNextSizeIsKnown) {
    // The 16-bit format does not qualify, which forces the walk on to a second format while the
    // block of the first is still held.
    sim::video_codecs() = {{u"Codec", {video(16, fourcc("AAAA")), video(24, fourcc("BBBB"))}}};
    ASSERT_EQ(wm_codecs_video_init(), 1);
    std::vector<std::string> names;
    bool second_format = false;
    for (const sim::call &c : sim::calls()) {
        // Recording starts at the second format and runs to the end of the log, so the list below
        // also pins that no further platform call follows the final free.
        if (c.name == "IWMCodecInfo::GetCodecFormat" && c.ordinal == 2)
            second_format = true;
        if (second_format)
            names.push_back(c.name);
    }
    // The first GetMediaType asks for the size and the second fills the new block. The first
    // HeapFree gives back the 16-bit format's block, the last one that of the 24-bit format.
    const std::vector<std::string> expected = {
        "IWMCodecInfo::GetCodecFormat",
        "IWMStreamConfig::QueryInterface(IWMVideoMediaProps)",
        "IWMVideoMediaProps::GetMediaType",
        "HeapFree",
        "HeapAlloc",
        "IWMVideoMediaProps::GetMediaType",
        "HeapFree"};
    EXPECT_EQ(names, expected) << sim::log_text();
}

TEST_F(VideoCatalogue, BuiltOnceWithoutAskingAgain) {
    ASSERT_EQ(wm_codecs_video_init(), 2);
    // Copied into a string, so the comparison at the end is by text and does not depend on the
    // pointer staying the same.
    std::string first_name = wm_codecs_video_get_name(0);
    sim::clear_log();
    // Neither a codec added after the build nor an emptied platform may change the count of 2 or
    // cause a platform call.
    sim::video_codecs().push_back({u"Installed later", {video(24, fourcc("LATE"))}});
    EXPECT_EQ(wm_codecs_video_init(), 2);
    sim::clear_codecs();
    EXPECT_EQ(wm_codecs_video_init(), 2);
    EXPECT_TRUE(sim::calls().empty()) << sim::log_text();
    EXPECT_EQ(wm_codecs_video_get_name(0), first_name);
}

// A count of 0 must not be taken for "not built yet". If it were, the second init would ask the
// platform again and list the codec added in between.
TEST_F(VideoCatalogue, EmptyCatalogueCountsAsBuilt) {
    sim::video_codecs().clear();
    EXPECT_EQ(wm_codecs_video_init(), 0);
    sim::clear_log();
    sim::video_codecs().push_back({u"Installed later", {video(24, fourcc("LATE"))}});
    EXPECT_EQ(wm_codecs_video_init(), 0);
    EXPECT_TRUE(sim::calls().empty()) << sim::log_text();
    EXPECT_EQ(wm_codecs_video_get_name(0), nullptr);
}

TEST_F(VideoCatalogue, GettersOutsideTheTableGiveNothing) {
    // Before the build even 0 and 1 lie outside the table. Once two entries exist these become
    // valid, so the second loop leaves them out and 2 is the first index past the end.
    const int32_t outside[] = {0, 1, -1, 2, INT_MAX, INT_MIN};
    for (int32_t index : outside) {
        SCOPED_TRACE(index);
        EXPECT_EQ(wm_codecs_video_get_name(index), nullptr);
        EXPECT_EQ(wm_codecs_video_get_codec_id(index), 0u);
        EXPECT_EQ(wm_codecs_video_get_bpp(index), 0u);
    }
    ASSERT_EQ(wm_codecs_video_init(), 2);
    for (int32_t index : {-1, 2, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(wm_codecs_video_get_name(index), nullptr);
        EXPECT_EQ(wm_codecs_video_get_codec_id(index), 0u);
        EXPECT_EQ(wm_codecs_video_get_bpp(index), 0u);
    }
    // The last valid index still answers, so the bound lies exactly between 1 and 2.
    EXPECT_NE(wm_codecs_video_get_name(1), nullptr);
}

TEST_F(VideoCatalogue, VideoAndAudioTablesAreIndependent) {
    ASSERT_EQ(wm_codecs_video_init(), 2);
    EXPECT_EQ(wm_codecs_audio_get_name(0), nullptr);
    // With the log cleared, the profile manager calls counted below can only come from the audio
    // build: it asks the platform itself and does not lean on the video table.
    sim::clear_log();
    EXPECT_EQ(wm_codecs_audio_init(), 1);
    EXPECT_GT(sim::call_count("WMCreateProfileManager"), 0);
}

} // namespace

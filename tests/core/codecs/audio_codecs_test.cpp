// The audio codec catalogue: which codecs are listed, in which order, with
// which values, and that it is built once.
#include "tessra_test.h"

#include <climits>
#include <vector>

namespace {

using AudioCatalogue = LibraryTest;

// One codec's formats and the outcome expected of them; codec_id is compared only when listed is
// true, so the rows that are not listed carry 0 there.
struct listing_case {
    const char *what;
    std::vector<sim::media_type> formats;
    bool listed;
    DWORD codec_id;
};

// Rate, channel count and sample size must all match in the same format. In "others passed over"
// the first three formats miss by rate, channels and bits in turn, so the fourth gives the id
// 0x0004.
TEST_F(AudioCatalogue, CodecIsListedByItsFirst44100StereoSixteenBitFormat) {
    // The block bounds the WAVEFORMATEX, not cbFormat.
    sim::media_type told_short = sim::audio_type(44100, 2, 16, 0x0161);
    told_short.declared_cb_format = 0;
    const listing_case cases[] = {
        {"the one format", {sim::audio_type(44100, 2, 16, 0x0161)}, true, 0x0161},
        {"first of several",
         {sim::audio_type(44100, 2, 16, 0x0161, {}, 0, 16000),
          sim::audio_type(44100, 2, 16, 0x0162, {}, 0, 12000)},
         true,
         0x0161},
        {"others passed over",
         {sim::audio_type(22050, 2, 16, 0x0001), sim::audio_type(44100, 1, 16, 0x0002),
          sim::audio_type(44100, 2, 8, 0x0003), sim::audio_type(44100, 2, 16, 0x0004)},
         true,
         0x0004},
        {"format tag widened", {sim::audio_type(44100, 2, 16, 0xFFFE)}, true, 0xFFFE},
        {"48000 Hz only", {sim::audio_type(48000, 2, 16, 0x0161)}, false, 0},
        {"mono only", {sim::audio_type(44100, 1, 16, 0x0161)}, false, 0},
        {"24 bits only", {sim::audio_type(44100, 2, 24, 0x0161)}, false, 0},
        {"no formats", {}, false, 0},
        {"cbFormat 0 for a WAVEFORMATEX inside its block", {told_short}, true, 0x0161},
    };
    for (const listing_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The table is built once per library state, so without a fresh one each later row would
        // be answered from the first row's table.
        ASSERT_TRUE(fresh_library());
        sim::audio_codecs() = {{u"Only codec", c.formats}};
        ASSERT_EQ(wm_codecs_audio_init(), c.listed ? 1 : 0);
        if (c.listed) {
            EXPECT_STREQ(wm_codecs_audio_get_name(0), "Only codec");
            EXPECT_EQ(wm_codecs_audio_get_codec_id(0), c.codec_id);
        }
        // The index just past the last entry, 1 after a listed codec and 0 in an empty table,
        // shows that nothing extra was added.
        EXPECT_EQ(wm_codecs_audio_get_name(c.listed ? 1 : 0), nullptr);
        EXPECT_EQ(library_leaks(), "");
        EXPECT_TRUE(sim::errors().empty());
    }
}

// Codecs are taken from the last to the first and numbered as they are listed: "Third" gets 0,
// "Unlisted" uses up no index, and "First" gets 1. "First" has two matching formats but gives one
// entry, with the earlier tag 0x0010.
TEST_F(AudioCatalogue, EntriesComeLastCodecFirstOnePerCodec) {
    sim::audio_codecs() = {
        {u"First", {sim::audio_type(44100, 2, 16, 0x0010), sim::audio_type(44100, 2, 16, 0x0011)}},
        {u"Unlisted", {sim::audio_type(8000, 1, 8, 0x0020)}},
        {u"Third", {sim::audio_type(44100, 2, 16, 0x0030)}},
    };
    ASSERT_EQ(wm_codecs_audio_init(), 2);
    EXPECT_STREQ(wm_codecs_audio_get_name(0), "Third");
    EXPECT_EQ(wm_codecs_audio_get_codec_id(0), 0x0030u);
    EXPECT_STREQ(wm_codecs_audio_get_name(1), "First");
    EXPECT_EQ(wm_codecs_audio_get_codec_id(1), 0x0010u);
    EXPECT_EQ(wm_codecs_audio_get_name(2), nullptr);
}

// One format that is not a WAVEFORMATEX ends the enumeration: the codecs
// listed before it stay, and the table is not asked for again.
TEST_F(AudioCatalogue, FormatOfAnotherTypeEndsTheEnumeration) {
    sim::media_type not_wave = sim::audio_type(44100, 2, 16, 0x0020);
    // Flipping one bit of the first byte makes the type differ, while the wave data would still
    // match.
    reinterpret_cast<BYTE *>(&not_wave.formattype)[0] ^= 0x01;
    // Format types are told apart by their first byte only.
    sim::media_type disguised = sim::video_type(16, 16, 24);
    reinterpret_cast<BYTE *>(&disguised.formattype)[0] =
        reinterpret_cast<const BYTE *>(&WMFORMAT_WaveFormatEx)[0];
    // The borrowed first byte makes this video type pass as a wave format, so it needs real wave
    // data to be listed with 0x0040.
    sim::set_wave_format(disguised, sim::wave_format(sim::audio_type(44100, 2, 16, 0x0040)));
    // Taken from the end, "Listed" and "Disguised" are entered; "Broken" then has its 22050 Hz
    // format passed over and stops at not_wave, before the matching "Never reached".
    sim::audio_codecs() = {
        {u"Never reached", {sim::audio_type(44100, 2, 16, 0x0010)}},
        {u"Broken", {sim::audio_type(22050, 2, 16, 0x0020), not_wave}},
        {u"Disguised", {disguised}},
        {u"Listed", {sim::audio_type(44100, 2, 16, 0x0030)}},
    };
    // The call that meets the bad format returns 0 even though two entries are already stored;
    // only the next call reports them.
    EXPECT_EQ(wm_codecs_audio_init(), 0);
    EXPECT_EQ(library_leaks(), "");
    sim::clear_log();
    EXPECT_EQ(wm_codecs_audio_init(), 2);
    EXPECT_TRUE(sim::calls().empty()) << sim::log_text();
    EXPECT_STREQ(wm_codecs_audio_get_name(0), "Listed");
    EXPECT_STREQ(wm_codecs_audio_get_name(1), "Disguised");
    EXPECT_EQ(wm_codecs_audio_get_codec_id(1), 0x0040u);
    EXPECT_EQ(wm_codecs_audio_get_name(2), nullptr);
}

TEST_F(AudioCatalogue, BuiltOnceWithoutAskingAgain) {
    ASSERT_EQ(wm_codecs_audio_init(), 1);
    EXPECT_EQ(wm_codecs_audio_get_codec_id(0), sim::WAVE_FORMAT_WMAUDIO2);
    sim::clear_log();
    // With the codecs gone, a count of 1 can only come from the table already built.
    sim::clear_codecs();
    EXPECT_EQ(wm_codecs_audio_init(), 1);
    EXPECT_TRUE(sim::calls().empty()) << sim::log_text();
    EXPECT_EQ(wm_codecs_audio_get_codec_id(0), sim::WAVE_FORMAT_WMAUDIO2);
}

// A count of 0 does not mean "not built yet": the default codecs installed afterwards would give
// one entry, but the second call still returns 0.
TEST_F(AudioCatalogue, EmptyCatalogueCountsAsBuilt) {
    sim::audio_codecs().clear();
    EXPECT_EQ(wm_codecs_audio_init(), 0);
    sim::clear_log();
    sim::install_default_codecs();
    EXPECT_EQ(wm_codecs_audio_init(), 0);
    EXPECT_TRUE(sim::calls().empty()) << sim::log_text();
}

TEST_F(AudioCatalogue, GettersOutsideTheTableGiveNothing) {
    // Before the first init even index 0 is outside the table; once one entry exists, 1 takes its
    // place as the nearest index past the end.
    for (int32_t index : {0, -1, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(wm_codecs_audio_get_name(index), nullptr);
        EXPECT_EQ(wm_codecs_audio_get_codec_id(index), 0u);
    }
    ASSERT_EQ(wm_codecs_audio_init(), 1);
    for (int32_t index : {-1, 1, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(wm_codecs_audio_get_name(index), nullptr);
        EXPECT_EQ(wm_codecs_audio_get_codec_id(index), 0u);
    }
}

} // namespace

/*
 * Checks which codec format a new file's audio stream gets, and what the handle and the profile
 * then hold. A test fills sim::audio_codecs() with a small catalogue before it creates a file,
 * since the choice is made during creation, and can read the result from the profile the writer
 * was given. The search scores the formats of one tag by rate, channels, depth and bit rate; the
 * highest score wins and ties go to the earliest. A malformed format, or no score above zero,
 * makes the creation fail.
 */
#include "lifecycle/module_state.h"
#include "lifecycle/wm_handle.h"
#include "write_helpers.h"

namespace {

constexpr WORD tag = sim::WAVE_FORMAT_WMAUDIO2;

// A format told apart by its extra bytes (its cbSize).
sim::media_type offer(DWORD rate, WORD channels, WORD bits, DWORD bytes_per_second, BYTE mark,
                      WORD format_tag = tag) {
    // The mark is the single extra byte, so it sits just behind the WAVEFORMATEX, where
    // chosen_mark reads it. The last argument is in bytes: 16000 is 128 kbit/s.
    return sim::audio_type(rate, channels, bits, format_tag, {mark}, 0, bytes_per_second);
}

class AudioSelectionTest : public LibraryTest {
  protected:
    // Creates an audio-only file; the mark of the chosen format, or -1
    // when the creation failed (error then holds the message).
    int chosen_mark(const create_args &args = audio_only()) {
        wm_handle *handle = create(args, &error);
        if (!handle)
            return -1;
        const sim::media_type &type = given_profile()->streams.at(0).type;
        // -2 means a format without extra bytes, kept apart from -1 for a failed creation.
        int mark =
            type.format.size() > sizeof(WAVEFORMATEX) ? type.format[sizeof(WAVEFORMATEX)] : -2;
        wm_close(handle);
        return mark;
    }
    const char *error = nullptr;
};

TEST_F(AudioSelectionTest, BestScoreOfTheRequestedTagWins) {
    sim::audio_codecs() = {
        // A perfect match of another tag is not a candidate.
        {u"pcm", {offer(44100, 2, 16, 16000, 1, WAVE_FORMAT_PCM)}},
        {u"wma",
         {offer(22050, 2, 16, 16000, 2), offer(48000, 2, 16, 16000, 3),
          offer(40100, 2, 16, 16000, 4)}},
    };
    // 48,000 Hz is 3,900 above the request and 40,100 Hz is 4,000 below it. Mark 3 also beats mark
    // 2, which is listed earlier, so position does not outweigh score.
    EXPECT_EQ(chosen_mark(), 3);
}

TEST_F(AudioSelectionTest, TiesGoToTheLowerCodecThenTheLowerFormat) {
    sim::audio_codecs() = {
        {u"a",
         {offer(22050, 2, 16, 16000, 1), offer(44100, 2, 16, 16000, 2),
          offer(44100, 2, 16, 16000, 3)}},
        {u"b", {offer(44100, 2, 16, 16000, 4)}},
    };
    EXPECT_EQ(chosen_mark(), 2);
    sim::audio_codecs() = {
        {u"a", {offer(22050, 2, 16, 16000, 1)}},
        {u"b", {offer(48000, 2, 16, 16000, 5)}},
        {u"c", {offer(44100, 2, 16, 16000, 6)}}, // the same score as 48,000 Hz
    };
    EXPECT_EQ(chosen_mark(), 5);
}

TEST_F(AudioSelectionTest, RequestedBitRateSteersTheChoice) {
    sim::audio_codecs() = {{u"wma",
                            {offer(44100, 2, 16, 16000, 1), offer(44100, 2, 16, 12000, 2),
                             offer(44100, 2, 16, 8000, 3)}}};
    // In bytes per second, 96000 asks for 12000 and 64000 for 8000; 0 stands for the default of
    // 16000. A request of 1 becomes 0 bytes, and the first format wins even though 8000 is nearer.
    struct {
        uint32_t audio_bitrate;
        int mark;
    } cases[] = {{0, 1}, {128000, 1}, {96000, 2}, {64000, 3}, {1, 1}, {UINT32_MAX, 1}};
    for (const auto &c : cases) {
        create_args args = audio_only();
        args.audio_bitrate = c.audio_bitrate;
        EXPECT_EQ(chosen_mark(args), c.mark) << c.audio_bitrate;
    }
}

TEST_F(AudioSelectionTest, StreamTakesTheChosenFormatsOwnBitRate) {
    sim::audio_codecs() = {{u"wma", {offer(44100, 2, 16, 12000, 1)}}};
    const char *message = nullptr;
    wm_handle *handle = create(audio_only(), &message);
    ASSERT_NE(handle, nullptr) << message;
    // 12000 * 8 = 96000, not the 128000 that an unset bit rate asks for.
    EXPECT_EQ(given_profile()->streams.at(0).bitrate, 96000u);
    wm_close(handle);
}

// The two malformed formats follow a perfect match, so such an entry ends the whole search instead
// of being passed over, unlike a format of another tag, which is merely no candidate.
TEST_F(AudioSelectionTest, FailuresOfTheSearch) {
    struct {
        const char *what;
        std::vector<sim::codec> codecs;
    } cases[] = {
        {"no audio codec", {}},
        {"the tag is nowhere", {{u"pcm", {offer(44100, 2, 16, 16000, 1, WAVE_FORMAT_PCM)}}}},
        {"a format that is no WAVEFORMATEX, after a perfect match",
         {{u"wma", {offer(44100, 2, 16, 16000, 1)}},
          {u"odd", {sim::other_type(WMMEDIATYPE_Audio, WMFORMAT_VideoInfo, {1, 2, 3})}}}},
        {"a WAVEFORMATEX cut short",
         {{u"wma",
           {offer(44100, 2, 16, 16000, 1),
            sim::other_type(WMMEDIATYPE_Audio, WMFORMAT_WaveFormatEx, {0x61, 0x01, 2, 0})}}}},
        {"codecs without formats", {{u"a", {}}, {u"b", {}}}},
    };
    for (const auto &c : cases) {
        sim::audio_codecs() = c.codecs;
        EXPECT_EQ(chosen_mark(), -1) << c.what;
        EXPECT_STREQ(error, "AddAudioStream failed") << c.what;
        EXPECT_EQ(open_handles, 0);
        expect_clean(c.what);
    }
}

// The block bounds the WAVEFORMATEX, not cbFormat: a format that lies
// whole inside its block is scored and chosen however short cbFormat
// claims it is.
TEST_F(AudioSelectionTest, FormatInsideItsBlockIsReadWhateverCbFormatSays) {
    // The subtype identifies the choice here, as it does not depend on how many format bytes are
    // taken over.
    const GUID chosen = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
    const ULONG cb_formats[] = {0, 16};
    for (ULONG cb_format : cb_formats) {
        SCOPED_TRACE(cb_format);
        ASSERT_TRUE(fresh_library());
        sim::media_type told_short = offer(44100, 2, 16, 16000, 2);
        told_short.declared_cb_format = cb_format;
        told_short.subtype = chosen;
        // The 22,050 Hz format is listed first and is valid, so skipping the 44,100 Hz one would
        // still create a file, but with another subtype.
        sim::audio_codecs() = {{u"wma", {offer(22050, 2, 16, 16000, 1), told_short}}};
        wm_handle *handle = create(audio_only(), &error);
        ASSERT_NE(handle, nullptr) << error;
        EXPECT_TRUE(IsEqualGUID(given_profile()->streams.at(0).type.subtype, chosen));
        wm_close(handle);
        expect_clean();
    }
}

TEST_F(AudioSelectionTest, NoFormatScoringAboveZeroFails) {
    // Far below in rate, far above in channels and bits: -1 on each term,
    // so even the full bit-rate term leaves the score below 1.
    sim::audio_codecs() = {{u"wma", {offer(8000, 200, 2000, 16000, 1)}}};
    create_args args = audio_only();
    args.sample_rate = 2000000;
    args.channels = 1;
    args.bits_per_sample = 8;
    EXPECT_EQ(chosen_mark(args), -1);
    EXPECT_STREQ(error, "AddAudioStream failed");
}

TEST_F(AudioSelectionTest, RequestFieldsOfTheHandle) {
    // block_align is channels * bits / 8, rounded down: 1 * 12 / 8 = 1 and 6 * 24 / 8 = 18.
    // bytes_per_second is audio_bitrate / 8, also rounded down, so 7 gives 0 and UINT32_MAX gives
    // 536870911; a bit rate of 0 gives the default 16000.
    struct {
        uint32_t channels, bits, audio_bitrate;
        uint32_t block_align;
        DWORD bytes_per_second;
    } cases[] = {
        {2, 16, 0, 4, 16000},
        {1, 8, 64000, 1, 8000},
        {1, 12, 7, 1, 0},
        {2, 0, 0, 0, 16000},
        {0, 16, 0, 0, 16000},
        {6, 24, 384000, 18, 48000},
        {2, 16, UINT32_MAX, 4, 536870911},
    };
    sim::audio_codecs() = {{u"wma", {offer(44100, 2, 16, 16000, 1)}}};
    for (const auto &c : cases) {
        create_args args = audio_only();
        args.channels = c.channels;
        args.bits_per_sample = c.bits;
        args.audio_bitrate = c.audio_bitrate;
        wm_handle *handle = create(args, &error);
        ASSERT_NE(handle, nullptr) << error;
        EXPECT_EQ(handle->audio.block_align, c.block_align);
        const WAVEFORMATEX &request = handle->audio.wave_format;
        // The handle keeps the request, not the chosen format: the one offer has 2 channels and 16
        // bits throughout, yet these fields follow the arguments.
        EXPECT_EQ(request.wFormatTag, 0);
        EXPECT_EQ(request.cbSize, 0);
        EXPECT_EQ(request.nChannels, c.channels);
        EXPECT_EQ(request.wBitsPerSample, c.bits);
        EXPECT_EQ(request.nSamplesPerSec, 44100u);
        EXPECT_EQ(request.nAvgBytesPerSec, c.bytes_per_second);
        EXPECT_EQ(request.nBlockAlign, c.block_align);
        EXPECT_EQ(handle->write.has_audio, 1);
        wm_close(handle);
    }
}

TEST_F(AudioSelectionTest, InputAndConnectionFollowTheVideoStream) {
    const char *message = nullptr;
    wm_handle *with_video = create(create_args{}, &message);
    ASSERT_NE(with_video, nullptr) << message;
    // audio_stream counts from 0, while the connection name counts from 1: the second stream gives
    // 1 and tessra2.
    EXPECT_EQ(with_video->audio.audio_stream, 1);
    EXPECT_EQ(given_profile()->streams.at(1).connection, "tessra2");
    wm_close(with_video);

    wm_handle *alone = create(audio_only(), &message);
    ASSERT_NE(alone, nullptr) << message;
    EXPECT_EQ(alone->audio.audio_stream, 0);
    EXPECT_EQ(given_profile()->streams.at(0).connection, "tessra1");
    wm_close(alone);
}

} // namespace

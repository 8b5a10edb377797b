// Sample exactness through libtessra.so with the FFmpeg runtime: every
// sample frame of sequential reads and of seeks is FFmpeg's sample frame of
// that index, on the clock whose origin is the first video frame.
#include "host.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {

struct audio_case {
    const char *name;
    media::file_recipe recipe;
};

void PrintTo(const audio_case &c, std::ostream *out) {
    *out << c.name;
}

media::file_recipe audio_file(const char *codec, int rate, int channels, bool video,
                              double seconds) {
    media::file_recipe recipe;
    recipe.audio = media::audio_recipe{codec, rate, channels, channels * 32000};
    if (video)
        recipe.video = media::video_recipe{"wmv2", 160, 120, "30000/1001", 12};
    recipe.seconds = seconds;
    return recipe;
}

media::file_recipe with_hole(media::file_recipe recipe, double seconds) {
    recipe.hole_at = 2;
    recipe.hole_seconds = seconds;
    return recipe;
}

// A timestamp this far ahead of the decoded audio marks a hole.
constexpr double hole_seconds = 0.2;

const std::vector<audio_case> &cases() {
    static const std::vector<audio_case> list = {
        {"wma2_44100_stereo_with_video.wmv", audio_file("wmav2", 44100, 2, true, 4)},
        {"wma2_22050_mono.wma", audio_file("wmav2", 22050, 1, false, 3)},
        {"wma2_44100_stereo.wma", audio_file("wmav2", 44100, 2, false, 3)},
        {"wma1_48000_stereo.wma", audio_file("wmav1", 48000, 2, false, 3)},
        // Decoders with a noise generator (WMA) or dither (AC-3) of their
        // own: after a seek the sequential decode's values all the same.
        {"wma1_48000_stereo_with_video.wmv", audio_file("wmav1", 48000, 2, true, 6)},
        {"ac3_48000_stereo_with_video.wmv", audio_file("ac3", 48000, 2, true, 4)},
        // Read folded down to stereo, as FFmpeg's own downmix gives it.
        {"pcm_48000_5_1.asf", audio_file("pcm_s16le", 48000, 6, false, 2)},
        // Timestamps 1.5 s later from 2 s on: silence fills the hole, so
        // that the sound stays in step with the picture.
        {"wma2_44100_stereo_with_video_and_a_hole.wmv",
         with_hole(audio_file("wmav2", 44100, 2, true, 4), 1.5)},
        // A jump of 0.1 s is within what codecs' timestamps jitter by: the
        // frames follow on.
        {"wma2_44100_stereo_and_a_short_jump.wma",
         with_hole(audio_file("wmav2", 44100, 2, false, 3), 0.1)},
    };
    return list;
}

// More channels than two are read as stereo.
int output_channels(const media::audio_recipe &a) {
    return std::min(a.channels, 2);
}

struct made_file {
    std::string path;
    clock_audio reference;
};

const made_file &file_of(const audio_case &c) {
    static std::map<std::string, std::unique_ptr<made_file>> made;
    auto &slot = made[c.name];
    if (!slot) {
        slot = std::make_unique<made_file>();
        slot->path = media::scratch_path(c.name);
        const media::audio_recipe &a = *c.recipe.audio;
        if (media::make_asf(slot->path, c.recipe)) {
            clock_audio &r = slot->reference;
            r.channels = output_channels(a);
            r.samples = media::decode_audio_filling_holes(slot->path, r.channels, 0, hole_seconds);
            r.offset = media::audio_clock_offset(slot->path, a.rate);
        }
    }
    return *slot;
}

class ReadAudio : public ::testing::TestWithParam<audio_case> {};

// Reads `count` sample frames and compares them with the reference from
// sample frame `first` on.
::testing::AssertionResult samples_are(wm_handle *h, const clock_audio &reference, int64_t first,
                                       int32_t count) {
    std::vector<int16_t> pcm(static_cast<size_t>(count) * reference.channels, 0x5A5A);
    int32_t got = wm_audio_read(h, pcm.data(), count);
    if (got != count)
        return ::testing::AssertionFailure()
               << "read of " << count << " at " << first << " gave " << got;
    int64_t wrong = first_difference(reference, first, pcm, count);
    if (wrong < 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "sample frame " << wrong << " differs (read of " << count << " from " << first << ")";
}

TEST_P(ReadAudio, InfoMatchesTheFile) {
    const made_file &f = file_of(GetParam());
    ASSERT_FALSE(f.reference.samples.empty());
    const media::audio_recipe &recipe = *GetParam().recipe.audio;
    open_file file(f.path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    audio_info info = get_audio_info(file.handle);
    EXPECT_EQ(info.format.wFormatTag, 1);
    EXPECT_EQ(info.format.nChannels, output_channels(recipe));
    EXPECT_EQ(info.format.nSamplesPerSec, static_cast<uint32_t>(recipe.rate));
    EXPECT_EQ(info.format.wBitsPerSample, 16);
    EXPECT_EQ(info.format.nBlockAlign, 2 * output_channels(recipe));
    EXPECT_EQ(info.format.nAvgBytesPerSec,
              static_cast<uint32_t>(2 * output_channels(recipe) * recipe.rate));
    EXPECT_EQ(info.samples, f.reference.frames());
}

TEST_P(ReadAudio, SequentialReadGivesEverySampleFrame) {
    const made_file &f = file_of(GetParam());
    ASSERT_FALSE(f.reference.samples.empty());
    open_file file(f.path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    int64_t total = f.reference.frames();
    // Reads of sizes that never line up with the decoded buffers.
    const int32_t sizes[] = {1, 999, 4096, 2047, 7, 3000};
    int64_t at = 0;
    for (size_t i = 0; at < total; i++) {
        int32_t count = static_cast<int32_t>(std::min<int64_t>(sizes[i % 6], total - at));
        ASSERT_TRUE(samples_are(file.handle, f.reference, at, count));
        at += count;
    }
    std::vector<int16_t> more(64);
    EXPECT_EQ(wm_audio_read(file.handle, more.data(), 1), -1);
}

TEST_P(ReadAudio, SeeksGiveTheSampleFrameOfTheIndex) {
    const made_file &f = file_of(GetParam());
    int64_t total = f.reference.frames();
    ASSERT_GT(total, 20000);
    open_file file(f.path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    // First, near the end, scattered forwards and backwards, one apart, and
    // in and after a hole.
    const int64_t targets[] = {0,
                               total - 500,
                               total / 2,
                               1,
                               total / 3 + 17,
                               total / 3,
                               12345,
                               2047,
                               total / 2 + 1,
                               5,
                               total - 1,
                               total / 4,
                               total * 2 / 3,
                               total * 2 / 3 - 4099};
    for (int64_t target : targets) {
        ASSERT_EQ(wm_audio_seek(file.handle, static_cast<uint32_t>(target)), 1);
        int32_t count = static_cast<int32_t>(std::min<int64_t>(5000, total - target));
        ASSERT_TRUE(samples_are(file.handle, f.reference, target, count))
            << "after a seek to " << target;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReadAudio, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<audio_case> &info) {
                             return test_name_of(info.param.name);
                         });

} // namespace

namespace {

// A stream's index is shared only while its file stays open: a file made
// anew under the same name after the handle closed is read as it now is.
TEST(ReadAudioIndex, AFileMadeAnewUnderItsNameIsIndexedAnew) {
    const std::string path = media::scratch_path("made_anew.wma");
    for (double seconds : {3.0, 1.5}) {
        media::file_recipe recipe = audio_file("wmav2", 22050, 1, false, seconds);
        recipe.audio->bit_rate = seconds > 2 ? 48000 : 24000; // other packets too
        ASSERT_TRUE(media::make_asf(path, recipe));
        clock_audio reference = reference_audio(path, 1, 22050);
        open_file file(path);
        ASSERT_NE(file.handle, nullptr) << file.error;
        int64_t total = reference.frames();
        EXPECT_EQ(get_audio_info(file.handle).samples, total) << seconds << " s";
        for (int64_t target : {total / 2, total - 3000}) {
            ASSERT_EQ(wm_audio_seek(file.handle, static_cast<uint32_t>(target)), 1);
            EXPECT_TRUE(samples_are(file.handle, reference, target, 3000)) << seconds << " s";
        }
    }
}

// A file rewritten in place (the same inode) while a handle has it open:
// a handle opened after that reads the file as it now is, its own count
// and sound, not those indexed for the file as it was.
TEST(ReadAudioIndex, AFileChangedInPlaceWhileOpenIsIndexedAnew) {
    const std::string path = media::scratch_path("changed_in_place.wma");
    const std::string other = media::scratch_path("changed_in_place_other.wma");
    media::file_recipe recipe = audio_file("wmav2", 22050, 1, false, 3);
    ASSERT_TRUE(media::make_asf(path, recipe));
    recipe.seconds = 1.5;
    recipe.audio->bit_rate = 24000;
    ASSERT_TRUE(media::make_asf(other, recipe));
    open_file before(path);
    ASSERT_NE(before.handle, nullptr) << before.error;
    const uint32_t count_before = get_audio_info(before.handle).samples;
    ASSERT_TRUE(media::write_file(path, media::read_file(other))); // same inode
    clock_audio reference = reference_audio(path, 1, 22050);
    int64_t total = reference.frames();
    ASSERT_NE(static_cast<int64_t>(count_before), total);
    open_file after(path);
    ASSERT_NE(after.handle, nullptr) << after.error;
    EXPECT_EQ(get_audio_info(after.handle).samples, total);
    for (int64_t target : {total / 2, total - 3000, int64_t(0)}) {
        ASSERT_EQ(wm_audio_seek(after.handle, static_cast<uint32_t>(target)), 1);
        EXPECT_TRUE(samples_are(after.handle, reference, target, 3000)) << target;
    }
}

} // namespace

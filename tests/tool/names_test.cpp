// File names that are not UTF-8: on Linux a name is any bytes but '/' and
// NUL. The library and the command open, read and write them under their
// own bytes, and --json stays valid JSON.
#include "tool_test.h"

#include "tessra.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <vector>

namespace {

bool exists(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Bytes that start no UTF-8 sequence, cut sequences, overlong forms and
// an encoded surrogate, beside real UTF-8.
const char *const odd_names[] = {
    "bad\xffname.wmv",        "cut\xc3.wmv", "over\xc0\xaflong.wmv", "surrogate\xed\xa0\x80.wmv",
    "mixed \xc3\xa9\xfe.wmv",
};

// Through tessra.h alone: write a file under each name, then open it and
// read back what was written.
TEST(OddNames, TheLibraryWritesAndReadsThem) {
    for (const char *name : odd_names) {
        std::string path = media::scratch_path(name);
        const char *error = nullptr;
        wm_handle *writer =
            wm_create(path.c_str(), &error, 0x32564d57, 32, 32, 24, 10, 0, 0x161, 22050, 1, 16, 0);
        ASSERT_NE(writer, nullptr) << name << ": " << error;
        std::vector<uint8_t> frame(32 * 32 * 3, 0x80);
        std::vector<int16_t> pcm(2205, 1000);
        for (int i = 0; i < 10; i++) {
            ASSERT_EQ(wm_video_write(writer, frame.data()), 1) << name;
            ASSERT_EQ(wm_audio_write(writer, pcm.data(), 2205), 1) << name;
        }
        ASSERT_EQ(wm_close(writer), 1) << name;
        ASSERT_TRUE(exists(path)) << "not written under its own bytes: " << name;

        wm_handle *reader = wm_open(path.c_str(), &error);
        ASSERT_NE(reader, nullptr) << name << ": " << error;
        int32_t width = 0, height = 0, bits = 0;
        uint32_t frames = 0;
        double rate = 0;
        wm_video_info(reader, &width, &height, &bits, &frames, &rate);
        EXPECT_EQ(width, 32);
        EXPECT_EQ(frames, 10u) << name;
        EXPECT_EQ(wm_video_read(reader, frame.data()), 1);
        wm_wave_format format{};
        uint32_t samples = 0;
        wm_audio_info(reader, &format, &samples);
        EXPECT_EQ(format.nSamplesPerSec, 22050u);
        EXPECT_GE(samples, 22050u) << name;
        wm_close(reader);
    }
}

// Through the command: made, shown, read and transcoded under such names.
TEST(OddNames, TheCommandOpensAndShowsThem) {
    const std::string path = media::scratch_path("made \xff.wmv");
    command_result made = run_tessra({"make", "-y", path, "--size", "64x48", "--seconds", "1"});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_TRUE(exists(path));

    command_result text = run_tessra({"info", path});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.rfind(path + "\n", 0), 0u) << "the name as it is";

    // JSON: each byte that is not UTF-8 as U+FFFD.
    command_result json = run_tessra({"info", "--json", path, path + ".gone"});
    EXPECT_EQ(json.status, 1);
    nlohmann::json parsed = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << json.out;
    ASSERT_EQ(parsed.size(), 2u);
    const std::string shown = media::scratch_path("made \xef\xbf\xbd.wmv");
    EXPECT_EQ(parsed[0]["file"], shown);
    EXPECT_EQ(parsed[0]["video"]["frame_count"], 25);
    EXPECT_EQ(parsed[1]["file"], shown + ".gone");

    const std::string copy = media::scratch_path("copy\xfe\xc3(.wmv");
    command_result transcoded = run_tessra({"transcode", "-y", path, copy});
    EXPECT_EQ(transcoded.status, 0) << transcoded.err;
    EXPECT_EQ(library_frame_count(copy), 25u);
    const std::string wave = media::scratch_path("sound\xff.wav");
    EXPECT_EQ(run_tessra({"audio", "-y", copy, wave}).status, 0);
    wave_file sound;
    EXPECT_TRUE(read_wave(wave, sound));
    EXPECT_EQ(sound.rate, 44100);
}

} // namespace

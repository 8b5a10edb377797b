// tessra audio: the WAVE file read back with libsndfile and set beside
// FFmpeg's decode of the same stream.
#include "tool_test.h"

#include "tessra.h"

#include <sndfile.h>
#include <unistd.h>

namespace {

TEST(Audio, WaveHoldsEverySampleFrameAsFFmpegDecodesIt) {
    const test_file &file = av_file();
    std::string out = media::scratch_path("av.wav");
    command_result result = run_tessra({"audio", file.path, out});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    wave_file wave;
    ASSERT_TRUE(read_wave(out, wave));
    EXPECT_EQ(wave.rate, 44100);
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    // As many sample frames as the library counts.
    const char *error = nullptr;
    wm_handle *handle = wm_open(file.path.c_str(), &error);
    ASSERT_NE(handle, nullptr) << error;
    wm_wave_format format{};
    uint32_t samples = 0;
    wm_audio_info(handle, &format, &samples);
    wm_close(handle);
    ASSERT_EQ(wave.samples.size(), static_cast<size_t>(samples) * 2);
    EXPECT_EQ(result.out, std::to_string(samples) + " sample frames written to " + out + "\n");

    // FFmpeg's sample frame 0 lies at `offset` on the reader's clock,
    // which starts at the first video frame.
    std::vector<int16_t> reference = media::decode_audio(file.path, 2);
    int64_t offset = media::audio_clock_offset(file.path, 44100);
    size_t compared = 0, differing = 0;
    for (size_t n = 0; n < samples; n++) {
        int64_t r = static_cast<int64_t>(n) - offset;
        if (r < 0 || static_cast<size_t>(r) * 2 + 1 >= reference.size())
            continue;
        compared++;
        if (wave.samples[n * 2] != reference[r * 2] ||
            wave.samples[n * 2 + 1] != reference[r * 2 + 1])
            differing++;
    }
    EXPECT_GT(compared, static_cast<size_t>(samples) * 9 / 10);
    EXPECT_EQ(differing, 0u) << "of " << compared;
}

TEST(Audio, AFileWithoutSoundMakesNoWave) {
    std::string out = media::scratch_path("silent.wav");
    command_result result = run_tessra({"audio", odd_file().path, out});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tessra audio: " + odd_file().path +
                              ": the file has no audio the library can read\n");
    EXPECT_NE(access(out.c_str(), F_OK), 0);
}

} // namespace

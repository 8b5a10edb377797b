// tessra audio: the WAVE file read back with libsndfile and set beside
// FFmpeg's decode of the same stream.
#include "tool_test.h"

#include "tessra.h"

#include <sndfile.h>
#include <unistd.h>

#include <fstream>

namespace {

TEST(Audio, WaveHoldsEverySampleFrameAsFFmpegDecodesIt) {
    const test_file &file = av_file();
    std::string out = media::scratch_path("av.wav");
    command_result result = run_tessra({"audio", "-y", file.path, out});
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

// Down a pipe: a header that gives the length up front, then the same
// sample frames as the file.
TEST(Audio, StandardOutputHoldsTheSameWave) {
    const test_file &file = av_file();
    std::string out = media::scratch_path("av_for_pipe.wav");
    ASSERT_EQ(run_tessra({"audio", "-y", file.path, out}).status, 0);
    command_result piped = run_tessra({"audio", file.path, "-"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.err.find(" sample frames written to standard output\n"), std::string::npos)
        << piped.err;
    std::string copy = media::scratch_path("av_from_pipe.wav");
    std::ofstream(copy, std::ios::binary) << piped.out;
    wave_file from_file, from_pipe;
    ASSERT_TRUE(read_wave(out, from_file));
    ASSERT_TRUE(read_wave(copy, from_pipe));
    EXPECT_EQ(from_pipe.rate, 44100);
    EXPECT_EQ(from_pipe.channels, 2);
    EXPECT_EQ(from_pipe.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_TRUE(from_pipe.samples == from_file.samples);
    // The header's sizes are the stream's own: nothing follows the data.
    std::string bytes = piped.out;
    ASSERT_GE(bytes.size(), 44u);
    auto field = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
    };
    EXPECT_EQ(field(4), bytes.size() - 8);
    EXPECT_EQ(field(40), bytes.size() - 44);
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

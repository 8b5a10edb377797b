// The command's WAVE writing, below the command: which files need RF64,
// the header that goes first down a pipe, and libsndfile's RF64 files,
// each read back with libsndfile. Files past 4 GiB are sparse: the header
// is real, the sample bytes are a hole.
#include "tool_test.h"

#include "wave.h"
#include "wave_header.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

namespace {

TEST(WaveHeader, RF64OnlyWhenTheRiffSizeWouldNotFit) {
    struct size_case {
        uint64_t data_bytes;
        bool rf64;
    };
    const size_case cases[] = {
        {0, false},
        {0xFFFFFFFFull - 36, false}, // the RIFF size is exactly 0xFFFFFFFF
        {0xFFFFFFFFull - 35, true},
        {4492795904ull, true}, // 6.5 hours at 48 kHz stereo, 16 bits
    };
    for (const size_case &c : cases)
        EXPECT_EQ(wave_needs_rf64(c.data_bytes), c.rf64) << c.data_bytes;
}

// libsndfile's reading of a header followed by `data` bytes of a hole.
bool read_sparse(const std::vector<uint8_t> &header, uint64_t data, SF_INFO &info) {
    std::string path = media::scratch_path("sparse.wav");
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool written = write(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size()) &&
                   ftruncate(fd, static_cast<off_t>(header.size() + data)) == 0;
    close(fd);
    info = SF_INFO{};
    SNDFILE *file = written ? sf_open(path.c_str(), SFM_READ, &info) : nullptr;
    if (file)
        sf_close(file);
    unlink(path.c_str());
    return file != nullptr;
}

TEST(WaveHeader, LibsndfileReadsTheLengthOnEitherSideOfTheLimit) {
    struct length_case {
        uint16_t channels;
        uint64_t frames;
        int container;
        size_t header_bytes;
    };
    const length_case cases[] = {
        {2, (0xFFFFFFFFull - 36) / 4, SF_FORMAT_WAV, 44},
        {2, 1123198976, SF_FORMAT_RF64, 80}, // the 6.5-hour file
        {1, 2400000000ull, SF_FORMAT_RF64, 80},
    };
    for (const length_case &c : cases) {
        std::vector<uint8_t> header = wave_header(48000, c.channels, 16, c.frames);
        ASSERT_EQ(header.size(), c.header_bytes);
        SF_INFO info;
        ASSERT_TRUE(read_sparse(header, wave_data_bytes(c.channels, 16, c.frames), info))
            << c.frames << ": " << sf_strerror(nullptr);
        EXPECT_EQ(info.format, c.container | SF_FORMAT_PCM_16) << c.frames;
        EXPECT_EQ(static_cast<uint64_t>(info.frames), c.frames);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.samplerate, 48000);
    }
}

// The file writer's two containers hold the same samples.
TEST(WaveFile, RF64AndWaveHoldTheSamplesWritten) {
    std::vector<int16_t> pcm(2 * 30000);
    for (size_t i = 0; i < pcm.size(); i++)
        pcm[i] = static_cast<int16_t>(i * 7919 % 65536 - 32768);
    for (bool rf64 : {false, true}) {
        std::string path = media::scratch_path(rf64 ? "written.rf64.wav" : "written.wav");
        std::string error;
        wave_writer *writer = wave_create(path.c_str(), 22050, 2, 16, rf64, error);
        ASSERT_NE(writer, nullptr) << error;
        ASSERT_TRUE(wave_write(writer, pcm.data(), pcm.size() * 2, error)) << error;
        ASSERT_TRUE(wave_close(writer, error)) << error;
        wave_file wave;
        ASSERT_TRUE(read_wave(path, wave));
        EXPECT_EQ(wave.format, (rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_16);
        EXPECT_EQ(wave.rate, 22050);
        EXPECT_TRUE(wave.samples == pcm) << (rf64 ? "RF64" : "WAVE");
    }
}

} // namespace

// A file written through the library reads back through the library with
// the same attributes, stream formats, samples and times.
#include "tessra_test.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t width = 32;
constexpr int32_t height = 16;
constexpr uint32_t frame_bytes = width * height * 3;
constexpr uint32_t frames_written = 30;
// 16 frames per second keeps every frame time a binary fraction of a
// second, so that the reader's measurement of the stream is exact.
constexpr double frame_rate = 16.0;
constexpr uint32_t pcm_frames_per_write = 1024;
constexpr uint32_t audio_writes = 20;
constexpr uint32_t block_align = 4; // 16-bit stereo

struct text_pair {
    int32_t (*set)(wm_handle *, const char *);
    int32_t (*get)(wm_handle *, char *);
    const char *name;
    const char *text;
};

const text_pair texts[] = {
    {wm_set_title, wm_get_title, "Title", "Round trip"},
    {wm_set_author, wm_get_author, "Author", "The writing side"},
    {wm_set_copyright, wm_get_copyright, "Copyright", "(c) nobody"},
    {wm_set_description, wm_get_description, "Description", "Frames and PCM, read back"},
    {wm_set_genre, wm_get_genre, "WM/Genre", "Test"},
    {wm_set_year, wm_get_year, "WM/Year", "2004"},
};

std::vector<BYTE> frame_data(uint32_t k) {
    return sim::pattern_bytes(k, frame_bytes);
}

// The writer takes the codec input's own layout, an RGB bitmap stored
// bottom row first; reading hands frames out top row first.
std::vector<BYTE> as_read(const std::vector<BYTE> &written) {
    const size_t row = static_cast<size_t>(width) * 3;
    std::vector<BYTE> rows(written.size());
    for (size_t r = 0; r < static_cast<size_t>(height); r++)
        std::copy_n(written.begin() + static_cast<long>((height - 1 - r) * row), row,
                    rows.begin() + static_cast<long>(r * row));
    return rows;
}

std::vector<BYTE> pcm_data() {
    return sim::pattern_bytes(1000, pcm_frames_per_write * block_align * audio_writes);
}

class RoundTripTest : public LibraryTest {
  protected:
    void write_file(const char *name) {
        const char *error = "sentinel";
        wm_handle *writer = wm_create(name, &error, sim::FOURCC_WMV1, width, height, 24, frame_rate,
                                      0, sim::WAVE_FORMAT_WMAUDIO2, 44100, 2, 16, 0);
        ASSERT_NE(writer, nullptr) << error;
        // A longer text first: the shorter one replaces it whole.
        EXPECT_GT(wm_set_title(writer, "A much longer title that is replaced"), 0);
        for (const text_pair &t : texts)
            EXPECT_EQ(t.set(writer, t.text), static_cast<int32_t>(std::strlen(t.text) + 1));
        std::vector<BYTE> pcm = pcm_data();
        for (uint32_t k = 0; k < frames_written; k++) {
            std::vector<BYTE> frame = frame_data(k);
            ASSERT_EQ(wm_video_write(writer, frame.data()), 1) << k;
            if (k >= audio_writes)
                continue;
            const BYTE *run = pcm.data() + k * pcm_frames_per_write * block_align;
            ASSERT_EQ(wm_audio_write(writer, run, pcm_frames_per_write), 1) << k;
        }
        ASSERT_EQ(wm_close(writer), 1);
    }
};

TEST_F(RoundTripTest, WrittenFileReadsBackTheSame) {
    ASSERT_NO_FATAL_FAILURE(write_file("/sim/roundtrip.wmv"));

    // The file as the runtime holds it: samples stamped by their counts,
    // each attribute the whole 512-byte field.
    const sim::file *stored = sim::find_file("/sim/roundtrip.wmv");
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->streams.size(), 2u);
    ASSERT_EQ(stored->streams[0].samples.size(), frames_written);
    for (uint32_t k = 0; k < frames_written; k++)
        EXPECT_EQ(stored->streams[0].samples[k].time, k * 625000ull) << k;
    ASSERT_EQ(stored->streams[1].samples.size(), audio_writes);
    for (uint32_t i = 0; i < audio_writes; i++)
        EXPECT_EQ(stored->streams[1].samples[i].time,
                  i * pcm_frames_per_write * 10000000ull / 44100)
            << i;
    const sim::attribute *title = sim::find_attribute(*stored, "Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->type, WMT_TYPE_STRING);
    ASSERT_EQ(title->value.size(), 512u);
    std::u16string expected_title = utf16("Round trip");
    std::vector<BYTE> expected_bytes(512, 0);
    std::memcpy(expected_bytes.data(), expected_title.data(), expected_title.size() * 2);
    EXPECT_EQ(title->value, expected_bytes) << "no tail of the longer title";

    const char *error = "sentinel";
    wm_handle *reader = wm_open("/sim/roundtrip.wmv", &error);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_EQ(error, nullptr);

    int32_t w = 0, h = 0, bpp = 0;
    uint32_t count = 0;
    double rate = 0;
    wm_video_info(reader, &w, &h, &bpp, &count, &rate);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(bpp, 24);
    EXPECT_EQ(count, frames_written);
    EXPECT_NEAR(rate, frame_rate, 1e-9);

    wm_wave_format format;
    std::memset(&format, 0xAB, sizeof format);
    uint32_t sample_count = 0;
    wm_audio_info(reader, &format, &sample_count);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.nBlockAlign, block_align);
    EXPECT_EQ(sample_count, audio_writes * pcm_frames_per_write);

    for (const text_pair &t : texts) {
        char buffer[256];
        std::memset(buffer, 0xAB, sizeof buffer);
        EXPECT_EQ(t.get(reader, buffer), 1) << t.name;
        EXPECT_STREQ(buffer, t.text) << t.name;
    }

    std::vector<BYTE> frame(frame_bytes);
    for (uint32_t k = 0; k < frames_written; k++) {
        std::fill(frame.begin(), frame.end(), 0xAB);
        ASSERT_EQ(wm_video_read(reader, frame.data()), 1) << k;
        EXPECT_EQ(frame, as_read(frame_data(k))) << "frame " << k;
    }
    // Frame indices map back onto the written times.
    ASSERT_EQ(wm_video_seek(reader, 17), 1);
    ASSERT_EQ(wm_video_read(reader, frame.data()), 1);
    EXPECT_EQ(frame, as_read(frame_data(17)));

    // The one reader serves both streams: after the video seek, audio is
    // read from a position of its own.
    ASSERT_EQ(wm_audio_seek(reader, 0), 1);
    std::vector<BYTE> pcm = pcm_data();
    std::vector<BYTE> read(pcm.size(), 0xAB);
    ASSERT_EQ(wm_audio_read(reader, read.data(), static_cast<int32_t>(sample_count)),
              static_cast<int32_t>(sample_count));
    EXPECT_EQ(read, pcm);
    // A seek lands on the first buffer stamped at or after the time asked
    // for, so the index is the start of a written buffer whose truncated
    // time equals the reader's rounded one (4 x 1024 frames: 928798).
    const uint32_t from = 4 * pcm_frames_per_write;
    ASSERT_EQ(wm_audio_seek(reader, from), 1);
    std::vector<BYTE> part(1000 * block_align, 0xAB);
    ASSERT_EQ(wm_audio_read(reader, part.data(), 1000), 1000);
    EXPECT_EQ(std::memcmp(part.data(), pcm.data() + from * block_align, part.size()), 0);

    EXPECT_EQ(wm_close(reader), 1);
}

TEST_F(RoundTripTest, AudioOnlyFileWithoutTexts) {
    const char *error = nullptr;
    wm_handle *writer = wm_create("/sim/audio.wma", &error, 0, 0, 0, 0, 0.0, 0,
                                  sim::WAVE_FORMAT_WMAUDIO2, 44100, 2, 16, 0);
    ASSERT_NE(writer, nullptr) << error;
    std::vector<BYTE> pcm = sim::pattern_bytes(3, 4410 * block_align);
    ASSERT_EQ(wm_audio_write(writer, pcm.data(), 4410), 1);
    ASSERT_EQ(wm_audio_write(writer, pcm.data(), 4410), 1);
    ASSERT_EQ(wm_close(writer), 1);

    wm_handle *reader = wm_open("/sim/audio.wma", &error);
    ASSERT_NE(reader, nullptr) << error;
    wm_wave_format format = {};
    uint32_t sample_count = 0;
    wm_audio_info(reader, &format, &sample_count);
    EXPECT_EQ(sample_count, 8820u);
    char buffer[256];
    std::memset(buffer, 0xAB, sizeof buffer);
    EXPECT_EQ(wm_get_title(reader, buffer), 0);
    EXPECT_EQ(buffer[0], '\0');
    std::vector<BYTE> read(8820 * block_align, 0xAB);
    ASSERT_EQ(wm_audio_read(reader, read.data(), 8820), 8820);
    EXPECT_EQ(std::memcmp(read.data(), pcm.data(), pcm.size()), 0);
    EXPECT_EQ(std::memcmp(read.data() + pcm.size(), pcm.data(), pcm.size()), 0);
    EXPECT_EQ(wm_close(reader), 1);
}

} // namespace

// The audio of real files written by Windows tools and other muxers
// (windows_files.h), through libtessra.so with the FFmpeg runtime: the
// count is what sequential reads deliver, sequential reads are FFmpeg's
// decode on the reader's clock, and a seek anywhere gives the sequential
// read's sample frames from its index on.
#include "host.h"
#include "windows_files.h"

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <sstream>

// Rows print as their file names.
static void PrintTo(const windows_file &f, std::ostream *out) {
    *out << f.name;
}

namespace {

// A timestamp this far ahead of the decoded audio marks a hole, which the
// reader fills with silence; less is a codec's jitter.
constexpr double hole_seconds = 0.2;

std::vector<windows_file> audio_rows() {
    std::vector<windows_file> rows;
    for (const windows_file &f : windows_files())
        if (!f.refusal && f.audio)
            rows.push_back(f);
    return rows;
}

std::string path_of(const windows_file &f) {
    return windows_media_dir() + "/" + f.name;
}

// The sample rates of the file's audio streams, in FFmpeg's order.
std::vector<int> audio_rates(const std::string &path) {
    std::string out;
    std::vector<int> rates;
    if (!media::run({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                     "stream=sample_rate", "-of", "csv=p=0", path},
                    &out))
        return rates;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            rates.push_back(std::atoi(line.c_str()));
    return rates;
}

// Every sample frame sequential reads deliver: reads of uneven sizes up to
// the count, then one sample frame at a time until the stream ends.
std::vector<int16_t> read_to_the_end(wm_handle *h, int channels, uint32_t count) {
    const int32_t sizes[] = {4096, 1, 999, 2047, 7, 3000};
    std::vector<int16_t> all;
    std::vector<int16_t> chunk(4096 * channels);
    int64_t at = 0;
    for (size_t i = 0; at + 4096 < static_cast<int64_t>(count); i++) {
        int32_t n = sizes[i % 6];
        if (wm_audio_read(h, chunk.data(), n) != n)
            return all;
        all.insert(all.end(), chunk.begin(), chunk.begin() + n * channels);
        at += n;
    }
    // A read of more than remains fails whole, so the tail goes one by one.
    for (int64_t extra = 0; extra < (int64_t(1) << 22); extra++) {
        if (wm_audio_read(h, chunk.data(), 1) != 1)
            break;
        all.insert(all.end(), chunk.begin(), chunk.begin() + channels);
    }
    return all;
}

struct audio_file {
    std::string path;
    int stream = 0; // of FFmpeg's audio streams, the one the library reads
    int rate = 0;
    int channels = 0;
    uint32_t count = 0;
    clock_audio reference;
    std::vector<int16_t> sequential;

    int64_t delivered() const { return static_cast<int64_t>(sequential.size()) / channels; }
};

const audio_file &file_of(const windows_file &row) {
    static std::map<std::string, std::unique_ptr<audio_file>> made;
    auto &slot = made[row.name];
    if (slot)
        return *slot;
    slot = std::make_unique<audio_file>();
    audio_file &f = *slot;
    f.path = path_of(row);
    // Of several audio streams the library reads the last one.
    std::vector<int> rates = audio_rates(f.path);
    if (rates.empty())
        return f;
    f.stream = static_cast<int>(rates.size()) - 1;
    f.rate = rates.back();
    open_file file(f.path);
    if (!file.handle)
        return f;
    audio_info info = get_audio_info(file.handle);
    f.channels = info.format.nChannels;
    f.count = info.samples;
    if (f.channels <= 0)
        return f;
    f.reference.channels = f.channels;
    f.reference.samples =
        media::decode_audio_filling_holes(f.path, f.channels, f.stream, hole_seconds);
    f.reference.offset = media::audio_clock_offset(f.path, f.rate, f.stream);
    f.sequential = read_to_the_end(file.handle, f.channels, f.count);
    return f;
}

class WindowsAudio : public ::testing::TestWithParam<windows_file> {};

TEST_P(WindowsAudio, CountIsWhatSequentialReadsDeliver) {
    const audio_file &f = file_of(GetParam());
    ASSERT_GT(f.channels, 0);
    EXPECT_EQ(f.count, f.delivered());
    EXPECT_EQ(f.delivered(), f.reference.frames());
}

TEST_P(WindowsAudio, SequentialReadIsFFmpegsDecodeOnTheClock) {
    const audio_file &f = file_of(GetParam());
    ASSERT_GT(f.channels, 0);
    ASSERT_FALSE(f.reference.samples.empty());
    int64_t common = std::min(f.delivered(), f.reference.frames());
    EXPECT_EQ(first_difference(f.reference, 0, f.sequential, common), -1);
}

// The first sample frame from `target` on where a read after a seek there
// differs from the sequential read, -2 when the read fails, or -1.
int64_t seek_difference(wm_handle *h, const audio_file &f, int64_t target, int32_t count) {
    if (wm_audio_seek(h, static_cast<uint32_t>(target)) != 1)
        return -2;
    std::vector<int16_t> pcm(static_cast<size_t>(count) * f.channels);
    if (wm_audio_read(h, pcm.data(), count) != count)
        return -2;
    for (int64_t i = 0; i < count; i++)
        for (int c = 0; c < f.channels; c++)
            if (pcm[static_cast<size_t>(i * f.channels + c)] !=
                f.sequential[static_cast<size_t>((target + i) * f.channels + c)])
                return target + i;
    return -1;
}

// Where the longest stretch of silence in `pcm` ends (a hole's end), or 0.
int64_t end_of_longest_silence(const std::vector<int16_t> &pcm, int channels) {
    int64_t frames = static_cast<int64_t>(pcm.size()) / channels;
    int64_t best = 0, best_end = 0, run = 0;
    for (int64_t i = 0; i < frames; i++) {
        bool silent = std::all_of(pcm.begin() + i * channels, pcm.begin() + (i + 1) * channels,
                                  [](int16_t v) { return v == 0; });
        run = silent ? run + 1 : 0;
        if (run > best) {
            best = run;
            best_end = i + 1;
        }
    }
    return best_end < frames ? best_end : 0;
}

TEST_P(WindowsAudio, SeeksGiveTheSequentialRead) {
    const audio_file &f = file_of(GetParam());
    ASSERT_GT(f.channels, 0);
    int64_t total = f.delivered();
    ASSERT_GT(total, 1000);
    open_file file(f.path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    // First, last, near the end, then scattered forwards and backwards.
    std::vector<int64_t> targets = {0,         total - 1, total - 300, total - f.rate / 4,
                                    total / 2, 1,         total / 3};
    // Into and out of the longest silence, a hole's where there is one.
    int64_t hole_end = end_of_longest_silence(f.sequential, f.channels);
    if (hole_end > 0)
        targets.insert(targets.end(),
                       {hole_end - 1, hole_end, std::max<int64_t>(0, hole_end - 3000),
                        std::min(total - 1, hole_end + 1)});
    std::mt19937 random(7);
    for (int i = 0; i < 40; i++)
        targets.push_back(std::uniform_int_distribution<int64_t>(0, total - 1)(random));
    for (int64_t target : targets) {
        int32_t count = static_cast<int32_t>(std::min<int64_t>(3000, total - target));
        EXPECT_EQ(seek_difference(file.handle, f, target, count), -1)
            << "after a seek to " << target;
    }
    // Nothing after the last sample frame.
    ASSERT_EQ(wm_audio_seek(file.handle, static_cast<uint32_t>(total - 1)), 1);
    std::vector<int16_t> pcm(4);
    EXPECT_EQ(wm_audio_read(file.handle, pcm.data(), 1), 1);
    EXPECT_EQ(wm_audio_read(file.handle, pcm.data(), 1), -1);
}

INSTANTIATE_TEST_SUITE_P(Files, WindowsAudio, ::testing::ValuesIn(audio_rows()),
                         [](const ::testing::TestParamInfo<windows_file> &info) {
                             return test_name_of(info.param.name);
                         });

} // namespace

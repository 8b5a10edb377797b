// Other projects' files (github_files.h) through libtessra.so with the
// FFmpeg runtime: each opens with its row's streams or gives its message;
// every frame is FFmpeg's picture (frame n the picture of time n / rate
// where the rate is regular); every sample frame is FFmpeg's decode of the
// last audio stream, folded to stereo; and a seek gives the sequential
// read's frame and sample frames, whatever was decoded before it.
#include "github_files.h"
#include "host.h"
#include "windows_files.h"

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>

static void PrintTo(const github_file &row, std::ostream *out) {
    *out << row.name;
}

namespace {

std::string path_of(const github_file &row) {
    return github_media_dir() + "/" + row.name;
}

std::string row_name(const ::testing::TestParamInfo<github_file> &info) {
    return test_name_of(info.param.name);
}

// ---- opening

class GithubOpen : public ::testing::TestWithParam<github_file> {};

TEST_P(GithubOpen, OpensWithItsStreamsOrGivesItsMessage) {
    const github_file &row = GetParam();
    int descriptors = media::open_descriptors();
    {
        open_file file(path_of(row));
        if (row.refusal) {
            EXPECT_EQ(file.handle, nullptr);
            EXPECT_EQ(file.error, row.refusal);
        } else {
            ASSERT_NE(file.handle, nullptr) << file.error;
            video_info video = get_video_info(file.handle);
            audio_info audio = get_audio_info(file.handle);
            EXPECT_EQ(video.frames != 0, row.video);
            EXPECT_EQ(audio.samples != 0, row.audio);
            if (row.audio) {
                EXPECT_LE(audio.format.nChannels, 2);
                EXPECT_EQ(audio.format.wBitsPerSample, 16);
            }
        }
    }
    EXPECT_EQ(media::open_descriptors(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(Files, GithubOpen, ::testing::ValuesIn(github_files()), row_name);

// ---- video

struct video_file {
    media::packet_video_sums pictures;
    std::vector<size_t> frame_picture;   // regular rate: frame n shows this picture
    std::vector<std::string> sequential; // the sums of the frames a sequential read gives
    uint32_t frames = 0;
    size_t bytes = 0;
};

std::string frame_sum(const std::vector<uint8_t> &frame) {
    return media::md5_hex(frame.data(), frame.size());
}

const video_file &video_of(const github_file &row) {
    static std::map<std::string, std::unique_ptr<video_file>> made;
    auto &slot = made[row.name];
    if (slot)
        return *slot;
    slot = std::make_unique<video_file>();
    video_file &v = *slot;
    // The library reads the last video stream.
    std::string out;
    media::run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "stream=index",
                "-of", "csv=p=0", path_of(row)},
               &out);
    int streams = static_cast<int>(std::count(out.begin(), out.end(), '\n'));
    v.pictures = media::decode_video_packet_sums(path_of(row), std::max(0, streams - 1));
    if (row.rate > 0) {
        media::packet_video times;
        times.times = v.pictures.times;
        v.frame_picture = frame_pictures(times, row.rate);
    }
    open_file file(path_of(row));
    if (!file.handle)
        return v;
    video_info info = get_video_info(file.handle);
    v.frames = info.frames;
    v.bytes = static_cast<size_t>(info.width) * info.height * 3;
    std::vector<uint8_t> frame(v.bytes);
    for (uint32_t n = 0; n < info.frames && wm_video_read(file.handle, frame.data()) == 1; n++)
        v.sequential.push_back(frame_sum(frame));
    return v;
}

std::vector<github_file> video_rows() {
    std::vector<github_file> rows;
    for (const github_file &row : github_files())
        if (!row.refusal && row.video && row.rate >= 0)
            rows.push_back(row);
    return rows;
}

class GithubVideo : public ::testing::TestWithParam<github_file> {};

TEST_P(GithubVideo, EveryFrameIsFFmpegsPicture) {
    const github_file &row = GetParam();
    const video_file &v = video_of(row);
    ASSERT_FALSE(v.pictures.sums.empty()) << "no FFmpeg reference";
    ASSERT_GT(v.frames, 0u);
    ASSERT_EQ(v.sequential.size(), v.frames);
    if (row.rate > 0) {
        ASSERT_EQ(v.frames, v.frame_picture.size());
        for (uint32_t n = 0; n < v.frames; n++)
            ASSERT_EQ(v.sequential[n], v.pictures.sums[v.frame_picture[n]])
                << "frame " << n << " is not FFmpeg's picture " << v.frame_picture[n];
        return;
    }
    // Irregular times: FFmpeg's pictures in their order, none lost where
    // the frames are as many as the pictures.
    size_t next = 0;
    for (uint32_t n = 0; n < v.frames; n++) {
        auto found = std::find(v.pictures.sums.begin() +
                                   static_cast<std::ptrdiff_t>(next > 0 ? next - 1 : 0),
                               v.pictures.sums.end(), v.sequential[n]);
        ASSERT_NE(found, v.pictures.sums.end()) << "frame " << n << " is no later picture";
        next = static_cast<size_t>(found - v.pictures.sums.begin()) + 1;
    }
}

// Seeks backwards (each one starts a decoder anew), to every frame of a
// short stream of small pictures, else to frames a second apart, the first
// ten and the last, and some at random; right after the sequential read,
// a seek to frame 0.
TEST_P(GithubVideo, SeeksGiveTheSequentialFrames) {
    const github_file &row = GetParam();
    const video_file &v = video_of(row);
    ASSERT_EQ(v.sequential.size(), v.frames);
    ASSERT_GT(v.frames, 0u);
    std::vector<uint32_t> targets;
    if (v.frames <= 160 && v.bytes <= 320 * 240 * 3) {
        for (uint32_t n = 0; n < v.frames; n++)
            targets.push_back(n);
    } else {
        uint32_t second = row.rate > 1 ? static_cast<uint32_t>(row.rate) : 25;
        for (uint32_t n = second; n < v.frames; n += second)
            targets.push_back(n);
        std::mt19937 random(23);
        for (int i = 0; i < 12; i++)
            targets.push_back(static_cast<uint32_t>(random() % v.frames));
        for (uint32_t n = 0; n < 10 && n < v.frames; n++)
            targets.push_back(n);
        targets.push_back(v.frames - 1);
    }
    std::sort(targets.begin(), targets.end(), std::greater<uint32_t>());
    targets.insert(targets.begin(), 0);
    open_file file(path_of(row));
    ASSERT_NE(file.handle, nullptr) << file.error;
    std::vector<uint8_t> frame(v.bytes);
    for (uint32_t n = 0; n < v.frames; n++)
        ASSERT_EQ(wm_video_read(file.handle, frame.data()), 1);
    int wrong = 0;
    for (uint32_t target : targets) {
        ASSERT_EQ(wm_video_seek(file.handle, target), 1);
        ASSERT_EQ(wm_video_read(file.handle, frame.data()), 1);
        if (frame_sum(frame) != v.sequential[target] && wrong++ < 8)
            ADD_FAILURE() << "after a seek to " << target;
    }
    EXPECT_EQ(wrong, 0) << "of " << targets.size() << " seeks";
}

INSTANTIATE_TEST_SUITE_P(Files, GithubVideo, ::testing::ValuesIn(video_rows()), row_name);

// ---- audio

// A timestamp this far ahead of the decoded audio marks a hole, which the
// reader fills with silence.
constexpr double hole_seconds = 0.2;

struct audio_file {
    int stream = 0; // of FFmpeg's audio streams, the one the library reads
    int channels = 0;
    int rate = 0;
    uint32_t count = 0;
    clock_audio reference;
    std::vector<int16_t> sequential;
    int64_t delivered() const { return static_cast<int64_t>(sequential.size()) / channels; }
};

const audio_file &audio_of(const github_file &row) {
    static std::map<std::string, std::unique_ptr<audio_file>> made;
    auto &slot = made[row.name];
    if (slot)
        return *slot;
    slot = std::make_unique<audio_file>();
    audio_file &a = *slot;
    std::string out;
    media::run({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                "stream=sample_rate", "-of", "csv=p=0", path_of(row)},
               &out);
    std::istringstream lines(out);
    std::string line;
    int streams = 0;
    while (std::getline(lines, line))
        if (!line.empty()) {
            a.rate = std::atoi(line.c_str());
            streams++;
        }
    a.stream = std::max(0, streams - 1);
    open_file file(path_of(row));
    if (!file.handle)
        return a;
    audio_info info = get_audio_info(file.handle);
    a.channels = info.format.nChannels;
    a.count = info.samples;
    if (a.channels <= 0 || static_cast<int>(info.format.nSamplesPerSec) != a.rate)
        return a;
    a.reference.channels = a.channels;
    a.reference.samples =
        media::decode_audio_filling_holes(path_of(row), a.channels, a.stream, hole_seconds);
    a.reference.offset = media::audio_clock_offset(path_of(row), a.rate, a.stream);
    std::vector<int16_t> chunk(4096 * static_cast<size_t>(a.channels));
    for (int64_t at = 0; at + 1000 < a.count; at += 1000) {
        if (wm_audio_read(file.handle, chunk.data(), 1000) != 1000)
            return a;
        a.sequential.insert(a.sequential.end(), chunk.begin(), chunk.begin() + 1000 * a.channels);
    }
    // The tail, a sample frame at a time (a read of more than remains fails
    // whole).
    while (wm_audio_read(file.handle, chunk.data(), 1) == 1)
        a.sequential.insert(a.sequential.end(), chunk.begin(), chunk.begin() + a.channels);
    return a;
}

std::vector<github_file> audio_rows() {
    std::vector<github_file> rows;
    for (const github_file &row : github_files())
        if (!row.refusal && row.audio)
            rows.push_back(row);
    return rows;
}

class GithubAudio : public ::testing::TestWithParam<github_file> {};

TEST_P(GithubAudio, EverySampleFrameIsFFmpegsDecodeOnTheClock) {
    const audio_file &a = audio_of(GetParam());
    ASSERT_GT(a.channels, 0);
    ASSERT_FALSE(a.reference.samples.empty());
    EXPECT_EQ(a.count, a.delivered());
    EXPECT_EQ(a.delivered(), a.reference.frames());
    int64_t common = std::min(a.delivered(), a.reference.frames());
    EXPECT_EQ(first_difference(a.reference, 0, a.sequential, common), -1);
}

TEST_P(GithubAudio, SeeksGiveTheSequentialSampleFrames) {
    const audio_file &a = audio_of(GetParam());
    ASSERT_GT(a.channels, 0);
    int64_t total = a.delivered();
    ASSERT_GT(total, 1000);
    open_file file(path_of(GetParam()));
    ASSERT_NE(file.handle, nullptr) << file.error;
    std::vector<int64_t> targets = {0, total - 1, total - 300, total / 2, 1, total / 3};
    std::mt19937 random(11);
    for (int i = 0; i < 30; i++)
        targets.push_back(std::uniform_int_distribution<int64_t>(0, total - 1)(random));
    std::vector<int16_t> pcm(3000 * static_cast<size_t>(a.channels));
    for (int64_t target : targets) {
        int32_t count = static_cast<int32_t>(std::min<int64_t>(3000, total - target));
        ASSERT_EQ(wm_audio_seek(file.handle, static_cast<uint32_t>(target)), 1);
        ASSERT_EQ(wm_audio_read(file.handle, pcm.data(), count), count);
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + count * a.channels,
                               a.sequential.begin() + target * a.channels))
            << "after a seek to " << target;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, GithubAudio, ::testing::ValuesIn(audio_rows()), row_name);

// Of two languages, the second stream is read: its sound, which the test
// above finds in every sample frame, is not the first's.
TEST(GithubAudioLanguages, TheSecondLanguageIsRead) {
    const github_file *row = nullptr;
    for (const github_file &f : github_files())
        if (std::string(f.name) == "moon__ElephantsDream.en_fr.wmv")
            row = &f;
    ASSERT_NE(row, nullptr);
    const audio_file &a = audio_of(*row);
    ASSERT_EQ(a.stream, 1);
    ASSERT_GT(a.channels, 0);
    std::vector<int16_t> first = media::decode_audio(path_of(*row), a.channels, 0);
    size_t common = std::min(first.size(), a.reference.samples.size());
    ASSERT_GT(common, 0u);
    EXPECT_FALSE(std::equal(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(common),
                            a.reference.samples.begin()));
}

} // namespace

// The FFmpeg runtime's reader driven directly, for the rules the library
// cannot see through its own calls: the nearest frame of a move (a tie
// goes to the later frame; half a period past the last one there is none),
// a held sample keeping its picture whatever the reader does next, audio
// buffers of at most 4,096 sample frames, and a seek whose landing lies
// after its target.
#include "media_tools.h"
#include "platform/platform.h"
#include "read/reader.h"
#include "runtime_read_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

constexpr QWORD frame_period = 400000; // 25 frames a second
constexpr int width = 160, height = 120;

struct made_video {
    std::string path;
    media::decoded_video reference;
};

// 8 s of 160x120 WMV2 at 25 frames a second, a key frame every 12 (200
// frames, frame n at n x 40 ms), with FFmpeg's decode.
const made_video &video_file() {
    static const made_video made = [] {
        made_video m;
        media::file_recipe recipe;
        recipe.video = media::video_recipe{"wmv2", width, height, "25", 12};
        recipe.seconds = 8;
        m.path = media::scratch_path("rules.wmv");
        if (media::make_asf(m.path, recipe))
            m.reference = media::decode_video(m.path);
        return m;
    }();
    return made;
}

struct sample {
    HRESULT result = E_FAIL;
    INSSBuffer *buffer = nullptr;
    QWORD time = 0;
};

sample next_sample(IWMSyncReader *reader, WORD stream) {
    sample s;
    QWORD duration = 0;
    DWORD flags = 0, output = 0;
    WORD number = 0;
    s.result =
        reader->GetNextSample(stream, &s.buffer, &s.time, &duration, &flags, &output, &number);
    return s;
}

// Reads `count` samples of the stream, each released at once.
void skip_samples(IWMSyncReader *reader, WORD stream, int count) {
    for (int i = 0; i < count; i++) {
        sample s = next_sample(reader, stream);
        ASSERT_EQ(s.result, S_OK);
        s.buffer->Release();
    }
}

// The sample's picture, top row first and rows packed, as FFmpeg's decode
// gives it (160 x 3 bytes a row need no padding).
std::vector<uint8_t> picture_of(INSSBuffer *buffer) {
    BYTE *data = nullptr;
    DWORD length = 0;
    std::vector<uint8_t> picture;
    if (buffer->GetBufferAndLength(&data, &length) != S_OK || length != width * 3 * height)
        return picture;
    for (int row = height - 1; row >= 0; row--)
        picture.insert(picture.end(), data + row * width * 3, data + (row + 1) * width * 3);
    return picture;
}

// Which of FFmpeg's frames the picture is, or -1.
int frame_index_of(const std::vector<uint8_t> &picture) {
    const auto &frames = video_file().reference.frames;
    auto found = std::find(frames.begin(), frames.end(), picture);
    return found == frames.end() ? -1 : static_cast<int>(found - frames.begin());
}

struct move_case {
    const char *name;
    int frames_read_first; // before the move
    QWORD target;
    int expected; // the frame delivered next; -1: none (past the end)
};

void PrintTo(const move_case &c, std::ostream *out) {
    *out << c.name;
}

class NearestFrame : public ::testing::TestWithParam<move_case> {};

// A move decoded on from where the reader is (a short way ahead), a seek
// (far ahead, or back) and a move from the end of the stream: each takes
// the frame nearest to the time, a tie to the later one, and none half a
// period or more past the last frame.
TEST_P(NearestFrame, AMoveTakesTheNearestFrame) {
    const move_case &c = GetParam();
    ASSERT_EQ(video_file().reference.frames.size(), 200u);
    open_reader r(video_file().path);
    ASSERT_NE(r.reader, nullptr);
    skip_samples(r.reader, 1, c.frames_read_first);
    ASSERT_EQ(r.reader->SetRange(c.target, 0), S_OK);
    sample s = next_sample(r.reader, 1);
    if (c.expected < 0) {
        EXPECT_EQ(s.result, NS_E_NO_MORE_SAMPLES);
        EXPECT_EQ(s.buffer, nullptr);
        return;
    }
    ASSERT_EQ(s.result, S_OK);
    EXPECT_EQ(s.time, static_cast<QWORD>(c.expected) * frame_period);
    EXPECT_EQ(frame_index_of(picture_of(s.buffer)), c.expected);
    s.buffer->Release();
}

constexpr QWORD halfway(int frame) {
    return frame * frame_period + frame_period / 2;
}

INSTANTIATE_TEST_SUITE_P(
    Moves, NearestFrame,
    ::testing::Values(move_case{"ahead_tie", 0, halfway(40), 41},
                      move_case{"ahead_below_tie", 0, halfway(40) - 1, 40},
                      move_case{"far_ahead_tie", 1, halfway(150), 151},
                      move_case{"far_ahead_below_tie", 1, halfway(150) - 1, 150},
                      move_case{"back_tie", 61, halfway(20), 21},
                      move_case{"back_below_tie", 61, halfway(20) - 1, 20},
                      move_case{"far_half_past_the_end", 1, halfway(199), -1},
                      move_case{"far_below_half_past_the_end", 1, halfway(199) - 1, 199},
                      move_case{"ahead_half_past_the_end", 197, halfway(199), -1},
                      move_case{"ahead_below_half_past_the_end", 197, halfway(199) - 1, 199},
                      move_case{"ended_half_past_the_end", 200, halfway(199), -1},
                      move_case{"ended_below_half_past_the_end", 200, halfway(199) - 1, 199}),
    [](const ::testing::TestParamInfo<move_case> &info) { return std::string(info.param.name); });

// A sample is handed out before its picture is made; whatever the reader
// does before the host looks at it, it holds its own frame.
TEST(HeldSample, KeepsItsPictureWhateverTheReaderDoesNext) {
    ASSERT_EQ(video_file().reference.frames.size(), 200u);
    enum class then { next_sample, move_and_next_sample, close, release };
    for (then what : {then::next_sample, then::move_and_next_sample, then::close, then::release}) {
        SCOPED_TRACE(static_cast<int>(what));
        open_reader r(video_file().path);
        ASSERT_NE(r.reader, nullptr);
        skip_samples(r.reader, 1, 5);
        sample held = next_sample(r.reader, 1); // frame 5, not looked at
        ASSERT_EQ(held.result, S_OK);
        sample after;
        switch (what) {
        case then::next_sample:
            after = next_sample(r.reader, 1);
            break;
        case then::move_and_next_sample:
            ASSERT_EQ(r.reader->SetRange(50 * frame_period, 0), S_OK);
            after = next_sample(r.reader, 1);
            break;
        case then::close:
            ASSERT_EQ(r.reader->Close(), S_OK);
            break;
        case then::release:
            EXPECT_EQ(r.reader->Release(), 0u);
            r.reader = nullptr;
            break;
        }
        EXPECT_EQ(frame_index_of(picture_of(held.buffer)), 5);
        EXPECT_EQ(held.buffer->Release(), 0u);
        if (after.buffer) {
            EXPECT_EQ(frame_index_of(picture_of(after.buffer)), what == then::next_sample ? 6 : 50);
            after.buffer->Release();
        }
    }
}

// Audio that starts a second after the video: the reader gives silence up
// to it in buffers as long as they may be, 4,096 sample frames.
TEST(AudioBuffers, HoldAtMost4096SampleFrames) {
    std::string path = media::scratch_path("late_audio.wmv");
    ASSERT_TRUE(media::run({"ffmpeg",     "-nostdin", "-y",
                            "-loglevel",  "error",    "-f",
                            "lavfi",      "-i",       "testsrc2=size=64x48:rate=25:duration=3",
                            "-itsoffset", "1",        "-f",
                            "lavfi",      "-i",       "sine=f=440:sample_rate=44100:d=2",
                            "-ac",        "2",        "-c:v",
                            "wmv2",       "-c:a",     "wmav2",
                            "-f",         "asf",      path}));
    open_reader r(path);
    ASSERT_NE(r.reader, nullptr);
    DWORD output = 0, max = 0;
    ASSERT_EQ(r.reader->GetOutputNumberForStream(2, &output), S_OK);
    ASSERT_EQ(r.reader->GetMaxOutputSampleSize(output, &max), S_OK);
    EXPECT_EQ(max, 4096u * 4); // stereo 16-bit
    DWORD longest = 0;
    int64_t frames = 0;
    for (;;) {
        sample s = next_sample(r.reader, 2);
        if (s.result != S_OK)
            break;
        BYTE *data = nullptr;
        DWORD length = 0;
        ASSERT_EQ(s.buffer->GetBufferAndLength(&data, &length), S_OK);
        EXPECT_LE(length, max);
        EXPECT_EQ(s.time, static_cast<QWORD>((frames * 10000000 + 22050) / 44100));
        longest = std::max(longest, length);
        frames += length / 4;
        s.buffer->Release();
    }
    EXPECT_EQ(longest, 4096u * 4);
    EXPECT_GT(frames, 3 * 44100 - 4096);
}

// Rewrites the file's Simple Index so that each entry points where the
// entry `late` seconds on points: a seek then lands on a key frame after
// its target. False when the file has no such index.
bool make_index_point_late(std::vector<uint8_t> &file, uint32_t late) {
    static const uint8_t simple_index[16] = {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11,
                                             0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB};
    auto at =
        std::search(file.begin(), file.end(), std::begin(simple_index), std::end(simple_index));
    // GUID, size, file id, interval, largest packet count, entry count.
    const size_t header = 16 + 8 + 16 + 8 + 4 + 4;
    if (at == file.end() || static_cast<size_t>(file.end() - at) < header)
        return false;
    uint8_t *index = &*at;
    uint32_t count = index[header - 4] | index[header - 3] << 8 | index[header - 2] << 16 |
                     uint32_t(index[header - 1]) << 24;
    if (count <= late || static_cast<size_t>(file.end() - at) < header + size_t(count) * 6)
        return false;
    uint8_t *entries = index + header;
    for (uint32_t i = 0; i < count; i++) // packet number (4 bytes), packet count (2)
        std::copy_n(entries + std::min(i + late, count - 1) * 6, 6, entries + i * 6);
    return true;
}

// Every landing of this file's seeks lies two seconds after its target:
// the seek must step back until a key frame before the target is found.
TEST(LateIndex, ASeekLandingAfterItsTargetStepsBack) {
    const media::decoded_video &reference = video_file().reference;
    ASSERT_EQ(reference.frames.size(), 200u);
    std::vector<uint8_t> bytes = media::read_file(video_file().path);
    ASSERT_TRUE(make_index_point_late(bytes, 2));
    std::string path = media::scratch_path("index_late.wmv");
    ASSERT_TRUE(media::write_file(path, bytes));
    open_reader r(path);
    ASSERT_NE(r.reader, nullptr);
    for (int target : {150, 60, 190, 30, 110, 5}) {
        ASSERT_EQ(r.reader->SetRange(target * frame_period, 0), S_OK);
        for (int i = target; i < target + 3; i++) {
            sample s = next_sample(r.reader, 1);
            ASSERT_EQ(s.result, S_OK);
            EXPECT_EQ(s.time, static_cast<QWORD>(i) * frame_period);
            EXPECT_TRUE(picture_of(s.buffer) == reference.frames[i])
                << "frame " << i << " after a seek to " << target;
            s.buffer->Release();
        }
    }
}

} // namespace

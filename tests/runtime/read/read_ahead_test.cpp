// Reading with more than one thread: a video stream read ahead gives what
// the stream read on the caller's thread alone gives, call for call (the
// same results, times and pictures, over moves of every kind); a
// conversion on libswscale's threads gives the bytes of one on the
// caller's; and the reader's Close, Release and moves stop the reading
// ahead, every thread it started gone with its reader.
#include "media_tools.h"
#include "object.h"
#include "picture_digest.h"
#include "platform/platform.h"
#include "read/bgr_converter.h"
#include "read/media_file.h"
#include "read/read_ahead.h"
#include "read/reader.h"
#include "read/thread_budget.h"
#include "read/video_source.h"
#include "runtime_read_support.h"
#include "windows_files.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdlib.h>

namespace {

// A file made by an ffmpeg command, or from a recipe, or a Windows file.
struct file_case {
    const char *name;
    std::vector<std::string> command; // makes the file at "OUT"
    std::optional<media::file_recipe> recipe;

    explicit file_case(const char *windows_file) : name(windows_file) {}
    file_case(const char *n, std::vector<std::string> c) : name(n), command(std::move(c)) {}
    file_case(const char *n, media::file_recipe r) : name(n), recipe(std::move(r)) {}
};

void PrintTo(const file_case &c, std::ostream *out) {
    *out << c.name;
}

std::vector<std::string> ffmpeg_video(const std::string &source, std::vector<std::string> codec) {
    std::vector<std::string> a = {"ffmpeg", "-nostdin", "-y", "-loglevel", "error",
                                  "-f",     "lavfi",    "-i", source};
    a.insert(a.end(), codec.begin(), codec.end());
    a.insert(a.end(), {"-f", "asf", "OUT"});
    return a;
}

// Video alone, at 25 frames a second, a key frame every 12.
media::file_recipe video_recipe(const char *codec, int width, int height, double seconds) {
    media::file_recipe recipe;
    recipe.video = media::video_recipe{codec, width, height, "25", 12};
    recipe.seconds = seconds;
    return recipe;
}

// The path of a case's file, made once per run.
const std::string &path_of(const file_case &c) {
    static std::map<std::string, std::string> made;
    auto found = made.find(c.name);
    if (found != made.end())
        return found->second;
    std::string path;
    if (c.recipe) {
        path = media::scratch_path(std::string(c.name) + ".wmv");
        if (!media::make_asf(path, *c.recipe))
            path.clear();
    } else if (c.command.empty()) {
        path = windows_media_dir() + "/" + c.name;
    } else {
        path = media::scratch_path(std::string(c.name) + ".wmv");
        std::vector<std::string> command = c.command;
        for (std::string &a : command)
            if (a == "OUT")
                a = path;
        if (!media::run(command))
            path.clear();
    }
    return made[c.name] = path;
}

std::vector<file_case> files_read_ahead() {
    return {
        {"wmv2_keys_12",
         ffmpeg_video("testsrc2=size=160x120:rate=25:duration=8", {"-c:v", "wmv2", "-g", "12"})},
        // A reordering decoder: its pictures come out after later packets.
        {"mpeg4_bframes", ffmpeg_video("testsrc2=size=176x144:rate=25:duration=6",
                                       {"-c:v", "mpeg4", "-bf", "2", "-g", "12"})},
        // From frame 50 on, every frame 1.1 s later: the last picture repeats.
        {"hole_in_the_times", ffmpeg_video("testsrc2=size=160x120:rate=25:duration=4",
                                           {"-vf", "setpts=PTS+gte(N\\,50)*1.1/TB", "-fps_mode",
                                            "passthrough", "-c:v", "wmv2", "-g", "12"})},
        file_case("totem__asf-with-asx-suffix.asx"),
        // An odd height: the conversion takes longer than the decoding, and
        // goes to libswscale's threads after the first frames.
        file_case("odd_height", video_recipe("wmv2", 640, 361, 3)),
    };
}

// One step of a host's reading, the same for both readers.
enum class step { read, read_time_only, move };

struct reading {
    ffrt::read_ahead stream;
    std::vector<uint8_t> image;
    reading(std::unique_ptr<ffrt::video_source> source, int budget)
        : stream(std::move(source), budget), image(stream.image_size()) {}
};

class ReadAheadFiles : public ::testing::TestWithParam<file_case> {};

// Moves of every kind between reads: to the next frame's time cut to the
// millisecond (as a host that seeks before every read does), a few frames
// ahead, far ahead, back, to the start and past the end.
TEST_P(ReadAheadFiles, GivesWhatTheStreamGivesOnOneThread) {
    const std::string &path = path_of(GetParam());
    ASSERT_FALSE(path.empty());
    auto one_source = open_video(path);
    auto ahead_source = open_video(path);
    ASSERT_TRUE(one_source && ahead_source);
    reading one(std::move(one_source), 1);
    reading ahead(std::move(ahead_source), 4);
    const int64_t period = one.stream.frame_period();
    ASSERT_EQ(ahead.stream.frame_period(), period);
    ASSERT_EQ(ahead.stream.image_size(), one.stream.image_size());

    std::mt19937 random(27);
    int64_t last = 0; // the time of the frame given last
    int frames = 0;
    for (int n = 0; n < 1500; n++) {
        unsigned dice = random() % 100;
        step what = dice < 80 ? step::read : dice < 85 ? step::read_time_only : step::move;
        if (what == step::move) {
            static const int64_t frames_away[] = {1, 1, 1, 2, 3, 10, 48, 49, 50, 120, -1, -5, -60};
            int64_t away = frames_away[random() % std::size(frames_away)];
            int64_t to = last + away * period;
            switch (random() % 4) {
            case 0:
                to -= to % 10000; // cut to the millisecond
                break;
            case 1:
                to = random() % 2 ? 0 : int64_t(1) << 40;
                break;
            default:
                break;
            }
            SCOPED_TRACE(::testing::Message() << "step " << n << ": a move to " << to);
            one.stream.move(to);
            ahead.stream.move(to);
            continue;
        }
        int64_t time_one = -1, time_ahead = -1;
        int result_one = one.stream.next_time(&time_one);
        int result_ahead = ahead.stream.next_time(&time_ahead);
        ASSERT_EQ(result_ahead, result_one) << "step " << n;
        if (result_one < 0)
            continue;
        ASSERT_EQ(time_ahead, time_one) << "step " << n;
        last = time_one;
        if (what == step::read_time_only)
            continue;
        one.stream.picture(one.image.data());
        ahead.stream.picture(ahead.image.data());
        ASSERT_TRUE(ahead.image == one.image) << "the picture of step " << n << ", at " << last;
        frames++;
    }
    EXPECT_GT(frames, 500);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadAheadFiles, ::testing::ValuesIn(files_read_ahead()),
                         [](const ::testing::TestParamInfo<file_case> &info) {
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// A recording of minutes (tiny pictures): the reading hands its pictures
// over both ways in turn, round after round, and every frame of the whole
// read is FFmpeg's picture, and every frame of it and of a read on from a
// move far into it the one-thread read's.
TEST(ReadAheadLong, EveryFrameOfMinutesIsTheOneThreadRead) {
    const file_case minutes("wmv2_3_minutes", video_recipe("wmv2", 64, 48, 180));
    const std::string &path = path_of(minutes);
    ASSERT_FALSE(path.empty());
    auto one_source = open_video(path);
    auto ahead_source = open_video(path);
    ASSERT_TRUE(one_source && ahead_source);
    reading one(std::move(one_source), 1);
    reading ahead(std::move(ahead_source), 4);
    const int64_t period = one.stream.frame_period();
    const media::video_digest ffmpeg = media::digest_video(path, 0, 25);
    const std::vector<size_t> shown = media::frames_of(ffmpeg, 25);
    ASSERT_EQ(shown.size(), 4500u);
    const size_t row = 64 * 3;
    std::vector<uint8_t> top_down(ahead.image.size());
    int frames = 0;
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            const int64_t to = 3000 * period; // minute 2, inside a round
            one.stream.move(to);
            ahead.stream.move(to);
        }
        for (;;) {
            int64_t time_one = -1, time_ahead = -1;
            int result_one = one.stream.next_time(&time_one);
            ASSERT_EQ(ahead.stream.next_time(&time_ahead), result_one) << "frame " << frames;
            if (result_one < 0)
                break;
            ASSERT_EQ(time_ahead, time_one) << "frame " << frames;
            one.stream.picture(one.image.data());
            ahead.stream.picture(ahead.image.data());
            ASSERT_TRUE(ahead.image == one.image) << "the picture at " << time_one;
            if (pass == 0) {
                ASSERT_LT(static_cast<size_t>(frames), shown.size());
                for (size_t y = 0; y < 48; y++)
                    std::copy_n(ahead.image.begin() + (47 - y) * row, row,
                                top_down.begin() + y * row);
                ASSERT_EQ(media::picture_hash(top_down.data(), top_down.size()),
                          ffmpeg.hashes[shown[frames]])
                    << "frame " << frames;
            }
            frames++;
        }
    }
    EXPECT_EQ(frames, 4500 + 1500);
}

// Pictures whose rows end inside the converter's last vector and odd
// heights (which libswscale converts on another path), and the Windows
// files' video: every frame on three threads as on one.
std::vector<file_case> files_converted() {
    std::vector<file_case> cases;
    struct size {
        const char *name, *codec;
        int width, height;
    };
    for (size s : {size{"w18x14", "wmv2", 18, 14}, size{"w98x75", "wmv2", 98, 75},
                   size{"w100x40", "wmv1", 100, 40}, size{"w102x33", "msmpeg4", 102, 33},
                   size{"w134x100", "wmv2", 134, 100}, size{"w854x480", "wmv2", 854, 480},
                   size{"w640x361", "wmv2", 640, 361}})
        cases.emplace_back(s.name, video_recipe(s.codec, s.width, s.height, 1));
    for (const windows_file &row : windows_files())
        if (!row.refusal && row.video)
            cases.emplace_back(row.name);
    return cases;
}

class ConvertedOnThreads : public ::testing::TestWithParam<file_case> {};

TEST_P(ConvertedOnThreads, EveryFrameIsTheOneThreadConversion) {
    const std::string &path = path_of(GetParam());
    ASSERT_FALSE(path.empty());
    auto source = open_video(path);
    ASSERT_TRUE(source);
    ffrt::bgr_converter one(source->width(), source->height());
    ffrt::bgr_converter three(source->width(), source->height(), 3);
    std::vector<uint8_t> image_one(one.image_size()), image_three(three.image_size(), 0xAB);
    int frames = 0;
    for (int64_t time = 0; source->next_time(&time) == 0; frames++) {
        const AVFrame *picture = source->decoded();
        ASSERT_NE(picture, nullptr);
        one.convert(picture, image_one.data());
        three.convert(picture, image_three.data());
        ASSERT_TRUE(image_three == image_one) << "frame " << frames;
    }
    EXPECT_GT(frames, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, ConvertedOnThreads, ::testing::ValuesIn(files_converted()),
                         [](const ::testing::TestParamInfo<file_case> &info) {
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// The threads of this process.
int process_threads() {
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent *entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

struct held_sample {
    HRESULT result = E_FAIL;
    INSSBuffer *buffer = nullptr;
    QWORD time = 0;
};

held_sample next_video_sample(IWMSyncReader *reader) {
    held_sample s;
    QWORD duration = 0;
    DWORD flags = 0, output = 0;
    WORD number = 0;
    s.result = reader->GetNextSample(1, &s.buffer, &s.time, &duration, &flags, &output, &number);
    return s;
}

// Reads `count` frames, each looked at: the reading ahead starts.
void read_frames(IWMSyncReader *reader, int count) {
    for (int i = 0; i < count; i++) {
        held_sample s = next_video_sample(reader);
        ASSERT_EQ(s.result, S_OK);
        BYTE *data = nullptr;
        DWORD length = 0;
        EXPECT_EQ(s.buffer->GetBufferAndLength(&data, &length), S_OK);
        s.buffer->Release();
    }
}

// Whatever ends the reading, in the middle of a stream read ahead: every
// thread and object of the reader is gone with it, and a reader closed or
// moved reads on from where it is told.
TEST(ReadAheadEnds, NoThreadOutlivesItsReader) {
    const std::string &path = path_of(files_read_ahead()[0]);
    ASSERT_FALSE(path.empty());
    std::u16string name(path.begin(), path.end());
    {
        // A round first: a sanitizer's own thread starts with the first
        // thread started, and stays.
        IWMSyncReader *reader = ffrt::make_reader();
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->Open(name.c_str()), S_OK);
        read_frames(reader, 3);
        EXPECT_EQ(reader->Release(), 0u);
    }
    const int threads_before = process_threads();
    const long objects_before = ffrt::live_objects();
    ASSERT_GT(threads_before, 0);
    enum class end { release, close_and_open_again, move_back, read_past_the_end, held_sample };
    for (int round = 0; round < 20; round++) {
        for (end how : {end::release, end::close_and_open_again, end::move_back,
                        end::read_past_the_end, end::held_sample}) {
            SCOPED_TRACE(::testing::Message() << "round " << round << ", end " << int(how));
            IWMSyncReader *reader = ffrt::make_reader();
            ASSERT_NE(reader, nullptr);
            ASSERT_EQ(reader->Open(name.c_str()), S_OK);
            read_frames(reader, 3 + round % 4);
            if (round == 0 && ffrt::video_thread_budget() > 1) {
                EXPECT_GT(process_threads(), threads_before) << "nothing reads ahead";
            }
            held_sample s;
            switch (how) {
            case end::release:
                break;
            case end::close_and_open_again:
                ASSERT_EQ(reader->Close(), S_OK);
                ASSERT_EQ(reader->Open(name.c_str()), S_OK);
                s = next_video_sample(reader);
                ASSERT_EQ(s.result, S_OK);
                EXPECT_EQ(s.time, 0u);
                break;
            case end::move_back:
                ASSERT_EQ(reader->SetRange(400000, 0), S_OK); // frame 1
                s = next_video_sample(reader);
                ASSERT_EQ(s.result, S_OK);
                EXPECT_EQ(s.time, 400000u);
                break;
            case end::read_past_the_end:
                read_frames(reader, 200 - (3 + round % 4));
                s = next_video_sample(reader);
                EXPECT_EQ(s.result, NS_E_NO_MORE_SAMPLES);
                ASSERT_EQ(reader->SetRange(0, 0), S_OK);
                read_frames(reader, 2);
                break;
            case end::held_sample:
                s = next_video_sample(reader); // not looked at before the reader goes
                ASSERT_EQ(s.result, S_OK);
                break;
            }
            EXPECT_EQ(reader->Release(), 0u);
            if (s.buffer) {
                BYTE *data = nullptr;
                DWORD length = 0;
                EXPECT_EQ(s.buffer->GetBufferAndLength(&data, &length), S_OK);
                s.buffer->Release();
            }
            EXPECT_EQ(process_threads(), threads_before);
            EXPECT_EQ(ffrt::live_objects(), objects_before);
        }
    }
}

// TESSRA_THREADS caps the threads; unset, 0 or not a number, only the
// cores the process may use do.
TEST(ThreadBudget, TheVariableCapsTheCores) {
    const char *kept = getenv("TESSRA_THREADS");
    std::string saved = kept ? kept : "";
    unsetenv("TESSRA_THREADS");
    const int cores = ffrt::video_thread_budget();
    ASSERT_GE(cores, 1);
    struct setting {
        const char *value;
        int budget;
    };
    for (setting s : {setting{"1", 1}, setting{"2", std::min(cores, 2)}, setting{"0", cores},
                      setting{"", cores}, setting{"two", cores}, setting{"-3", cores},
                      setting{"3x", cores}, setting{"100000", cores}}) {
        setenv("TESSRA_THREADS", s.value, 1);
        EXPECT_EQ(ffrt::video_thread_budget(), s.budget) << "TESSRA_THREADS=" << s.value;
    }
    if (kept)
        setenv("TESSRA_THREADS", saved.c_str(), 1);
    else
        unsetenv("TESSRA_THREADS");
}

} // namespace

// Video written by other muxers and in other stream layouts, made at test
// time: GStreamer's asfmux (millisecond times cut, not rounded), two video
// streams (the library reads the last), and B-frames, whose times FFmpeg's
// ASF muxer writes in decode order (H.264 and MPEG-4 ASP give no pts at
// all); and a file whose times jump, as where packets were lost. Frame n
// is FFmpeg's n-th picture of the stream read (across the jump the last
// picture repeats: frame_pictures, host.h), sequentially and after seeks
// from afar.
#include "host.h"

#include <map>
#include <memory>
#include <random>

namespace {

// Each case carries the command line that makes its file, and one parameterised test runs over the
// table of cases. On a case's first use, file_of puts a scratch path into the command, runs it,
// decodes the chosen stream with FFmpeg and works out which picture each frame has to show; the
// result stays in a static map until the process ends. The test then reads the file through the
// library and compares whole pictures byte for byte, first in order, then after seeks.
struct layout_case {
    const char *name;
    std::vector<std::string> command; // makes the file at "OUT"
    // Counts from zero among the file's video streams: two_video_streams has 1 here, the second
    // and last of its mapped inputs.
    int video_stream;                 // which video stream the library reads
    // Has to agree with the library's rate to 1e-9, so 30000/1001 is given as a quotient: a plain
    // 29.97 would be about 3e-5 off.
    double rate;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// layout_case; without it a failing case prints as raw bytes.
void PrintTo(const layout_case &c, std::ostream *out) {
    *out << c.name;
}

// `rate` goes straight into the caps string and so is a fraction, "25/1". timeoverlay draws the
// time into the picture, which helps to tell neighbouring pictures apart.
std::vector<std::string> gstreamer(const std::string &rate, int frames, int audio_buffers) {
    std::vector<std::string> a = {"gst-launch-1.0",
                                  "-q",
                                  "videotestsrc",
                                  "num-buffers=" + std::to_string(frames),
                                  "!",
                                  "video/x-raw,width=160,height=120,framerate=" + rate,
                                  "!",
                                  "timeoverlay",
                                  "!",
                                  "avenc_wmv2",
                                  "!",
                                  "asfmux",
                                  "name=mux",
                                  "!",
                                  "filesink",
                                  "location=OUT"};
    // "mux." links this second branch to the asfmux named above. An audiotestsrc buffer holds 1024
    // sample frames by default, so 431 of them last 10.008 s, about as long as 300 frames at 29.97
    // fps or 250 at 25.
    if (audio_buffers > 0)
        a.insert(a.end(), {"audiotestsrc", "num-buffers=" + std::to_string(audio_buffers), "!",
                           "audio/x-raw,rate=44100,channels=2", "!", "avenc_wmav2", "!", "mux."});
    return a;
}

std::vector<std::string> ffmpeg_bframes(const std::vector<std::string> &codec,
                                        const std::string &rate) {
    std::vector<std::string> a = {"ffmpeg",
                                  "-nostdin",
                                  "-y",
                                  "-loglevel",
                                  "error",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "testsrc2=size=176x144:rate=" + rate + ":duration=6",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=frequency=500:duration=6",
                                  "-c:a",
                                  "wmav2"};
    // FFmpeg applies options to the next file on its command line: the codec's must come after
    // both inputs and before OUT.
    a.insert(a.end(), codec.begin(), codec.end());
    a.insert(a.end(), {"-f", "asf", "OUT"});
    return a;
}

const std::vector<layout_case> &cases() {
    // Names become both scratch file names and test names, so they must be unique and hold only
    // letters, digits and underscores. In the last case frame 50 moves from 2.0 s to 3.1 s;
    // passthrough keeps FFmpeg from filling that gap with repeated frames, and the backslash keeps
    // the comma inside gte() from ending the filter.
    static const std::vector<layout_case> list = {
        {"gstreamer_2997", gstreamer("30000/1001", 600, 0), 0, 30000.0 / 1001},
        {"gstreamer_2997_audio", gstreamer("30000/1001", 300, 431), 0, 30000.0 / 1001},
        {"gstreamer_25", gstreamer("25/1", 250, 0), 0, 25},
        {"gstreamer_25_audio", gstreamer("25/1", 250, 431), 0, 25},
        {"two_video_streams",
         {"ffmpeg",
          "-nostdin",
          "-y",
          "-loglevel",
          "error",
          "-f",
          "lavfi",
          "-i",
          "testsrc2=size=160x120:rate=25:duration=4",
          "-f",
          "lavfi",
          "-i",
          "testsrc2=size=176x144:rate=15:duration=4",
          "-map",
          "0",
          "-map",
          "1",
          "-c:v",
          "wmv2",
          "-g",
          "12",
          "-f",
          "asf",
          "OUT"},
         1,
         15},
        {"h264_bframes",
         ffmpeg_bframes(
             {"-c:v", "libx264", "-x264-params", "keyint=30:bframes=3:b-pyramid=normal:open-gop=1"},
             "30000/1001"),
         0, 30000.0 / 1001},
        {"mpeg4_bframes", ffmpeg_bframes({"-c:v", "mpeg4", "-bf", "2", "-g", "12"}, "25"), 0, 25},
        {"mpeg2_bframes", ffmpeg_bframes({"-c:v", "mpeg2video", "-bf", "2", "-g", "12"}, "25"), 0,
         25},
        // From frame 50 on, every frame 1.1 s later.
        {"hole_in_the_times",
         {"ffmpeg",
          "-nostdin",
          "-y",
          "-loglevel",
          "error",
          "-f",
          "lavfi",
          "-i",
          "testsrc2=size=160x120:rate=25:duration=4",
          "-vf",
          "setpts=PTS+gte(N\\,50)*1.1/TB",
          "-fps_mode",
          "passthrough",
          "-c:v",
          "wmv2",
          "-g",
          "12",
          "-f",
          "asf",
          "OUT"},
         0,
         25},
    };
    return list;
}

struct made_file {
    std::string path;
    media::packet_video reference;
    // Holds indexes into reference.frames; its size is the frame count the library has to report.
    std::vector<size_t> shown; // the picture each frame shows
};

const made_file &file_of(const layout_case &c) {
    static std::map<std::string, std::unique_ptr<made_file>> made;
    // The slot is null only until the first use of a name. A failed command fills it too, with an
    // empty reference, and is not run again for later callers.
    auto &slot = made[c.name];
    if (!slot) {
        slot = std::make_unique<made_file>();
        slot->path = media::scratch_path(std::string(c.name) + ".asf");
        std::vector<std::string> command = c.command;
        // Compares whole arguments, so other text is left alone. In "location=OUT" the three
        // letters at index 9 give way to the path and the key stays.
        for (std::string &a : command)
            if (a == "OUT" || a == "location=OUT")
                a.replace(a.find("OUT"), 3, slot->path);
        if (media::run(command))
            slot->reference = media::decode_video_packets(slot->path, c.video_stream);
        slot->shown = frame_pictures(slot->reference, c.rate);
    }
    return *slot;
}

class VideoLayouts : public ::testing::TestWithParam<layout_case> {};

TEST_P(VideoLayouts, FrameNIsTheNthPictureHoweverReached) {
    const made_file &f = file_of(GetParam());
    const std::vector<std::vector<uint8_t>> &pictures = f.reference.frames;
    // After a failed command the test ends here, before pictures[0] is touched.
    ASSERT_GT(pictures.size(), 20u) << "no FFmpeg reference";
    open_file file(f.path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    video_info info = get_video_info(file.handle);
    EXPECT_EQ(info.width, f.reference.width);
    EXPECT_EQ(info.height, f.reference.height);
    EXPECT_NEAR(info.rate, GetParam().rate, 1e-9);
    // Fatal on purpose: the loops below index f.shown by frame numbers up to info.frames.
    ASSERT_EQ(info.frames, f.shown.size());

    std::vector<uint8_t> frame(pictures[0].size());
    // Serves the failure messages only: the first picture equal to the one delivered, or -1, which
    // tells a misplaced frame from a damaged one.
    auto which = [&](const std::vector<uint8_t> &picture) {
        for (size_t i = 0; i < pictures.size(); i++)
            if (picture == pictures[i])
                return static_cast<long>(i);
        return -1L;
    };
    for (uint32_t n = 0; n < info.frames; n++) {
        ASSERT_EQ(wm_video_read(file.handle, frame.data()), 1);
        // Compared as a bool, since ASSERT_EQ would print both pictures byte by byte.
        ASSERT_TRUE(frame == pictures[f.shown[n]])
            << "frame " << n << " is FFmpeg's " << which(frame);
    }

    uint32_t last = info.frames - 1;
    // The loop below adds the last repeat of a picture and the frame after it: where f.shown runs
    // 49, 49, 49, 50, it picks the third 49 and the 50.
    std::vector<uint32_t> targets = {0, last, last - 1, last - 5, info.frames / 2, 1};
    // Across a jump in the times: the frame after it, and one inside it.
    for (size_t n = 1; n + 1 < f.shown.size(); n++)
        if (f.shown[n] == f.shown[n - 1] && f.shown[n + 1] != f.shown[n])
            targets.insert(targets.end(), {static_cast<uint32_t>(n + 1), static_cast<uint32_t>(n)});
    // A fixed seed and a plain remainder, with no library distribution, give the same targets on
    // every platform for a given frame count.
    std::mt19937 random(5);
    for (int i = 0; i < 16; i++)
        targets.push_back(static_cast<uint32_t>(random() % info.frames));
    for (uint32_t target : targets) {
        // From the end, so that every seek starts a decoder anew.
        ASSERT_EQ(wm_video_seek(file.handle, last), 1);
        ASSERT_EQ(wm_video_read(file.handle, frame.data()), 1);
        ASSERT_EQ(wm_video_seek(file.handle, target), 1);
        // The second read checks that reading goes on correctly from the sought frame. A seek to
        // the last frame has no successor, so the bound leaves one read there.
        for (uint32_t n = target; n < target + 2 && n < info.frames; n++) {
            ASSERT_EQ(wm_video_read(file.handle, frame.data()), 1);
            // Not fatal, so one bad target still lets the others be tried.
            EXPECT_TRUE(frame == pictures[f.shown[n]]) << "frame " << n << " after a seek to "
                                                       << target << " is FFmpeg's " << which(frame);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, VideoLayouts, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<layout_case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

// What opening a file costs through libtessra.so with the FFmpeg runtime,
// whatever the file's header claims: a picture size far beyond what the
// packets hold is refused before anything of that size is decoded, and a
// file of many streams opened by many handles holds one descriptor, so
// that running out of descriptors fails an open rather than giving wrong
// counts.
#include "host.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Rewrites, in an ASF file's bytes, every video stream's picture size
// (the stream properties' encoded size and its BITMAPINFOHEADER's, 15
// bytes on) from `from_width` x `from_height` to `width` x `height`. The
// count of streams patched.
int claim_picture_size(std::vector<uint8_t> &file, uint32_t from_width, uint32_t from_height,
                       uint32_t width, uint32_t height) {
    auto le32 = [](uint32_t value) {
        return std::vector<uint8_t>{uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                                    uint8_t(value >> 24)};
    };
    std::vector<uint8_t> size = le32(from_width), h = le32(from_height);
    size.insert(size.end(), h.begin(), h.end());
    std::vector<uint8_t> claim = le32(width), ch = le32(height);
    claim.insert(claim.end(), ch.begin(), ch.end());
    int patched = 0;
    for (size_t at = 0; at + 15 + size.size() <= file.size(); at++) {
        if (!std::equal(size.begin(), size.end(), file.begin() + at) ||
            !std::equal(size.begin(), size.end(), file.begin() + at + 15))
            continue;
        std::copy(claim.begin(), claim.end(), file.begin() + at);
        std::copy(claim.begin(), claim.end(), file.begin() + at + 15);
        patched++;
    }
    return patched;
}

// A file of `video_streams` copies of one video (by default 176x144, 2 s
// at 10 frames a second), with audio when asked, made by the ffmpeg
// command.
bool make_streams(const std::string &path, int video_streams, bool audio, int width = 176,
                  int height = 144, double seconds = 2, int rate = 10) {
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<std::string> a = {"ffmpeg",
                                  "-nostdin",
                                  "-y",
                                  "-loglevel",
                                  "error",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "testsrc2=size=" + size + ":rate=" + std::to_string(rate) +
                                      ":duration=" + std::to_string(seconds)};
    if (audio)
        a.insert(a.end(), {"-f", "lavfi", "-i", "sine=f=440:d=" + std::to_string(seconds)});
    for (int i = 0; i < video_streams; i++)
        a.insert(a.end(), {"-map", "0:v"});
    if (audio)
        a.insert(a.end(), {"-map", "1:a", "-c:a", "wmav2"});
    a.insert(a.end(), {"-c:v", "wmv2", "-f", "asf", path});
    return media::run(a);
}

long status_kib(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

struct open_outcome {
    bool opened = false;
    char error[64] = {};
    long peak_growth_kib = -1; // resident memory at the peak of the open, above before it
};

// Opens `path` in a child process, so that its peak resident memory is
// the open's own.
open_outcome open_in_child(const std::string &path) {
    open_outcome outcome;
    int ends[2];
    if (pipe(ends) != 0)
        return outcome;
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        open_outcome o;
        long before = status_kib("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts here
        const char *error = nullptr;
        wm_handle *h = wm_open(path.c_str(), &error);
        o.peak_growth_kib = status_kib("VmHWM:") - before;
        o.opened = h != nullptr;
        if (error)
            std::strncpy(o.error, error, sizeof o.error - 1);
        if (h)
            wm_close(h);
        ssize_t written = write(ends[1], &o, sizeof o);
        _exit(written == sizeof o ? 0 : 1);
    }
    close(ends[1]);
    if (child > 0) {
        if (read(ends[0], &outcome, sizeof outcome) != sizeof outcome)
            outcome.peak_growth_kib = -1;
        waitpid(child, nullptr, 0);
    }
    close(ends[0]);
    return outcome;
}

struct claim_case {
    const char *name;
    int video_streams;
    bool audio;
    uint32_t width, height;
    const char *refusal; // nullptr: opens
    bool video_read;     // the video is read, scaled to the claimed size
};

void PrintTo(const claim_case &c, std::ostream *out) {
    *out << c.name;
}

class ClaimedPictures : public ::testing::TestWithParam<claim_case> {};

// Decoding and converting 16000x16000 pictures took 1.8 GB a stream, and
// 4096x4096 200 MB; a budget of what all of a file's video streams cost
// to open and read admits 2048x1536 four times over.
TEST_P(ClaimedPictures, OpenWithinBoundedMemory) {
    const claim_case &c = GetParam();
    std::string made = media::scratch_path(std::string(c.name) + "_made.wmv");
    ASSERT_TRUE(make_streams(made, c.video_streams, c.audio));
    std::vector<uint8_t> bytes = media::read_file(made);
    ASSERT_EQ(claim_picture_size(bytes, 176, 144, c.width, c.height), c.video_streams);
    std::string path = media::scratch_path(std::string(c.name) + ".wmv");
    ASSERT_TRUE(media::write_file(path, bytes));
    open_outcome outcome = open_in_child(path);
    ASSERT_GE(outcome.peak_growth_kib, 0);
    EXPECT_LT(outcome.peak_growth_kib, 300 * 1024);
    if (c.refusal) {
        EXPECT_FALSE(outcome.opened);
        EXPECT_STREQ(outcome.error, c.refusal);
        return;
    }
    ASSERT_TRUE(outcome.opened) << outcome.error;
    open_file file(path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    video_info info = get_video_info(file.handle);
    EXPECT_EQ(info.frames, c.video_read ? 20u : 0u);
    if (c.video_read) {
        EXPECT_EQ(info.width, static_cast<int32_t>(c.width));
        EXPECT_EQ(info.height, static_cast<int32_t>(c.height));
        std::vector<uint8_t> frame(size_t(c.width) * c.height * 3);
        EXPECT_EQ(wm_video_read(file.handle, frame.data()), 1);
    }
    EXPECT_EQ(get_audio_info(file.handle).samples > 0, c.audio);
}

INSTANTIATE_TEST_SUITE_P(
    Claims, ClaimedPictures,
    ::testing::Values(claim_case{"one_huge", 1, false, 16000, 16000, "File not supported", false},
                      claim_case{"four_huge", 4, false, 16000, 16000, "File not supported", false},
                      claim_case{"huge_with_audio", 1, true, 16000, 16000, nullptr, false},
                      claim_case{"square_4096", 1, false, 4096, 4096, "File not supported", false},
                      claim_case{"four_within_budget", 4, false, 2048, 1536, nullptr, true}),
    [](const ::testing::TestParamInfo<claim_case> &info) { return std::string(info.param.name); });

// The lowest descriptor free now.
int lowest_free_descriptor() {
    int probe = dup(0);
    if (probe >= 0)
        close(probe);
    return probe;
}

// The soft limit on descriptors lowered for the scope, then restored.
class descriptor_limit {
  public:
    explicit descriptor_limit(rlim_t limit) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min(limit, saved_.rlim_max);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~descriptor_limit() { setrlimit(RLIMIT_NOFILE, &saved_); }

  private:
    rlimit saved_ = {};
};

struct counts {
    uint32_t frames = 0;
    double rate = 0;
    uint32_t samples = 0;
    bool operator==(const counts &o) const {
        return frames == o.frames && rate == o.rate && samples == o.samples;
    }
};

counts counts_of(wm_handle *h) {
    counts c;
    video_info v = get_video_info(h);
    c.frames = v.frames;
    c.rate = v.rate;
    c.samples = get_audio_info(h).samples;
    return c;
}

// With descriptors running out at every point of the open in turn, the
// open fails (with none to spare) or gives the counts it gives with
// descriptors to spare; the media detector's silent failure part-way gave
// a frame count one too high.
TEST(OpenResources, DescriptorsRunningOutFailTheOpenNotTheCounts) {
    std::string path = media::scratch_path("descriptors.wmv");
    // At 25 frames a second the header's duration gives one frame too many.
    ASSERT_TRUE(make_streams(path, 1, true, 160, 120, 3, 25));
    counts expected;
    {
        open_file file(path);
        ASSERT_NE(file.handle, nullptr) << file.error;
        expected = counts_of(file.handle);
    }
    for (int spare = 0; spare <= 12; spare++) {
        const char *error = nullptr;
        wm_handle *h = nullptr;
        {
            descriptor_limit limit(static_cast<rlim_t>(lowest_free_descriptor() + spare));
            h = wm_open(path.c_str(), &error);
        }
        // One descriptor is all an open needs.
        EXPECT_EQ(h != nullptr, spare > 0) << spare << " descriptors: " << (error ? error : "");
        if (!h)
            continue;
        counts got = counts_of(h);
        EXPECT_TRUE(got == expected) << spare << " descriptors: " << got.frames << " frames at "
                                     << got.rate << ", " << got.samples << " sample frames";
        wm_close(h);
    }
}

// 101 streams: a handle held a descriptor for each, so that 11 handles
// took more than the usual limit of 1,024.
TEST(OpenResources, ManyHandlesOfAFileOfManyStreamsShareOneDescriptor) {
    std::string path = media::scratch_path("many_streams.wmv");
    ASSERT_TRUE(make_streams(path, 101, false, 32, 32, 0.5));
    std::vector<wm_handle *> handles;
    int before = media::open_descriptors();
    {
        descriptor_limit limit(static_cast<rlim_t>(lowest_free_descriptor() + 16));
        for (int i = 0; i < 11; i++) {
            const char *error = nullptr;
            wm_handle *h = wm_open(path.c_str(), &error);
            EXPECT_NE(h, nullptr) << "handle " << i << ": " << (error ? error : "");
            if (h)
                handles.push_back(h);
        }
    }
    EXPECT_LE(media::open_descriptors() - before, 1);
    for (wm_handle *h : handles) {
        EXPECT_EQ(get_video_info(h).frames, 5u);
        wm_close(h);
    }
    EXPECT_EQ(media::open_descriptors(), before);
}

} // namespace

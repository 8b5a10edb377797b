// Writing through libtessra.so when things go wrong: samples the writer
// cannot take, output paths that cannot be written, and a file system
// that runs out of room while the file is being finished.
#include "host.h"
#include "write_host.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool exists(const std::string &path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

off_t size_of(const std::string &path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

write_request small_video_and_audio(int width = 160, int height = 120) {
    write_request q;
    q.fourcc = FOURCC_WMV2;
    q.width = width;
    q.height = height;
    q.frame_rate = 25;
    q.video_bitrate = 8000000;
    q.format_tag = TAG_WMA2;
    q.sample_rate = 22050;
    q.channels = 2;
    q.audio_bitrate = 32000;
    q.seconds = 2;
    return q;
}

// Frames of 16 bits a pixel are not what the writer takes: those writes
// fail, the others go on, and the file holds what was taken. 8-bit mono
// PCM, which no codec format has, is taken as such: 22,050 sample frames
// are one second.
TEST(WriteFaults, SamplesOfAnotherSizeAreRefusedAndTheFileStaysValid) {
    std::string path = media::scratch_path("sizes.wmv");
    const char *error = nullptr;
    wm_handle *h =
        wm_create(path.c_str(), &error, FOURCC_WMV2, 160, 120, 16, 25, 0, TAG_WMA2, 22050, 1, 8, 0);
    ASSERT_TRUE(h) << error;
    std::vector<uint8_t> frame(160 * 120 * 2, 0x40);
    EXPECT_EQ(0, wm_video_write(h, frame.data()));
    std::vector<uint8_t> pcm(22050, 0x80);
    EXPECT_EQ(1, wm_audio_write(h, pcm.data(), 22050));
    EXPECT_EQ(0, wm_video_write(h, frame.data()));
    EXPECT_EQ(1, wm_close(h));

    std::vector<probed_stream> streams = probe_streams(path);
    ASSERT_EQ(2u, streams.size());
    EXPECT_TRUE(streams[0].packet_ms.empty());
    EXPECT_FALSE(streams[1].packet_ms.empty());
    h = wm_open(path.c_str(), &error);
    ASSERT_TRUE(h) << error;
    wm_wave_format format = {};
    uint32_t frames = 0;
    wm_audio_info(h, &format, &frames);
    EXPECT_GE(frames, format.nSamplesPerSec) << "one second";
    EXPECT_LT(frames, format.nSamplesPerSec + 2048) << "and no more than the last frame's filling";
    wm_close(h);
}

// A path that cannot be written fails at wm_create with the library's
// message, or, where only creating the file tells, every write fails;
// either way no file is left behind.
TEST(WriteFaults, UnwritablePathsLeaveNoFile) {
    std::vector<std::string> paths = {media::scratch_path("missing/clip.wmv"),
                                      "/proc/self/tessra-clip.wmv"};
    std::string locked = media::scratch_path("locked");
    ASSERT_EQ(0, mkdir(locked.c_str(), 0555));
    if (geteuid() != 0) // the superuser may write anywhere
        paths.push_back(locked + "/clip.wmv");
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        written w = write_file(path, small_video_and_audio());
        if (w.created) {
            EXPECT_EQ(w.refused_writes, 100);
            EXPECT_EQ(0, w.frames);
            EXPECT_EQ(0, w.sample_frames);
        } else {
            EXPECT_EQ("Failed to set output filename", w.error);
        }
        EXPECT_FALSE(exists(path));
    }
}

// Writes a file in a child process whose files may grow to `limit`
// bytes; the child's exit code tells what the host saw: 1 when every
// write was taken, 2 when wm_close returned 1.
int write_limited(const std::string &path, rlim_t limit, const write_request &request) {
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
        rlimit l = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &l);
        written w = write_file(path, request);
        _exit((w.created && w.refused_writes == 0 ? 1 : 0) | (w.closed == 1 ? 2 : 0));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be finished: when only the end of the file does not
// fit, every write succeeds and wm_close returns 0. When the room runs
// out early, the writes from there on fail as well.
TEST(WriteFaults, AFileThatCannotBeFinishedMakesCloseFail) {
    std::string whole = media::scratch_path("whole.wmv");
    write_request small = small_video_and_audio();
    ASSERT_EQ(3, write_limited(whole, RLIM_INFINITY, small));
    off_t size = size_of(whole);
    ASSERT_GT(size, 40000);
    EXPECT_EQ(1,
              write_limited(media::scratch_path("end.wmv"), static_cast<rlim_t>(size - 1), small));

    write_request large = small_video_and_audio(640, 480);
    std::string large_whole = media::scratch_path("large.wmv");
    ASSERT_EQ(3, write_limited(large_whole, RLIM_INFINITY, large));
    ASSERT_GT(size_of(large_whole), 4 * 65536);
    EXPECT_EQ(0, write_limited(media::scratch_path("early.wmv"), 65536, large));
}

// Writes in a child process whose files may grow to `limit` bytes; the
// writes it refused (at most 255) are its exit code.
int refused_when_limited(const std::string &path, rlim_t limit, const write_request &request) {
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit l = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &l);
        written w = write_file(path, request);
        _exit(w.created ? std::min(w.refused_writes, 255) : 255);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot hold even its header: writing never begins, every
// write fails, and no file is left.
TEST(WriteFaults, NoRoomForTheHeaderFailsEveryWriteAndLeavesNoFile) {
    std::string path = media::scratch_path("no_room.wmv");
    EXPECT_EQ(100, refused_when_limited(path, 0, small_video_and_audio()));
    EXPECT_FALSE(exists(path));
}

// What an ASF file's header declares: its File Properties (the packet
// count, the play duration and preroll) and where its data packets begin.
struct declared_file {
    bool found = false;
    uint64_t packets = 0, data_object_packets = 0;
    double play_seconds = 0, preroll_seconds = 0;
    size_t data_start = 0;
    uint32_t packet_size = 0;
};

uint64_t le(const std::vector<uint8_t> &bytes, size_t at, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; i--)
        value = value << 8 | bytes.at(at + static_cast<size_t>(i));
    return value;
}

declared_file declared(const std::vector<uint8_t> &file) {
    const uint8_t properties[] = {0xa1, 0xdc, 0xab, 0x8c, 0x47, 0xa9, 0xcf, 0x11,
                                  0x8e, 0xe4, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65};
    const uint8_t data[] = {0x36, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11,
                            0xa6, 0xd9, 0x00, 0xaa, 0x00, 0x62, 0xce, 0x6c};
    declared_file d;
    auto p = std::search(file.begin(), file.end(), properties, properties + 16);
    auto o = std::search(file.begin(), file.end(), data, data + 16);
    if (p == file.end() || o == file.end())
        return d;
    const size_t at = static_cast<size_t>(p - file.begin());
    d.packets = le(file, at + 56, 8);
    d.play_seconds = static_cast<double>(le(file, at + 64, 8)) / 1e7;
    d.preroll_seconds = static_cast<double>(le(file, at + 80, 8)) / 1000;
    d.packet_size = static_cast<uint32_t>(le(file, at + 92, 4));
    d.data_start = static_cast<size_t>(o - file.begin()) + 50;
    d.data_object_packets = le(file, d.data_start - 10, 8);
    d.found = true;
    return d;
}

double probed_duration(const std::string &path) {
    std::string out;
    if (!media::run(
            {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path},
            &out))
        return -1;
    return std::atof(out.c_str());
}

// A disk that fills while the index goes out, after the last data packet:
// the file is cut at the end of its data, and its header counts the data
// packets and the time they hold, not the index bytes as packets. Twelve
// minutes make an index longer than a packet.
TEST(WriteFaults, ADiskFullInTheIndexCutsTheFileAtTheEndOfItsData) {
    write_request q = small_video_and_audio(32, 32);
    q.frame_rate = 1;
    q.video_bitrate = 16000;
    q.sample_rate = 8000;
    q.channels = 1;
    q.audio_bitrate = 12000;
    q.seconds = 12 * 60;
    std::string whole = media::scratch_path("index_whole.wmv");
    ASSERT_EQ(0, refused_when_limited(whole, RLIM_INFINITY, q));
    const std::vector<uint8_t> whole_bytes = media::read_file(whole);
    const declared_file w = declared(whole_bytes);
    ASSERT_TRUE(w.found);
    ASSERT_EQ(w.packets, w.data_object_packets);
    const size_t data_end = w.data_start + w.packets * w.packet_size;
    ASSERT_GT(whole_bytes.size(), data_end + w.packet_size + 16)
        << "an index of more than a packet";

    // The limit falls past the index's first packet-sized slot.
    const size_t limit = data_end + w.packet_size + 16;
    std::string cut = media::scratch_path("index_cut.wmv");
    const int refused = refused_when_limited(cut, static_cast<rlim_t>(limit), q);
    EXPECT_EQ(0, refused) << "every write was taken; only finishing failed";
    const std::vector<uint8_t> cut_bytes = media::read_file(cut);
    ASSERT_EQ(data_end, cut_bytes.size());
    EXPECT_TRUE(std::equal(whole_bytes.begin() + static_cast<std::ptrdiff_t>(w.data_start),
                           whole_bytes.begin() + static_cast<std::ptrdiff_t>(data_end),
                           cut_bytes.begin() + static_cast<std::ptrdiff_t>(w.data_start)))
        << "the data packets of the whole recording";
    const declared_file c = declared(cut_bytes);
    ASSERT_TRUE(c.found);
    EXPECT_EQ(w.packets, c.packets);
    EXPECT_EQ(w.packets, c.data_object_packets);
    EXPECT_NEAR(w.play_seconds, c.play_seconds, 0.5);
    EXPECT_NEAR(probed_duration(whole), probed_duration(cut), 0.5);

    // The last packets' times lie within the declared play time.
    double last_ms = 0;
    for (const probed_stream &s : probe_streams(cut))
        if (!s.packet_ms.empty())
            last_ms = std::max(last_ms, static_cast<double>(s.packet_ms.back()));
    EXPECT_GT(last_ms / 1000, q.seconds - 2);
    EXPECT_LE(last_ms / 1000, c.play_seconds - c.preroll_seconds);

    open_file a(whole), b(cut);
    ASSERT_TRUE(a.handle) << a.error;
    ASSERT_TRUE(b.handle) << b.error;
    EXPECT_EQ(get_video_info(a.handle).frames, get_video_info(b.handle).frames);
    EXPECT_EQ(get_audio_info(a.handle).samples, get_audio_info(b.handle).samples);
    std::printf("[ figures  ] %zu data packets of %u bytes, index of %zu bytes, limit %zu: "
                "%.3f s declared (whole %.3f s)\n",
                static_cast<size_t>(c.packets), c.packet_size, whole_bytes.size() - data_end, limit,
                c.play_seconds, w.play_seconds);
}

// A recording cut short by the file size limit keeps what reached the
// file: it opens, and its frames are FFmpeg's decode of the same frames
// of the whole recording, as far as they go.
TEST(WriteFaults, ARecordingCutShortReadsAsFarAsItGot) {
    write_request q = small_video_and_audio(320, 240);
    q.seconds = 8;
    std::string whole = media::scratch_path("cut_whole.wmv");
    ASSERT_EQ(0, refused_when_limited(whole, RLIM_INFINITY, q));
    const off_t size = size_of(whole);
    std::string cut = media::scratch_path("cut.wmv");
    const int refused = refused_when_limited(cut, static_cast<rlim_t>(size / 2), q);
    EXPECT_GT(refused, 0);
    ASSERT_TRUE(exists(cut));
    EXPECT_LE(size_of(cut), size / 2);

    media::decoded_video reference = media::decode_video(whole);
    open_file f(cut);
    ASSERT_TRUE(f.handle) << f.error;
    video_info v = get_video_info(f.handle);
    EXPECT_GT(v.frames, reference.frames.size() / 4);
    EXPECT_LT(v.frames, reference.frames.size());
    std::vector<uint8_t> frame(static_cast<size_t>(v.width) * v.height * 3);
    for (uint32_t k = 0; k < v.frames; k++) {
        ASSERT_EQ(1, wm_video_read(f.handle, frame.data())) << "frame " << k;
        ASSERT_TRUE(frame == reference.frames.at(k)) << "frame " << k;
    }
    audio_info a = get_audio_info(f.handle);
    EXPECT_GT(a.samples, 0u);
    // The writes fail from about where the file stopped: a frame and its
    // sound per 1/25 s, a few of them still on their way when it filled.
    const int taken = 2 * static_cast<int>(reference.frames.size()) - refused;
    EXPECT_LE(taken, 2 * static_cast<int>(v.frames) + 8);
    std::printf("[ figures  ] cut at %lld of %lld bytes: %u of %zu frames, %u sample frames\n",
                static_cast<long long>(size / 2), static_cast<long long>(size), v.frames,
                reference.frames.size(), a.samples);
}

} // namespace

// Rules of the writing side that only a particular recording shows: a
// recording the file size limit cuts short keeps its whole packets and a
// header whose durations end where the last packet's times end; one
// without a single whole packet leaves no file; and 8-bit silence, whose
// zero is 0x80, stays silent through resampling to its very end.
#include "asf_layout.h"
#include "host.h"
#include "write_host.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool exists(const std::string &path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// What the host saw of a recording made in a child process whose files
// may grow to `limit` bytes.
struct limited {
    bool created = false;
    bool writes_refused = false;
    bool closed = false; // wm_close returned 1
};

limited write_limited(const std::string &path, rlim_t limit, const write_request &request) {
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
        rlimit l = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &l);
        written w = write_file(path, request);
        _exit((w.created ? 1 : 0) | (w.refused_writes > 0 ? 2 : 0) | (w.closed == 1 ? 4 : 0));
    }
    int status = 0;
    waitpid(child, &status, 0);
    limited seen;
    if (!WIFEXITED(status))
        return seen;
    seen.created = WEXITSTATUS(status) & 1;
    seen.writes_refused = WEXITSTATUS(status) & 2;
    seen.closed = WEXITSTATUS(status) & 4;
    return seen;
}

// Four seconds of 160x120 video at 25 frames a second and stereo sound.
write_request recording() {
    write_request q;
    q.fourcc = FOURCC_WMV2;
    q.width = 160;
    q.height = 120;
    q.frame_rate = 25;
    q.video_bitrate = 1000000;
    q.format_tag = TAG_WMA2;
    q.sample_rate = 22050;
    q.channels = 2;
    q.audio_bitrate = 32000;
    q.seconds = 4;
    return q;
}

// The whole recording's layout: where its packets start, and their size.
const media::asf_layout &whole_recording() {
    static const media::asf_layout layout = [] {
        std::string path = media::scratch_path("cut_rules_whole.wmv");
        limited w = write_limited(path, RLIM_INFINITY, recording());
        return w.closed ? media::read_asf_layout(media::read_file(path)) : media::asf_layout{};
    }();
    return layout;
}

// Cut a packet apart, part-way into the next packet: the file keeps the
// whole packets before the limit, its header counts them, and its play
// duration is the preroll and the time up to where the last packet's
// send time and duration end: without the preroll it still covers every
// packet's time as FFmpeg reads the file.
TEST(CutRecording, TheHeaderEndsWhereTheLastWholePacketsTimesEnd) {
    const media::asf_layout &whole = whole_recording();
    ASSERT_TRUE(whole.ok);
    const size_t packets = whole.packets.size();
    ASSERT_GE(packets, 12u);
    ASSERT_GT(whole.preroll_ms, 0u);
    for (size_t kept = packets / 2; kept < packets / 2 + 4; kept++) {
        SCOPED_TRACE(std::to_string(kept) + " of " + std::to_string(packets) + " packets");
        const std::string path = media::scratch_path("cut_" + std::to_string(kept) + ".wmv");
        const size_t limit = whole.data_start + kept * whole.packet_size + 100;
        limited w = write_limited(path, static_cast<rlim_t>(limit), recording());
        ASSERT_TRUE(w.created);
        EXPECT_TRUE(w.writes_refused || !w.closed) << "the host is told the file was cut";
        ASSERT_TRUE(exists(path));
        const std::vector<uint8_t> bytes = media::read_file(path);
        const media::asf_layout cut = media::read_asf_layout(bytes);
        ASSERT_TRUE(cut.ok);
        EXPECT_EQ(bytes.size(), whole.data_start + kept * whole.packet_size);
        EXPECT_EQ(cut.file_size, bytes.size());
        ASSERT_EQ(cut.packets.size(), kept);
        EXPECT_EQ(cut.packet_count, kept);
        const media::asf_packet &last = cut.packets.back();
        const uint64_t end = (uint64_t{last.send_ms} + last.duration_ms) * 10000;
        ASSERT_GE(cut.play_duration, cut.preroll_ms * 10000) << "the preroll is part of it";
        EXPECT_EQ(cut.play_duration - cut.preroll_ms * 10000, end);
        EXPECT_EQ(cut.preroll_ms, whole.preroll_ms);
        int64_t latest_ms = 0;
        for (const probed_stream &s : probe_streams(path))
            for (int64_t ms : s.packet_ms)
                latest_ms = std::max(latest_ms, ms);
        EXPECT_GT(latest_ms, 0);
        EXPECT_GE(cut.play_duration - cut.preroll_ms * 10000,
                  static_cast<uint64_t>(latest_ms) * 10000);
        std::printf("[ figures  ] %zu packets kept: last sent at %u ms for %u ms, play duration "
                    "%.3f s (preroll %llu ms), latest packet at %.3f s\n",
                    kept, last.send_ms, unsigned{last.duration_ms}, cut.play_duration / 1e7,
                    static_cast<unsigned long long>(cut.preroll_ms), latest_ms / 1000.0);
    }
}

// Room for the header and less than one packet: nothing worth keeping
// reached the file, so none is left, and the host is told.
TEST(CutRecording, WithoutOneWholePacketNoFileRemains) {
    const media::asf_layout &whole = whole_recording();
    ASSERT_TRUE(whole.ok);
    for (size_t past_header : {size_t{0}, size_t{100}, size_t{whole.packet_size - 1}}) {
        SCOPED_TRACE("limit " + std::to_string(past_header) + " bytes past the header");
        const std::string path =
            media::scratch_path("no_packet_" + std::to_string(past_header) + ".wmv");
        limited w =
            write_limited(path, static_cast<rlim_t>(whole.data_start + past_header), recording());
        EXPECT_TRUE(!w.created || w.writes_refused || !w.closed);
        EXPECT_FALSE(exists(path));
    }
}

struct silence_case {
    const char *name;
    uint32_t rate, channels;
};

void PrintTo(const silence_case &c, std::ostream *out) {
    *out << c.name;
}

class EightBitSilence : public ::testing::TestWithParam<silence_case> {};

// A second of 8-bit silence (every byte 0x80) at a rate no format has,
// resampled on the way and flushed at the end with silence of its own:
// FFmpeg's decode of the file is silent to its very end.
TEST_P(EightBitSilence, StaysSilentThroughResamplingToItsEnd) {
    const silence_case &c = GetParam();
    const std::string path = media::scratch_path(std::string("silence_") + c.name + ".wma");
    const char *error = nullptr;
    wm_handle *h =
        wm_create(path.c_str(), &error, 0, 0, 0, 24, 25, 0, TAG_WMA2, c.rate, c.channels, 8, 0);
    ASSERT_TRUE(h) << error;
    const int32_t buffer = 1000;
    const std::vector<uint8_t> silence(size_t{buffer} * c.channels, 0x80);
    for (uint32_t at = 0; at < c.rate; at += buffer)
        ASSERT_EQ(1, wm_audio_write(h, silence.data(), buffer));
    ASSERT_EQ(1, wm_close(h));
    std::vector<probed_stream> streams = probe_streams(path);
    ASSERT_EQ(1u, streams.size());
    ASSERT_NE(streams[0].sample_rate, static_cast<int>(c.rate)) << "resampled";
    const int channels = streams[0].channels;
    const std::vector<int16_t> pcm = media::decode_audio(path, channels);
    const size_t frames = pcm.size() / static_cast<size_t>(channels);
    ASSERT_GE(frames, static_cast<size_t>(streams[0].sample_rate)) << "a second at least";
    int peak = 0;
    size_t peak_at = 0;
    for (size_t i = 0; i < pcm.size(); i++)
        if (std::abs(pcm[i]) > peak) {
            peak = std::abs(pcm[i]);
            peak_at = i / static_cast<size_t>(channels);
        }
    EXPECT_EQ(peak, 0) << "at sample frame " << peak_at << " of " << frames << " at "
                       << streams[0].sample_rate << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Requests, EightBitSilence,
                         ::testing::Values(silence_case{"mono_12000", 12000, 1},
                                           silence_case{"stereo_12000", 12000, 2},
                                           silence_case{"stereo_24000", 24000, 2}),
                         [](const ::testing::TestParamInfo<silence_case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

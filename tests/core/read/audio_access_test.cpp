// Audio sample frames: the carry buffer between decoded buffers and
// requests, seeking by sample frame, the end of the stream, and buffers or
// requests that do not fit.
#include "read_files.h"

#include <cstring>

namespace {

using AudioAccess = LibraryTest;

// An audio-only file: 44,100 Hz stereo 16-bit (4 bytes a sample frame),
// `count` decoded buffers of `bytes` each, the largest output size `max`.
void script_audio(uint32_t count, DWORD bytes = 4096, DWORD max = 4096) {
    script_file("a.wma", to_units(count * (bytes / 4) / 44100.0),
                {audio_stream(1, 44100, 2, 16, max, sim::audio_buffers(count, bytes, 44100, 4))},
                {sim::detector_audio(count * (bytes / 4) / 44100.0)});
}

// The stream's bytes from `from`, `length` of them, across its buffers.
std::vector<BYTE> stream_bytes(size_t from, size_t length, DWORD buffer_bytes = 4096) {
    std::vector<BYTE> bytes;
    for (size_t at = from; at < from + length; at++)
        bytes.push_back(sim::pattern_byte(static_cast<uint32_t>(at / buffer_bytes),
                                          static_cast<uint32_t>(at % buffer_bytes)));
    return bytes;
}

int fetches() {
    return sim::call_count("IWMSyncReader::GetNextSample");
}

size_t carried(const wm_handle *h) {
    return h->audio_buffer_pos > 0 ? h->audio_buffer_len - h->audio_buffer_pos : 0;
}

TEST_F(AudioAccess, FourReadsOf256FramesShareOneBuffer) {
    script_audio(4);
    wm_handle *h = open_file("a.wma");
    ASSERT_NE(h, nullptr);
    sim::clear_log();
    const int fetches_per_read[] = {1, 0, 0, 0, 1};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        std::vector<BYTE> pcm(1024, 0xAB);
        int before = fetches();
        EXPECT_EQ(wm_audio_read(h, pcm.data(), 256), 256);
        EXPECT_EQ(fetches() - before, fetches_per_read[i]);
        EXPECT_EQ(pcm, stream_bytes(i * 1024u, 1024));
        EXPECT_EQ(h->audio_position, 256u * (i + 1));
        EXPECT_EQ(h->audio_buffer_pos, i == 3 ? 0 : 1024 * ((i + 1) % 4));
    }
    wm_close(h);
}

TEST_F(AudioAccess, ReadAcrossBuffersLeavesTheRestInTheCarry) {
    script_audio(4);
    wm_handle *h = open_file("a.wma");
    ASSERT_NE(h, nullptr);
    sim::clear_log();
    std::vector<BYTE> pcm(6000, 0xAB);
    EXPECT_EQ(wm_audio_read(h, pcm.data(), 1500), 1500);
    EXPECT_EQ(fetches(), 2);
    EXPECT_EQ(pcm, stream_bytes(0, 6000));
    EXPECT_EQ(h->audio_buffer_pos, 1904);
    EXPECT_EQ(carried(h), 2192u);
    // The carry alone meets the next 548 frames.
    std::vector<BYTE> rest(2192, 0xAB);
    EXPECT_EQ(wm_audio_read(h, rest.data(), 548), 548);
    EXPECT_EQ(fetches(), 2);
    EXPECT_EQ(rest, stream_bytes(6000, 2192));
    EXPECT_EQ(carried(h), 0u);
    EXPECT_EQ(h->audio_position, 2048u);
    wm_close(h);
}

TEST_F(AudioAccess, EmptyRequestsChangeNothing) {
    script_audio(4);
    wm_handle *h = open_file("a.wma");
    ASSERT_NE(h, nullptr);
    std::vector<BYTE> pcm(400, 0xAB);
    EXPECT_EQ(wm_audio_read(h, pcm.data(), 0), 0);
    EXPECT_NE(h->audio_buffer, nullptr) << "the first read makes the carry buffer";
    ASSERT_EQ(wm_audio_read(h, pcm.data(), 100), 100);
    int before = fetches();
    for (int32_t frames : {0, -1, INT32_MIN}) {
        std::fill(pcm.begin(), pcm.end(), 0xAB);
        EXPECT_EQ(wm_audio_read(h, pcm.data(), frames), 0);
        EXPECT_EQ(pcm, std::vector<BYTE>(400, 0xAB));
        EXPECT_EQ(h->audio_position, 100u);
        EXPECT_EQ(h->audio_buffer_pos, 400);
    }
    EXPECT_EQ(fetches(), before);
    wm_close(h);
}

// A request whose byte count does not fit 32-bit signed arithmetic gives 0
// and touches nothing, not even the reader or the carry.
TEST_F(AudioAccess, UnrepresentableRequestsAreRefused) {
    script_audio(4);
    wm_handle *h = open_file("a.wma");
    ASSERT_NE(h, nullptr);
    std::vector<BYTE> pcm(16, 0xAB);
    size_t before = sim::calls().size();
    for (int32_t frames : {INT32_MAX, INT32_MAX / 4 + 1}) {
        EXPECT_EQ(wm_audio_read(h, pcm.data(), frames), 0);
        EXPECT_EQ(sim::calls().size(), before);
        EXPECT_EQ(h->audio_buffer, nullptr);
        EXPECT_EQ(h->audio_position, 0u);
        EXPECT_EQ(pcm, std::vector<BYTE>(16, 0xAB));
    }
    wm_close(h);
}

TEST_F(AudioAccess, SeekStartTimesAreRoundedHalfAwayFromZero) {
    const struct {
        DWORD sample_rate;
        uint32_t sample;
        QWORD start;
    } cases[] = {
        {44100, 44100, 10000000},
        {44100, 1, 227}, // 226.757...
        {32000, 1, 313}, // 312.5
        {32000, 3, 938}, // 937.5
        {8000, UINT32_MAX, 5368709118750},
        {0, 5, 0}, // no sample rate: the start
    };
    script_audio(4);
    wm_handle *h = open_file("a.wma");
    ASSERT_NE(h, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sample);
        h->audio.sample_rate = c.sample_rate;
        h->audio_resync = 1;
        h->video_resync = 0;
        EXPECT_EQ(wm_audio_seek(h, c.sample), 1);
        EXPECT_EQ(range_starts().back(), c.start);
        EXPECT_EQ(sim::last_reader()->ranges.back().duration, 0);
        EXPECT_EQ(h->audio_position, c.sample);
        EXPECT_EQ(h->video_resync, 1);
        EXPECT_EQ(h->audio_resync, 0);
    }
    wm_close(h);
}

// A seek to the current frame keeps the carry; once a video seek has moved
// the shared reader, the same call repositions and empties it.
TEST_F(AudioAccess, SeekShortCutAndResync) {
    av_file av;
    script_av_file("f.wmv", av);
    wm_handle *h = open_file("f.wmv");
    ASSERT_NE(h, nullptr);
    std::vector<BYTE> pcm(400);
    ASSERT_EQ(wm_audio_read(h, pcm.data(), 100), 100);
    size_t before = sim::calls().size();
    EXPECT_EQ(wm_audio_seek(h, 100), 1);
    EXPECT_EQ(sim::calls().size(), before);
    EXPECT_EQ(h->audio_buffer_pos, 400);
    EXPECT_EQ(h->video_resync, 0);

    EXPECT_EQ(wm_video_seek(h, 10), 1);
    EXPECT_EQ(h->audio_buffer_pos, 400) << "a video seek leaves the carry";
    EXPECT_EQ(wm_audio_seek(h, 100), 1);
    EXPECT_EQ(range_starts().back(), 22676u); // 100 / 44,100 s
    EXPECT_EQ(h->audio_buffer_pos, 0);
    EXPECT_EQ(h->audio_resync, 0);
    EXPECT_EQ(h->video_resync, 1);
    wm_close(h);
}

TEST_F(AudioAccess, FailingSeekStillPositionsAndEmpties) {
    script_audio(4);
    wm_handle *h = open_file("a.wma");
    ASSERT_NE(h, nullptr);
    std::vector<BYTE> pcm(400);
    ASSERT_EQ(wm_audio_read(h, pcm.data(), 100), 100);
    sim::clear_log();
    sim::fail("IWMSyncReader::SetRange");
    EXPECT_EQ(wm_audio_seek(h, 2000), 0);
    EXPECT_EQ(h->audio_position, 2000u);
    EXPECT_EQ(h->audio_buffer_pos, 0);
    EXPECT_EQ(h->video_resync, 1);
    wm_close(h);
}

// At the end of the stream a read gives -1, also when part of it could be
// met: those bytes stay in the buffer uncounted, the carry is empty.
TEST_F(AudioAccess, EndOfStream) {
    script_audio(2);
    wm_handle *h = open_file("a.wma");
    ASSERT_NE(h, nullptr);
    std::vector<BYTE> pcm(8192, 0xAB);
    ASSERT_EQ(wm_audio_read(h, pcm.data(), 100), 100);
    std::fill(pcm.begin(), pcm.end(), 0xAB);
    EXPECT_EQ(wm_audio_read(h, pcm.data(), 2000), -1);
    EXPECT_EQ(std::vector<BYTE>(pcm.begin(), pcm.begin() + 7792), stream_bytes(400, 7792));
    EXPECT_EQ(pcm[7792], 0xAB);
    EXPECT_EQ(h->audio_position, 100u);
    EXPECT_EQ(h->audio_buffer_pos, 0);
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(wm_audio_read(h, pcm.data(), 1), -1);
    EXPECT_EQ(h->audio_position, 100u);
    wm_close(h);
}

TEST_F(AudioAccess, PlatformFailuresDuringARead) {
    for (const char *operation :
         {"IWMSyncReader::GetNextSample", "INSSBuffer::GetBufferAndLength"}) {
        SCOPED_TRACE(operation);
        ASSERT_TRUE(fresh_library());
        script_audio(4);
        wm_handle *h = open_file("a.wma");
        ASSERT_NE(h, nullptr);
        sim::clear_log();
        sim::fail(operation, 2);
        std::vector<BYTE> pcm(8000);
        EXPECT_EQ(wm_audio_read(h, pcm.data(), 2000), -1);
        EXPECT_EQ(h->audio_position, 0u);
        EXPECT_EQ(h->audio_buffer_pos, 0);
        wm_close(h);
        expect_clean();
    }
}

// A decoded buffer longer than the output's largest sample size: the carry
// grows to hold it, and nothing of it is lost.
TEST_F(AudioAccess, OversizedBuffersGrowTheCarry) {
    script_audio(3, 4096, 1000);
    wm_handle *h = open_file("a.wma");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->audio.audio_buffer_size, 1000u);
    std::vector<BYTE> all;
    for (int i = 0; i < 12; i++) {
        std::vector<BYTE> pcm(1024, 0xAB);
        ASSERT_EQ(wm_audio_read(h, pcm.data(), 256), 256);
        all.insert(all.end(), pcm.begin(), pcm.end());
    }
    EXPECT_EQ(all, stream_bytes(0, 3 * 4096));
    EXPECT_EQ(h->audio.audio_buffer_size, 4096u);
    wm_close(h);
}

// Without its carry buffer a read writes nothing; the next one makes it.
TEST_F(AudioAccess, CarryAllocationFailing) {
    script_audio(4);
    wm_handle *h = open_file("a.wma");
    ASSERT_NE(h, nullptr);
    sim::clear_log();
    sim::fail("HeapAlloc");
    std::vector<BYTE> pcm(400, 0xAB);
    EXPECT_EQ(wm_audio_read(h, pcm.data(), 100), 0);
    EXPECT_EQ(h->audio_buffer, nullptr);
    EXPECT_EQ(pcm, std::vector<BYTE>(400, 0xAB));
    EXPECT_EQ(fetches(), 0);
    EXPECT_EQ(wm_audio_read(h, pcm.data(), 100), 100);
    EXPECT_EQ(pcm, stream_bytes(0, 400));
    wm_close(h);
}

TEST_F(AudioAccess, FilesWithoutUsableAudio) {
    av_file av;
    av.audio = false;
    script_av_file("v.wmv", av);
    wm_handle *h = open_file("v.wmv");
    ASSERT_NE(h, nullptr);
    std::vector<BYTE> pcm(16, 0xAB);
    size_t before = sim::calls().size();
    EXPECT_EQ(wm_audio_read(h, pcm.data(), 4), 0);
    EXPECT_EQ(sim::calls().size(), before);
    EXPECT_EQ(h->audio_buffer, nullptr);
    // The seek makes no such test: without a sample rate it goes to time 0.
    EXPECT_EQ(wm_audio_seek(h, 300), 1);
    EXPECT_EQ(range_starts().back(), 0u);
    EXPECT_EQ(h->audio_position, 300u);
    EXPECT_EQ(h->video_resync, 1);
    wm_close(h);
}

// The 18-byte record, cbSize included; the bytes behind it in the output's
// format block are not handed out.
TEST_F(AudioAccess, InfoHandsOutTheWholeRecordAndNoMore) {
    sim::stream s = audio_stream(1, 22050, 1, 16, 2048, sim::audio_buffers(4, 2048, 22050, 2));
    s.output_type = sim::audio_type(22050, 1, 16, 0x0161, {0x5A, 0x5B}, 2, 16000);
    script_file("a.wma", to_units(0.2), {s});
    wm_handle *h = open_file("a.wma");
    ASSERT_NE(h, nullptr);
    BYTE out[24];
    std::memset(out, 0xAB, sizeof out);
    uint32_t count = 0xdeadbeef;
    wm_audio_info(h, reinterpret_cast<wm_wave_format *>(out), &count);
    wm_wave_format format;
    std::memcpy(&format, out, sizeof format);
    EXPECT_EQ(format.wFormatTag, 0x0161);
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
    EXPECT_EQ(format.nAvgBytesPerSec, 16000u);
    EXPECT_EQ(format.nBlockAlign, 2);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.cbSize, 2);
    for (size_t i = 18; i < sizeof out; i++)
        EXPECT_EQ(out[i], 0xAB) << i;
    EXPECT_EQ(count, 4096u);
    wm_close(h);
}

// A writer handle holds no reader: reads and seeks give 0, make no carry
// buffer and leave the writer's count of sample frames.
TEST_F(AudioAccess, WriterHandlesAreNotRead) {
    const char *error = "not written";
    wm_handle *w = wm_create("out.wma", &error, 0, 0, 0, 0, 0, 0, sim::WAVE_FORMAT_WMAUDIO2, 44100,
                             2, 16, 128000);
    ASSERT_NE(w, nullptr) << (error ? error : "");
    std::vector<BYTE> pcm(64, 0xAB);
    size_t before = sim::calls().size();
    EXPECT_EQ(wm_audio_read(w, pcm.data(), 16), 0);
    EXPECT_EQ(wm_audio_seek(w, 0), 0);
    EXPECT_EQ(wm_audio_seek(w, 7), 0);
    EXPECT_EQ(sim::calls().size(), before);
    EXPECT_EQ(w->audio_buffer, nullptr);
    EXPECT_EQ(w->audio_position, 0u);
    EXPECT_EQ(w->video_resync, 0);
    EXPECT_EQ(pcm, std::vector<BYTE>(64, 0xAB));
    EXPECT_EQ(wm_close(w), 1);
}

} // namespace

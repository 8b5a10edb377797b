/*
 * Writes frames and PCM through wm_video_write and wm_audio_write and compares them with the
 * samples the simulated writer recorded: input, time, flags and bytes. Each stream's time comes
 * from its own counter in the handle, video_frame or audio_position, which moves only when a write
 * succeeds. The tests follow these clocks through normal writes, failing platform steps and
 * retries. Writes that must be refused return 0 and leave both the call log and the counters
 * untouched.
 */
#include "lifecycle/module_state.h"
#include "lifecycle/wm_handle.h"
#include "write_helpers.h"

#include <vector>

namespace {

class SampleWritingTest : public LibraryTest {
  protected:
    // Uses EXPECT because GoogleTest's ASSERT macros need a function returning void. A failed
    // creation therefore comes back as null, and the callers assert on the handle before using it.
    wm_handle *make(const create_args &args) {
        const char *error = nullptr;
        wm_handle *handle = create(args, &error);
        EXPECT_NE(handle, nullptr) << error;
        return handle;
    }
    // Reads the most recently made writer, so with several handles open it shows the samples of
    // the last one only.
    const std::vector<sim::written_sample> &written() { return sim::last_writer()->samples; }
};

struct video_clock_case {
    const char *name;
    double rate;
    // Expected times in units of 100 nanoseconds. The number of entries is also the number of
    // frames the test writes.
    std::vector<QWORD> times;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type.
void PrintTo(const video_clock_case &c, std::ostream *out) {
    *out << c.rate << " frames per second";
}

class VideoClockTest : public SampleWritingTest,
                       public ::testing::WithParamInterface<video_clock_case> {};

TEST_P(VideoClockTest, FramesAreStampedFromTheirCount) {
    create_args args = video_only();
    args.width = 4;
    args.height = 2;
    args.frame_rate = GetParam().rate;
    wm_handle *handle = make(args);
    ASSERT_NE(handle, nullptr);
    const std::vector<QWORD> &times = GetParam().times;
    for (uint32_t k = 0; k < times.size(); k++) {
        std::vector<BYTE> frame = sim::pattern_bytes(k, 4 * 2 * 3);
        ASSERT_EQ(wm_video_write(handle, frame.data()), 1) << k;
        ASSERT_EQ(written().size(), k + 1);
        EXPECT_EQ(written()[k].input, 0u);
        EXPECT_EQ(written()[k].time, times[k]) << k;
        EXPECT_EQ(written()[k].flags, 0u);
        EXPECT_EQ(written()[k].data, frame) << "the frame reaches the writer unchanged";
    }
    EXPECT_EQ(handle->video_frame, times.size());
    EXPECT_EQ(wm_close(handle), 1);
    // The simulation's record outlives the handle, so the end of writing can still be checked
    // after the close.
    EXPECT_TRUE(sim::writers().back().ended);
}

// Times are worked out from the frame count and the fraction is cut, so errors do not add up. At
// 30 per second, frame 2 is 666666.67 and gives 666666, and frame 3 is exactly 1000000, where
// adding 333333 three times would give 999999.
INSTANTIATE_TEST_SUITE_P(
    Rates, VideoClockTest,
    ::testing::Values(video_clock_case{"At30", 30.0, {0, 333333, 666666, 1000000}},
                      video_clock_case{"At2997", 29.97, {0, 333667, 667334, 1001001}},
                      video_clock_case{"At25", 25.0, {0, 400000, 800000, 1200000}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SampleWritingTest, AudioIsStampedFromTheSampleFramesWritten) {
    wm_handle *handle = make(audio_only());
    ASSERT_NE(handle, nullptr);
    std::vector<BYTE> pcm = sim::pattern_bytes(7, 1024 * 4);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(wm_audio_write(handle, pcm.data(), 1024), 1);
    ASSERT_EQ(written().size(), 3u);
    // 1024 frames at 44,100 Hz last 232199.5 units and 2048 last 464399.1. Adding the cut first
    // value twice would give 464398, so the third time shows that the total is converted, not each
    // piece.
    const QWORD times[] = {0, 232199, 464399};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(written()[i].input, 0u) << "no video: audio is input 0";
        EXPECT_EQ(written()[i].time, times[i]);
        EXPECT_EQ(written()[i].data, pcm);
    }
    // 44,100 frames in all make exactly one second.
    std::vector<BYTE> rest((44100 - 3 * 1024) * 4, 0x11);
    ASSERT_EQ(wm_audio_write(handle, rest.data(), 44100 - 3 * 1024), 1);
    EXPECT_EQ(handle->audio_position, 44100u);
    // audio_time is the time the next sample will get, not that of the last one written.
    EXPECT_EQ(handle->write.audio_time, 10000000u);
    wm_close(handle);
}

TEST_F(SampleWritingTest, StreamsKeepSeparateClocksAndInputs) {
    create_args args;
    args.width = 2;
    args.height = 2;
    wm_handle *handle = make(args);
    ASSERT_NE(handle, nullptr);
    std::vector<BYTE> frame(2 * 2 * 3, 0x22);
    // 441 frames are a hundredth of a second at 44,100 Hz, or 100000 units.
    std::vector<BYTE> pcm(441 * 4, 0x33);
    ASSERT_EQ(wm_video_write(handle, frame.data()), 1);
    ASSERT_EQ(wm_audio_write(handle, pcm.data(), 441), 1);
    ASSERT_EQ(wm_video_write(handle, frame.data()), 1);
    ASSERT_EQ(wm_audio_write(handle, pcm.data(), 441), 1);
    ASSERT_EQ(written().size(), 4u);
    const DWORD inputs[] = {0, 1, 0, 1};
    // Samples reach the writer in the order of the calls and are not sorted by time: the second
    // frame at 333333 goes in before the audio at 100000.
    const QWORD times[] = {0, 0, 333333, 100000};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(written()[i].input, inputs[i]) << i;
        EXPECT_EQ(written()[i].time, times[i]) << i;
    }
    wm_close(handle);
}

TEST_F(SampleWritingTest, ZeroFramesHandOverAnEmptySample) {
    wm_handle *handle = make(audio_only());
    ASSERT_NE(handle, nullptr);
    std::vector<BYTE> pcm(100 * 4, 0x44);
    ASSERT_EQ(wm_audio_write(handle, pcm.data(), 100), 1);
    QWORD time = handle->write.audio_time;
    // With no frames a null pointer is accepted. A sample is still handed over, stamped with the
    // current time, and the clock stays where it was.
    EXPECT_EQ(wm_audio_write(handle, nullptr, 0), 1);
    ASSERT_EQ(written().size(), 2u);
    EXPECT_TRUE(written()[1].data.empty());
    EXPECT_EQ(written()[1].time, time);
    EXPECT_EQ(handle->audio_position, 100u);
    EXPECT_EQ(handle->write.audio_time, time);
    wm_close(handle);
}

// The caller's bytes are copied into the buffer's memory before the
// buffer is given its length, and a failing step stops the hand-over.
TEST_F(SampleWritingTest, SampleIsFilledThenSizedThenWritten) {
    struct {
        const char *failing; // null: nothing fails
        std::vector<std::string> calls;
    } cases[] = {
        {nullptr,
         {"IWMWriter::AllocateSample", "INSSBuffer::GetBufferAndLength", "INSSBuffer::SetLength",
          "IWMWriter::WriteSample"}},
        {"INSSBuffer::GetBufferAndLength",
         {"IWMWriter::AllocateSample", "INSSBuffer::GetBufferAndLength"}},
        {"INSSBuffer::SetLength",
         {"IWMWriter::AllocateSample", "INSSBuffer::GetBufferAndLength", "INSSBuffer::SetLength"}},
    };
    for (const auto &c : cases) {
        const std::string what = c.failing ? c.failing : "nothing fails";
        // Each case starts from a fresh library, so a failure set for one cannot reach the next
        // and expect_clean judges one case alone.
        ASSERT_TRUE(fresh_library());
        wm_handle *handle = make(audio_only());
        ASSERT_NE(handle, nullptr);
        std::vector<BYTE> pcm = sim::pattern_bytes(3, 16 * 4);
        ASSERT_EQ(wm_audio_write(handle, pcm.data(), 16), 1) << what; // writing has begun
        // The first write also begins the writing. Dropping its calls leaves only those that hand
        // over one sample.
        sim::clear_log();
        if (c.failing)
            sim::fail(c.failing);
        EXPECT_EQ(wm_audio_write(handle, pcm.data(), 16), c.failing ? 0 : 1) << what;
        std::vector<std::string> names;
        for (const sim::call &call : sim::calls())
            names.push_back(call.name);
        EXPECT_EQ(names, c.calls) << what;
        if (!c.failing) {
            // 16 frames of 4 bytes make the length 64.
            EXPECT_EQ(sim::call_texts("INSSBuffer::SetLength"),
                      std::vector<std::string>{"INSSBuffer::SetLength(64)"});
            ASSERT_EQ(written().size(), 2u);
            EXPECT_EQ(written()[1].data, pcm);
        }
        wm_close(handle);
        expect_clean(what);
    }
}

TEST_F(SampleWritingTest, FailedWriteKeepsTheClockForTheRetry) {
    const char *steps[] = {"IWMWriter::AllocateSample", "INSSBuffer::SetLength",
                           "INSSBuffer::GetBufferAndLength", "IWMWriter::WriteSample"};
    for (const char *step : steps) {
        ASSERT_TRUE(fresh_library());
        create_args args;
        args.width = 2;
        args.height = 2;
        wm_handle *handle = make(args);
        ASSERT_NE(handle, nullptr);
        std::vector<BYTE> frame(12, 0x55);
        std::vector<BYTE> pcm(1024 * 4, 0x66);
        ASSERT_EQ(wm_video_write(handle, frame.data()), 1);
        ASSERT_EQ(wm_audio_write(handle, pcm.data(), 1024), 1);
        sim::clear_log();
        // Counted after both streams have written once, so the two failing writes have to bring
        // the number of live objects back to exactly this.
        int alive = live_count();
        // One failure for each of the two writes that follow: the first occurrence falls in the
        // video write, the second in the audio write.
        sim::fail(step, 1);
        sim::fail(step, 2);
        EXPECT_EQ(wm_video_write(handle, frame.data()), 0) << step;
        EXPECT_EQ(wm_audio_write(handle, pcm.data(), 1024), 0) << step;
        EXPECT_EQ(handle->video_frame, 1u) << step;
        EXPECT_EQ(handle->audio_position, 1024u) << step;
        EXPECT_EQ(live_count(), alive) << step << ": the sample buffer was released";
        ASSERT_EQ(wm_video_write(handle, frame.data()), 1) << step;
        ASSERT_EQ(wm_audio_write(handle, pcm.data(), 1024), 1) << step;
        // Two samples from before the failures and two from the retries: the failed writes
        // recorded none. The retries get the times the failed writes would have had, frame 1 at
        // 333333 and sample frame 1024 at 232199.
        ASSERT_EQ(written().size(), 4u) << step;
        EXPECT_EQ(written()[2].time, 333333u) << step;
        EXPECT_EQ(written()[3].time, 232199u) << step;
        wm_close(handle);
        expect_clean(step);
    }
}

TEST_F(SampleWritingTest, WritesToAStreamTheFileLacksAreRefused) {
    wm_handle *video = make(video_only());
    wm_handle *audio = make(audio_only());
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    sim::clear_log();
    std::vector<BYTE> bytes(320 * 240 * 3, 0x77);
    EXPECT_EQ(wm_audio_write(video, bytes.data(), 16), 0);
    EXPECT_EQ(wm_video_write(audio, bytes.data()), 0);
    EXPECT_TRUE(sim::calls().empty()) << sim::log_text();
    // The check for the stream has to come before writing is begun; otherwise a refused call would
    // already have started the file.
    EXPECT_EQ(video->write.writing_started, 0);
    EXPECT_EQ(audio->write.writing_started, 0);
    EXPECT_EQ(video->audio_position, 0u);
    EXPECT_EQ(audio->video_frame, 0u);
    wm_close(video);
    wm_close(audio);
}

TEST_F(SampleWritingTest, WritesOnAReaderHandleAreRefused) {
    script_av_file("/sim/in.wmv");
    const char *error = nullptr;
    wm_handle *reader = wm_open("/sim/in.wmv", &error);
    ASSERT_NE(reader, nullptr) << error;
    sim::clear_log();
    std::vector<BYTE> bytes(16 * 8 * 3, 0);
    // Readers and writers share the handle type, so the write functions themselves have to tell
    // them apart before touching the platform.
    EXPECT_EQ(wm_video_write(reader, bytes.data()), 0);
    EXPECT_EQ(wm_audio_write(reader, bytes.data(), 4), 0);
    EXPECT_TRUE(sim::calls().empty()) << sim::log_text();
    EXPECT_EQ(wm_close(reader), 1);
}

TEST_F(SampleWritingTest, ByteCountBeyond32BitsIsRefused) {
    create_args args = audio_only();
    args.channels = 2;
    args.bits_per_sample = 16; // four bytes a sample frame
    wm_handle *handle = make(args);
    ASSERT_NE(handle, nullptr);
    sim::clear_log();
    BYTE pcm[4] = {};
    // 2^30 frames are 2^32 bytes; -1 is 2^32 - 1 frames in 32 bits.
    for (int32_t frames : {0x40000000, 0x7FFFFFFF, -1, INT32_MIN}) {
        // At 4 bytes a frame these products wrap in 32 bits: 0x40000000 and INT32_MIN give 0, and
        // 0x7FFFFFFF gives 0xFFFFFFFC. A check made on the wrapped product would let the first
        // through as an empty sample.
        EXPECT_EQ(wm_audio_write(handle, pcm, frames), 0) << frames;
        EXPECT_EQ(handle->audio_position, 0u);
    }
    EXPECT_TRUE(sim::calls().empty()) << sim::log_text();
    // The refusals leave the handle usable: a single frame, which is all that pcm holds, still
    // goes through.
    EXPECT_EQ(wm_audio_write(handle, pcm, 1), 1);
    wm_close(handle);
}

TEST_F(SampleWritingTest, NegativeFrameCountIsRefused) {
    create_args args = audio_only();
    args.channels = 1;
    args.bits_per_sample = 8; // one byte a sample frame: -1 would fit 32 bits
    wm_handle *handle = make(args);
    ASSERT_NE(handle, nullptr);
    // The test depends on this. With larger sample frames, -1 would already be refused for its
    // byte count and the sign would go untested.
    ASSERT_EQ(handle->audio.block_align, 1u);
    sim::clear_log();
    BYTE pcm[4] = {};
    // Read as unsigned, these are 4294967295, 4294967292 and 2147483648 bytes, which all fit 32
    // bits, so only a check of the sign can refuse them.
    for (int32_t frames : {-1, -4, INT32_MIN}) {
        EXPECT_EQ(wm_audio_write(handle, pcm, frames), 0) << frames;
        EXPECT_EQ(handle->audio_position, 0u);
        EXPECT_EQ(handle->write.audio_time, 0u);
    }
    EXPECT_TRUE(sim::calls().empty()) << sim::log_text();
    wm_close(handle);
}

} // namespace

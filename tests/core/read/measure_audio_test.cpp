// Measuring an audio stream at opening: the count from the duration, then
// the re-count over the buffers of the last second.
#include "read_files.h"

namespace {

// One scripted file and what opening it must give. The defaults let rows for unusable files end at
// the usable flag.
struct audio_case {
    const char *name;
    DWORD sample_rate;
    double seconds; // header and detector
    std::vector<DWORD> buffer_lengths;
    // Expected:
    bool usable = false;
    uint32_t sample_count = 0;
    double audio_duration = 0;
    std::vector<QWORD> ranges = {}; // every SetRange start of the open, the final rewind included
};

// A sample frame is 4 bytes, so a 4,096-byte buffer holds 1,024. In the first row buffer 387
// starts at 396,288, before the scan's start, and is not counted; the 43 from 388 on add 44,032 to
// 396,900, giving 440,932. In the partial-frame row 4,098, 4,097 and 3 bytes give 1,024, 1,024 and
// 0, because each buffer is rounded down by itself.
const audio_case audio_cases[] = {
    {"44,100 Hz for 10.0 s: 441,000 before the scan, which starts at 396,900 (9.0 s)",
     44100,
     10.0,
     std::vector<DWORD>(431, 4096),
     true,
     396900 + 43 * 1024,
     440932.0 / 44100,
     {90000000, 0}},
    {"shorter than a second: the scan counts the whole stream",
     44100,
     0.5,
     std::vector<DWORD>(10, 4096),
     true,
     10240,
     10240.0 / 44100,
     {0, 0}},
    {"a buffer's partial sample frame is dropped",
     44100,
     0.1,
     {4098, 4097, 3},
     true,
     2048,
     2048.0 / 44100,
     {0, 0}},
    {"no buffer from the scan: the count from the duration stands",
     44100,
     2.0,
     {},
     true,
     88200,
     2.0,
     {10000000, 0}},
    {"a count beyond 32 bits stops at the largest count; its scan starts a second before the "
     "duration's end, not before the largest count",
     44100,
     1e6,
     {4096},
     true,
     UINT32_MAX,
     1e6,
     {9999990000000, 0}},
    {"no buffer and no duration: not usable", 44100, 0.0, {}, false},
    {"sample rate 0: not usable, and no position computed", 0, 2.0, {4096}, false},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// audio_case; without it a failure would print the row's raw bytes.
void PrintTo(const audio_case &c, std::ostream *out) {
    *out << c.name;
}

class AudioMeasurement : public LibraryTest, public ::testing::WithParamInterface<audio_case> {};

TEST_P(AudioMeasurement, SetsCountAndDuration) {
    const audio_case &c = GetParam();
    script_file("a.wma", to_units(c.seconds),
                {audio_stream(1, c.sample_rate, 2, 16, 4096,
                              sim::audio_buffers(c.buffer_lengths, c.sample_rate, 4))},
                {sim::detector_audio(c.seconds)});
    open_result opened = try_open("a.wma");
    if (!c.usable) {
        EXPECT_EQ(opened.handle, nullptr);
        EXPECT_EQ(opened.message, "File not supported");
        EXPECT_EQ(open_handles, 0);
        // A refused stream moved the range nowhere it had no time for.
        EXPECT_EQ(range_starts().size(), c.sample_rate ? 1u : 0u);
        return;
    }
    wm_handle *h = opened.handle;
    ASSERT_NE(h, nullptr) << opened.message;
    EXPECT_EQ(h->audio.audio_output, 0);
    EXPECT_EQ(h->audio.sample_count, c.sample_count);
    // The tolerance is relative because the durations run from under 0.05 s to a million seconds.
    EXPECT_NEAR(h->audio.audio_duration, c.audio_duration, 1e-12 * c.audio_duration);
    // Each usable row expects two starts in 100 ns units: the scan's, then the rewind to 0.
    EXPECT_EQ(range_starts(), c.ranges);
    // A value no row expects, so a count that was never written shows up.
    uint32_t count = 0xdeadbeef;
    wm_wave_format format;
    wm_audio_info(h, &format, &count);
    EXPECT_EQ(count, c.sample_count);
    EXPECT_EQ(wm_close(h), 1);
}

// The row's text becomes the test's name, and GoogleTest needs these to be unique within the
// suite.
INSTANTIATE_TEST_SUITE_P(Cases, AudioMeasurement, ::testing::ValuesIn(audio_cases),
                         [](const auto &info) { return case_name_of(info.param.name); });

// A buffer whose length cannot be learned adds nothing to the count.
TEST_F(LibraryTest, AudioScanBufferWithoutLengthAddsNothing) {
    // Half a second is less than the scan's one-second reach, so all three buffers are scanned
    // from the start.
    script_file("a.wma", to_units(0.5),
                {audio_stream(1, 44100, 2, 16, 4096, sim::audio_buffers(3, 4096, 44100, 4))});
    // Only the second buffer fails. The third is still counted, so 2 x 1,024 = 2,048 remain.
    sim::fail("INSSBuffer::GetBufferAndLength", 2);
    wm_handle *h = open_file("a.wma");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->audio.sample_count, 2048u);
    wm_close(h);
}

} // namespace

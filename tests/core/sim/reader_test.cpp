// The simulated reader's shared position and the media-type protocol: the
// library's reading side is only as trustworthy as these.
#include "tessra_test.h"

#include "lifecycle/module_state.h"

#include <cstring>

namespace {

// Gives one sample per entry of times, in the given order, with the data seed counting up from
// first_pattern. The bytes therefore identify a sample: with first_pattern 100, index 4 holds
// pattern_bytes(104, 8).
std::vector<sim::sample> timeline(const std::vector<QWORD> &times, uint32_t first_pattern) {
    std::vector<sim::sample> samples;
    for (size_t i = 0; i < times.size(); i++) {
        sim::sample s;
        s.time = times[i];
        // In units of 100 ns this is 10 ms, shorter than the 300000 and 400000 steps used below,
        // so the samples leave gaps. A range start of 1000000 falls in no sample: the audio one at
        // 900000 ends exactly there.
        s.duration = 100000;
        s.data = sim::pattern_bytes(first_pattern + static_cast<uint32_t>(i), 8);
        samples.push_back(s);
    }
    return samples;
}

// Opens a reader on a file of two streams. The stream numbers 3 and 5 and the video output 7 all
// differ from the indexes 0 and 1, so a lookup that mixes up number and index fails a test.
class SimReaderTest : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        sim::file &f = sim::add_file("two.wmv");
        sim::stream video;
        video.number = 3;
        video.output = 7;
        video.output_type = sim::video_type(4, 2, 24);
        video.samples = timeline({0, 400000, 800000, 1200000, 1600000}, 0);
        sim::stream audio;
        audio.number = 5;
        audio.output_type = sim::audio_type(44100, 2, 16);
        audio.samples = timeline({0, 300000, 600000, 900000, 1200000}, 100);
        f.streams = {video, audio};
        ASSERT_EQ(S_OK, platform_binding.create_sync_reader(nullptr, 0, &reader));
        ASSERT_EQ(S_OK, reader->Open(WTEXT("two.wmv")));
    }
    void TearDown() override {
        // A failed ASSERT in SetUp skips the test body but still runs TearDown, so reader may be
        // null here.
        if (reader) {
            reader->Close();
            reader->Release();
        }
        LibraryTest::TearDown();
    }

    // Fetches the next sample of a stream; returns its time, or -1 at a failure
    // (checking that a failure hands back no sample).
    long long next(WORD stream, std::vector<BYTE> *data = nullptr, DWORD *output = nullptr) {
        // A non-null junk pointer, so that the null check on failure proves GetNextSample wrote
        // the pointer itself.
        INSSBuffer *sample = reinterpret_cast<INSSBuffer *>(0xdeadbeef);
        QWORD time = 0, duration = 0;
        DWORD flags = 0, out = 0;
        WORD number = 0;
        HRESULT hr =
            reader->GetNextSample(stream, &sample, &time, &duration, &flags, &out, &number);
        if (FAILED(hr)) {
            EXPECT_EQ(NS_E_NO_MORE_SAMPLES, hr);
            EXPECT_EQ(nullptr, sample);
            return -1;
        }
        EXPECT_EQ(stream, number);
        BYTE *bytes = nullptr;
        DWORD length = 0;
        EXPECT_EQ(S_OK, sample->GetBufferAndLength(&bytes, &length));
        // The bytes belong to the sample's buffer, so they are copied before Release.
        if (data)
            data->assign(bytes, bytes + length);
        if (output)
            *output = out;
        sample->Release();
        return static_cast<long long>(time);
    }

    IWMSyncReader *reader = nullptr;
};

TEST_F(SimReaderTest, SetRangeMovesEveryStreamAndEachFetchAdvancesOnlyItsOwn) {
    // Nothing set yet: both streams stand at their start.
    EXPECT_EQ(0, next(3));
    EXPECT_EQ(400000, next(3));
    EXPECT_EQ(0, next(5));

    // A duration of 0 sets no end. The first video sample at or after 1000000 is index 3, at
    // 1200000, and the first audio one is index 4, also at 1200000; hence the seeds 3 and 104
    // below.
    ASSERT_EQ(S_OK, reader->SetRange(1000000, 0));
    std::vector<BYTE> data;
    DWORD output = 0;
    EXPECT_EQ(1200000, next(3, &data, &output));
    EXPECT_EQ(sim::pattern_bytes(3, 8), data);
    EXPECT_EQ(7u, output);
    EXPECT_EQ(1600000, next(3));
    EXPECT_EQ(-1, next(3));
    EXPECT_EQ(-1, next(3)); // the end stays the end
    // The video fetches did not move the audio stream.
    EXPECT_EQ(1200000, next(5, &data, &output));
    EXPECT_EQ(sim::pattern_bytes(104, 8), data);
    EXPECT_EQ(1u, output); // the default output number is the stream's index

    // A start on a sample's time includes it; a duration ends the range before start + duration.
    ASSERT_EQ(S_OK, reader->SetRange(300000, 600000));
    // Both streams had run to their last sample, so SetRange also moves positions back. The range
    // is 300000 up to 900000, which holds the video samples at 400000 and 800000.
    EXPECT_EQ(400000, next(3));
    EXPECT_EQ(800000, next(3));
    EXPECT_EQ(-1, next(3));
    EXPECT_EQ(300000, next(5));
    EXPECT_EQ(600000, next(5));
    // The audio sample at 900000 starts exactly at 300000 + 600000 and is left out.
    EXPECT_EQ(-1, next(5));

    // Past every sample.
    ASSERT_EQ(S_OK, reader->SetRange(5000000, 0));
    EXPECT_EQ(-1, next(3));
    EXPECT_EQ(-1, next(5));
}

TEST_F(SimReaderTest, StreamsAndOutputsAreLookedUpByTheirNumbers) {
    DWORD output = 0xdeadbeef;
    EXPECT_EQ(S_OK, reader->GetOutputNumberForStream(3, &output));
    EXPECT_EQ(7u, output);
    EXPECT_TRUE(FAILED(reader->GetOutputNumberForStream(4, &output)));
    IWMOutputMediaProps *props = nullptr;
    EXPECT_TRUE(FAILED(reader->GetOutputProps(0, &props))); // stream 3 has output 7
    EXPECT_EQ(nullptr, props);
    ASSERT_EQ(S_OK, reader->GetOutputProps(7, &props));
    props->Release();

    INSSBuffer *sample = reinterpret_cast<INSSBuffer *>(0xdeadbeef);
    QWORD time, duration;
    DWORD flags, out;
    WORD number;
    // Called directly, since next() accepts no failure but the end of the samples. The junk
    // pointer must again come back null.
    EXPECT_TRUE(FAILED(reader->GetNextSample(4, &sample, &time, &duration, &flags, &out, &number)));
    EXPECT_EQ(nullptr, sample);
}

// The text in what also becomes the test's name suffix, so it must be unique and hold only
// letters, digits and underscores.
struct media_type_case {
    const char *what;
    sim::media_type type;
};

void PrintTo(const media_type_case &c, std::ostream *out) {
    *out << c.what;
}

// LibraryTest already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class SimMediaTypeTest : public LibraryTest,
                         public ::testing::WithParamInterface<media_type_case> {};

TEST_P(SimMediaTypeTest, GetMediaTypeGivesTheSizeThenFillsOneBlock) {
    const sim::media_type &type = GetParam().type;
    sim::file &f = sim::add_file("one.wmv");
    sim::stream s;
    s.number = 1;
    s.output_type = type;
    f.streams = {s};
    IWMSyncReader *reader = nullptr;
    ASSERT_EQ(S_OK, platform_binding.create_sync_reader(nullptr, 0, &reader));
    ASSERT_EQ(S_OK, reader->Open(WTEXT("one.wmv")));
    IWMOutputMediaProps *props = nullptr;
    ASSERT_EQ(S_OK, reader->GetOutputProps(0, &props));

    DWORD size = 0;
    ASSERT_EQ(S_OK, props->GetMediaType(nullptr, &size));
    const DWORD expected = static_cast<DWORD>(sizeof(WM_MEDIA_TYPE) + type.format.size());
    EXPECT_EQ(expected, size);

    // The fill value exposes stray writes, and 16 guard bytes follow the size the call may use.
    std::vector<BYTE> block(expected + 16, 0xAB);
    DWORD short_size = expected - 1;
    EXPECT_TRUE(
        FAILED(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE *>(block.data()), &short_size)));
    EXPECT_EQ(std::vector<BYTE>(block.size(), 0xAB), block) << "a short block is not written";

    DWORD full = expected;
    auto *mt = reinterpret_cast<WM_MEDIA_TYPE *>(block.data());
    ASSERT_EQ(S_OK, props->GetMediaType(mt, &full));
    EXPECT_EQ(type.majortype, mt->majortype);
    EXPECT_EQ(type.formattype, mt->formattype);
    EXPECT_EQ(nullptr, mt->pUnk);
    EXPECT_EQ(type.format.size(), mt->cbFormat);
    if (type.format.empty()) {
        EXPECT_EQ(nullptr, mt->pbFormat);
    } else {
        // pbFormat points into the caller's own block, directly behind the header, so there is no
        // second allocation to free and the pointer lasts only as long as block.
        EXPECT_EQ(block.data() + sizeof(WM_MEDIA_TYPE), mt->pbFormat);
        EXPECT_EQ(0, std::memcmp(mt->pbFormat, type.format.data(), type.format.size()));
    }
    EXPECT_EQ(0xAB, block[expected]) << "nothing is written past the reported size";

    props->Release();
    reader->Close();
    reader->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Types, SimMediaTypeTest,
    ::testing::Values(
        media_type_case{"video", sim::video_type(320, 240, 24)},
        media_type_case{"audio_with_extra", sim::audio_type(44100, 2, 16, 0x161, {1, 2, 3, 4, 5})},
        media_type_case{"no_format", sim::other_type(WMMEDIATYPE_Video, WMFORMAT_VideoInfo, {})},
        media_type_case{"other", sim::other_type({0x12345678, 1, 2, {3}}, {0x9abc, 4, 5, {6}},
                                                 std::vector<BYTE>(37, 0x5A))}),
    [](const ::testing::TestParamInfo<media_type_case> &info) { return info.param.what; });

} // namespace

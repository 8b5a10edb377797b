// The writer's inputs at the runtime's interface: the type each takes by
// default, the PCM an audio input may be given instead, and what it
// refuses.
#include "tone.h"
#include "decoded_file.h"
#include "media_type.h"
#include "writer_support.h"

#include <cmath>

namespace {

constexpr HRESULT NS_E_INVALID_REQUEST = static_cast<HRESULT>(0xC00D002B);
constexpr HRESULT NS_E_INVALID_INPUT_FORMAT = static_cast<HRESULT>(0xC00D0BB8);

// Gives the first row for a rate and channel count, which is its lowest bit rate: 22050 Hz stereo
// gives the 32 kbit/s row. With no match it returns 0, itself a valid row, so callers must ask for
// a pair the table has.
DWORD row_of(DWORD rate, WORD channels) {
    const auto &rows = ffrt::audio_format_rows();
    for (DWORD i = 0; i < rows.size(); i++)
        if (rows[i].sample_rate == rate && rows[i].channels == channels)
            return i;
    return 0;
}

// Reads back the type an input has now. If the properties or their size cannot be had, it returns
// a default type, and the caller's comparisons then fail too.
wmrt::media_type input_type(IWMWriter *writer, DWORD input) {
    com<IWMInputMediaProps> props;
    wmrt::media_type type;
    EXPECT_EQ(S_OK, writer->GetInputProps(input, props.out()));
    DWORD size = 0;
    if (!props || FAILED(props->GetMediaType(nullptr, &size)))
        return type;
    // Whole 64-bit units keep the WM_MEDIA_TYPE aligned, and the added one covers the remainder:
    // 90 bytes need 90 / 8 + 1 = 12 units, or 96 bytes.
    std::vector<uint64_t> block(size / 8 + 1);
    auto *got = reinterpret_cast<WM_MEDIA_TYPE *>(block.data());
    EXPECT_EQ(S_OK, props->GetMediaType(got, &size));
    EXPECT_EQ(S_OK, wmrt::read_media_type(got, type));
    return type;
}

// A type is set in two steps, first on the properties object and then by handing that object to
// the writer. Either may refuse, and the first failure is returned, so the tests do not depend on
// which step it was.
HRESULT set_input(IWMWriter *writer, DWORD input, wmrt::media_type type) {
    com<IWMInputMediaProps> props;
    HRESULT hr = writer->GetInputProps(input, props.out());
    if (FAILED(hr))
        return hr;
    std::vector<uint64_t> block(wmrt::media_type_size(type) / 8 + 1);
    DWORD size = wmrt::media_type_size(type);
    auto *set = reinterpret_cast<WM_MEDIA_TYPE *>(block.data());
    EXPECT_EQ(S_OK, wmrt::get_media_type(type, set, &size));
    hr = props->SetMediaType(set);
    if (FAILED(hr))
        return hr;
    return writer->SetInputProps(input, props.p);
}

using Inputs = WriterTest;

TEST_F(Inputs, DefaultTypesAreTheStreamsRawForm) {
    begun_writer w;
    video_request video;
    // Video comes first and audio second, so they are inputs 0 and 1 below, and 2 is the first
    // index out of range.
    prepare(w, {video}, {{0x0161, row_of(22050, 1)}});
    ASSERT_EQ(S_OK, w.result);
    com<IWMInputMediaProps> props;
    EXPECT_EQ(NS_E_INVALID_REQUEST, w.writer->GetInputProps(0, props.out())) << "no profile yet";
    ASSERT_EQ(S_OK, w.writer->SetProfile(w.profile.p));
    EXPECT_EQ(E_INVALIDARG, w.writer->GetInputProps(2, props.out()));
    EXPECT_EQ(E_POINTER, w.writer->GetInputProps(0, nullptr));

    wmrt::media_type frames = input_type(w.writer.p, 0);
    EXPECT_EQ(WMMEDIATYPE_Video, frames.majortype);
    const BITMAPINFOHEADER header = wmrt::video_info(frames).bmiHeader;
    EXPECT_EQ(video.width, header.biWidth);
    EXPECT_EQ(video.height, header.biHeight);
    EXPECT_EQ(24, header.biBitCount);
    wmrt::media_type pcm = input_type(w.writer.p, 1);
    EXPECT_EQ(WMMEDIATYPE_Audio, pcm.majortype);
    const WAVEFORMATEX wave = wmrt::wave_format(pcm);
    EXPECT_EQ(WAVE_FORMAT_PCM, wave.wFormatTag);
    EXPECT_EQ(22050u, wave.nSamplesPerSec);
    EXPECT_EQ(1, wave.nChannels);
    EXPECT_EQ(16, wave.wBitsPerSample);
}

// Types an audio input refuses leave it as it was; a taken one is what
// GetInputProps gives from then on, until the profile is set again.
TEST_F(Inputs, AudioInputTakesIntegerPcmOnly) {
    begun_writer w;
    video_request video;
    prepare(w, {video}, {{0x0161, row_of(22050, 2)}});
    ASSERT_EQ(S_OK, w.writer->SetProfile(w.profile.p));
    // Each entry differs from an acceptable type in one respect. Two channels of 16 bits make
    // frames of 4 bytes, so an alignment of 6 is wrong; 999 and 768,001 Hz lie one step outside
    // the limits taken further down. The last entry ends after the format tag and channel count.
    struct {
        const char *what;
        wmrt::media_type type;
    } refused[] = {
        {"12 bits", wmrt::audio_type(22050, 2, 12, WAVE_FORMAT_PCM, {}, 4)},
        {"0 bits", wmrt::audio_type(22050, 2, 0, WAVE_FORMAT_PCM, {}, 0)},
        {"a coded format", wmrt::audio_type(22050, 2, 16, 0x0161)},
        {"a block alignment of other frames",
         wmrt::audio_type(22050, 2, 16, WAVE_FORMAT_PCM, {}, 6)},
        {"no channels", wmrt::audio_type(22050, 0, 16)},
        {"nine channels", wmrt::audio_type(22050, 9, 16)},
        {"999 Hz", wmrt::audio_type(999, 2, 16)},
        {"768,001 Hz", wmrt::audio_type(768001, 2, 16)},
        {"video frames", wmrt::video_type(video.width, video.height, 24)},
        {"a WAVEFORMATEX cut short",
         wmrt::other_type(WMMEDIATYPE_Audio, WMFORMAT_WaveFormatEx, {1, 0, 2, 0})},
    };
    for (const auto &r : refused) {
        EXPECT_EQ(NS_E_INVALID_INPUT_FORMAT, set_input(w.writer.p, 1, r.type)) << r.what;
        // Read back after each refusal, to show that the stream's own 22050 Hz type is still in
        // place.
        EXPECT_EQ(22050u, wmrt::wave_format(input_type(w.writer.p, 1)).nSamplesPerSec) << r.what;
    }
    EXPECT_EQ(NS_E_INVALID_INPUT_FORMAT,
              set_input(w.writer.p, 0, wmrt::video_type(video.width + 2, video.height, 24)))
        << "frames of another geometry";
    // The geometry is fixed by the profile but the depth is not: 32 bits are taken although the
    // default is 24.
    EXPECT_EQ(S_OK, set_input(w.writer.p, 0, wmrt::video_type(video.width, video.height, 32)));

    // Each depth is tried at both ends of the range, 1000 Hz mono and 768000 Hz with eight
    // channels. The last type taken, 768000 Hz with eight channels of 32 bits, is the one read
    // back below.
    for (WORD bits : {8, 16, 24, 32}) {
        EXPECT_EQ(S_OK, set_input(w.writer.p, 1, wmrt::audio_type(1000, 1, bits))) << bits;
        EXPECT_EQ(S_OK, set_input(w.writer.p, 1, wmrt::audio_type(768000, 8, bits))) << bits;
    }
    const WAVEFORMATEX taken = wmrt::wave_format(input_type(w.writer.p, 1));
    EXPECT_EQ(768000u, taken.nSamplesPerSec);
    EXPECT_EQ(8, taken.nChannels);
    EXPECT_EQ(32, taken.wBitsPerSample);
    ASSERT_EQ(S_OK, w.writer->SetProfile(w.profile.p));
    EXPECT_EQ(22050u, wmrt::wave_format(input_type(w.writer.p, 1)).nSamplesPerSec);
}

// Mono PCM into a stereo format sounds in both channels at its own level,
// from its first sample frame to its last; once writing has begun the
// input keeps its type.
TEST_F(Inputs, MonoIntoAStereoFormatSoundsInBothChannels) {
    const std::string path = scratch_file("mono_into_stereo.wma");
    const int rate = 22050;
    begun_writer w;
    // Without a video stream the audio is input 0 here, not 1.
    prepare(w, {}, {{0x0161, row_of(rate, 2)}});
    ASSERT_EQ(S_OK, w.writer->SetProfile(w.profile.p));
    ASSERT_EQ(S_OK, set_input(w.writer.p, 0, wmrt::audio_type(rate, 1, 16)));
    // Widens the path byte by byte, which gives the right name only while the path is plain ASCII.
    std::u16string name(path.begin(), path.end());
    ASSERT_EQ(S_OK, w.writer->SetOutputFilename(name.c_str()));
    ASSERT_EQ(S_OK, w.writer->BeginWriting());
    EXPECT_EQ(NS_E_INVALID_REQUEST, set_input(w.writer.p, 0, wmrt::audio_type(rate, 2, 16)));
    // A mono 16-bit frame is 2 bytes, so 3 bytes end in half a frame. The refused write must not
    // disturb the real one at the same time 0 that follows.
    EXPECT_EQ(E_INVALIDARG, write(w.writer.p, 0, 0, std::vector<uint8_t>(3))) << "no whole frame";
    const int64_t written = rate;
    ASSERT_EQ(S_OK, write(w.writer.p, 0, 0, tone_bytes(rate, 1, 0, written)));
    ASSERT_EQ(S_OK, w.writer->EndWriting());

    decoded_file file = decode_file(path);
    ASSERT_EQ(2u, file.audio.size());
    for (const std::vector<float> &channel : file.audio) {
        ASSERT_GE(static_cast<int64_t>(channel.size()), written);
        // The decoded length may exceed the second written by less than 2048 samples, which leaves
        // room for padding at the end but not for a longer tail.
        ASSERT_LT(static_cast<int64_t>(channel.size()), written + 2048);
        std::vector<double> x(channel.begin(), channel.begin() + written);
        // At 22050 Hz this is the stretch from 2756 to 19293, clear of both ends.
        std::vector<double> middle = tone::stretch(x, written / 8, written * 7 / 8);
        EXPECT_NEAR(tone::frequency(0), tone::measured_frequency(middle, rate), 1);
        // A ratio, so the tolerance is 5 percent of the level. Mono spread at equal power would
        // give about 0.71 and fail.
        EXPECT_NEAR(1.0, tone::rms(middle) / (tone::amplitude / std::sqrt(2.0)), 0.05);
        // A tone matches itself again one period on, so the lag is kept under half a period to
        // leave one answer. A 441 Hz tone would give 22050 / 441 / 2 - 1 = 24.
        int half_period = static_cast<int>(rate / tone::frequency(0) / 2) - 1;
        // A lag of 0 means the decoded tone sits where it was written, with no codec delay left
        // in; 1000 samples at each end are left out.
        EXPECT_EQ(0, tone::best_lag(x, 0, rate, 1000, written - 1000, half_period));
    }
}

} // namespace

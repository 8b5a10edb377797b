// The codec catalogue of the FFmpeg runtime: what IWMCodecInfo offers,
// that the library's format choice finds each audio format exactly, and
// that every format really encodes.
#include "tone.h"
#include "decoded_file.h"
#include "write/format_score.h"
#include "writer_support.h"

#include <cstring>

namespace {

// The block holds the WM_MEDIA_TYPE followed by the format bytes its pbFormat points to, so the
// pointer from type() holds only after fetch has filled the block and until the block is resized.
// The config stays beside it because the tests query it for further interfaces.
struct fetched_format {
    com<IWMStreamConfig> config;
    std::vector<BYTE> block;
    const WM_MEDIA_TYPE *type() const {
        return reinterpret_cast<const WM_MEDIA_TYPE *>(block.data());
    }
};

// The result goes out through a parameter because ASSERT_EQ needs a function that returns void. A
// failed assertion leaves fetch alone, not the test that called it.
void fetch(IWMCodecInfo *info, REFGUID kind, DWORD codec, DWORD format, fetched_format &out) {
    ASSERT_EQ(S_OK, info->GetCodecFormat(kind, codec, format, out.config.out()));
    com<IWMMediaProps> props;
    ASSERT_EQ(S_OK, query(out.config.p, IID_IWMMediaProps, props));
    DWORD size = 0;
    // Called with no buffer, GetMediaType gives just the size in bytes; the second call fills a
    // block of that size.
    ASSERT_EQ(S_OK, props->GetMediaType(nullptr, &size));
    out.block.assign(size, 0);
    ASSERT_EQ(S_OK,
              props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE *>(out.block.data()), &size));
}

// Copies the fixed part of the format out of the byte block, so no caller reads it through a
// pointer that may be misaligned. The extra codec bytes counted by cbSize are left behind.
WAVEFORMATEX wave_of(const fetched_format &f) {
    WAVEFORMATEX wave;
    std::memcpy(&wave, f.type()->pbFormat, sizeof wave);
    return wave;
}

class Catalogue : public WriterTest {
  protected:
    void SetUp() override {
        WriterTest::SetUp();
        com<IWMProfileManager> manager;
        ASSERT_EQ(S_OK, ffrt::create_profile_manager(manager.out()));
        // The queried interface carries its own reference, so the catalogue stays usable after the
        // local manager is released at the end of SetUp.
        ASSERT_EQ(S_OK, query(manager.p, IID_IWMCodecInfo2, info));
    }
    void TearDown() override {
        // Released by hand because the member itself would be destroyed only after the base class
        // has torn down.
        info.reset();
        WriterTest::TearDown();
    }
    // Reads a codec name by the two-call pattern and checks the short-buffer answer on the way.
    // Sizes count UTF-16 units with the terminating null: "Windows Media Video 7" has 21
    // characters, so size is 22 and the short attempt offers 21. That attempt must fail and write
    // 22 back into too_small.
    std::u16string name(REFGUID kind, DWORD codec) {
        DWORD size = 0;
        EXPECT_EQ(S_OK, info->GetCodecName(kind, codec, nullptr, &size));
        std::u16string text(size, u'\0');
        DWORD too_small = size - 1;
        EXPECT_EQ(static_cast<HRESULT>(0xC00D07D1),
                  info->GetCodecName(kind, codec, &text[0], &too_small));
        EXPECT_EQ(size, too_small);
        EXPECT_EQ(S_OK, info->GetCodecName(kind, codec, &text[0], &size));
        // Drops the terminating null, which would otherwise count as a character and make the
        // comparison with the expected literal fail.
        text.resize(size - 1);
        return text;
    }
    com<IWMCodecInfo2> info;
};

TEST_F(Catalogue, OffersTheVideoCodecsByFourccWithTheirNames) {
    struct expected {
        DWORD fourcc;
        std::u16string name;
    };
    // The order is the catalogue's index order, as the loop uses one index for both. A FOURCC is
    // stored low byte first: 0x31564D57 is the bytes 57 4D 56 31, which read WMV1.
    const expected codecs[] = {{0x3234504D, u"Microsoft MPEG-4 Video Codec V2"},
                               {0x3334504D, u"Microsoft MPEG-4 Video Codec V3"},
                               {0x31564D57, u"Windows Media Video 7"},
                               {0x32564D57, u"Windows Media Video 8"}};
    DWORD count = 0;
    ASSERT_EQ(S_OK, info->GetCodecInfoCount(WMMEDIATYPE_Video, &count));
    // Fatal rather than an expectation, because count bounds the loop that indexes the four
    // entries of codecs.
    ASSERT_EQ(4u, count);
    for (DWORD i = 0; i < count; i++) {
        EXPECT_EQ(codecs[i].name, name(WMMEDIATYPE_Video, i));
        DWORD formats = 0;
        ASSERT_EQ(S_OK, info->GetCodecFormatCount(WMMEDIATYPE_Video, i, &formats));
        ASSERT_EQ(1u, formats);
        fetched_format f;
        fetch(info.p, WMMEDIATYPE_Video, i, 0, f);
        ASSERT_EQ(WMFORMAT_VideoInfo, f.type()->formattype);
        // The format must be at least this long before the copy below, which would otherwise read
        // past its end.
        ASSERT_GE(f.type()->cbFormat, sizeof(VIDEOINFOHEADER));
        VIDEOINFOHEADER video;
        std::memcpy(&video, f.type()->pbFormat, sizeof video);
        EXPECT_EQ(codecs[i].fourcc, video.bmiHeader.biCompression);
        EXPECT_EQ(24, video.bmiHeader.biBitCount);
        com<IWMVideoMediaProps> video_props;
        EXPECT_EQ(S_OK, query(f.config.p, IID_IWMVideoMediaProps, video_props));
    }
    // The highest valid index is count - 1, so count itself is the first one to be refused. It is
    // passed by value as the index, so its reuse as the output does not disturb the call.
    EXPECT_EQ(E_INVALIDARG, info->GetCodecFormatCount(WMMEDIATYPE_Video, count, &count));
}

// The audio formats a user can choose from, written out: each rate with
// its bit rates in kbit/s, mono ones first, then stereo.
std::vector<ffrt::audio_format> expected_audio_rows() {
    // Written out here rather than taken from the library, so that a row added, lost or moved
    // there fails the test. The table unrolls to 20 mono and 31 stereo rows, 51 in all. Order
    // matters, as a row's position is also its format index: 8000 Hz takes rows 0 and 1 for mono
    // and 2 to 4 for stereo, and 11025 Hz starts at row 5.
    const struct {
        DWORD rate;
        std::vector<DWORD> mono, stereo;
    } table[] = {
        {8000, {24, 32}, {24, 32, 48}},
        {11025, {24, 32}, {24, 32, 48}},
        {16000, {24, 32, 48}, {24, 32, 48, 64}},
        {22050, {24, 32, 48}, {32, 48, 64}},
        {32000, {32, 48, 64}, {48, 64, 96}},
        {44100, {32, 48, 64, 96}, {48, 64, 96, 128, 160, 192, 256, 320}},
        {48000, {48, 64, 96}, {64, 96, 128, 160, 192, 256, 320}},
    };
    std::vector<ffrt::audio_format> rows;
    for (const auto &t : table) {
        for (DWORD kbps : t.mono)
            rows.push_back({t.rate, 1, kbps * 1000});
        for (DWORD kbps : t.stereo)
            rows.push_back({t.rate, 2, kbps * 1000});
    }
    return rows;
}

// Each audio codec offers a row of its table for every rate, channel
// count and bit rate, as the WAVEFORMATEX its encoder gives for it.
TEST_F(Catalogue, OffersEveryRowOfTheAudioTableForEachCodec) {
    const std::vector<ffrt::audio_format> rows = expected_audio_rows();
    // The sizes must agree before the loop uses one index for both tables.
    ASSERT_EQ(rows.size(), ffrt::audio_format_rows().size());
    for (size_t i = 0; i < rows.size(); i++) {
        EXPECT_EQ(rows[i].sample_rate, ffrt::audio_format_rows()[i].sample_rate) << "row " << i;
        EXPECT_EQ(rows[i].channels, ffrt::audio_format_rows()[i].channels) << "row " << i;
        EXPECT_EQ(rows[i].bit_rate, ffrt::audio_format_rows()[i].bit_rate) << "row " << i;
    }
    DWORD count = 0;
    ASSERT_EQ(S_OK, info->GetCodecInfoCount(WMMEDIATYPE_Audio, &count));
    ASSERT_EQ(2u, count);
    // These three arrays run parallel by codec index: codec 0 has tag 0x0160 and 4 extra bytes,
    // codec 1 has tag 0x0161 and 10.
    const WORD tags[] = {0x0160, 0x0161};
    const std::u16string names[] = {u"Windows Media Audio V1", u"Windows Media Audio V2"};
    const WORD extra_bytes[] = {4, 10};
    for (DWORD c = 0; c < count; c++) {
        EXPECT_EQ(names[c], name(WMMEDIATYPE_Audio, c));
        DWORD formats = 0;
        ASSERT_EQ(S_OK, info->GetCodecFormatCount(WMMEDIATYPE_Audio, c, &formats));
        ASSERT_EQ(rows.size(), formats); // the encoder accepts every row
        for (DWORD i = 0; i < formats; i++) {
            fetched_format f;
            fetch(info.p, WMMEDIATYPE_Audio, c, i, f);
            ASSERT_EQ(WMFORMAT_WaveFormatEx, f.type()->formattype);
            WAVEFORMATEX wave = wave_of(f);
            EXPECT_EQ(tags[c], wave.wFormatTag);
            EXPECT_EQ(rows[i].sample_rate, wave.nSamplesPerSec);
            EXPECT_EQ(rows[i].channels, wave.nChannels);
            EXPECT_EQ(16, wave.wBitsPerSample);
            // The table counts bits and WAVEFORMATEX counts bytes, so a row of 128000 bit/s must
            // show 16000 here.
            EXPECT_EQ(rows[i].bit_rate / 8, wave.nAvgBytesPerSec);
            EXPECT_GT(wave.nBlockAlign, 0);
            EXPECT_EQ(extra_bytes[c], wave.cbSize);
            // The format length must cover the fixed structure and the codec's extra bytes
            // exactly, with nothing left over.
            EXPECT_EQ(sizeof(WAVEFORMATEX) + wave.cbSize, f.type()->cbFormat);
            com<IWMVideoMediaProps> video_props;
            // The counterpart of the video test: an audio config must not claim the video
            // interface.
            EXPECT_EQ(E_NOINTERFACE, query(f.config.p, IID_IWMVideoMediaProps, video_props));
        }
    }
}

// The library keeps the first format of the best score: asked for a row's
// rate, channels, 16 bits and bit rate, it must land on that row with the
// highest score there is.
TEST_F(Catalogue, LibraryFormatChoiceFindsEachRowExactly) {
    for (DWORD c = 0; c < 2; c++) {
        std::vector<WAVEFORMATEX> offered;
        DWORD formats = 0;
        ASSERT_EQ(S_OK, info->GetCodecFormatCount(WMMEDIATYPE_Audio, c, &formats));
        for (DWORD i = 0; i < formats; i++) {
            fetched_format f;
            fetch(info.p, WMMEDIATYPE_Audio, c, i, f);
            offered.push_back(wave_of(f));
        }
        // Each offered format takes its turn as the wanted one and is scored against the codec's
        // whole list, itself included.
        for (size_t wanted = 0; wanted < offered.size(); wanted++) {
            // The format tag, block alignment and extra size stay zero, so the request names just
            // the four properties set below.
            WAVEFORMATEX request = {};
            request.nSamplesPerSec = offered[wanted].nSamplesPerSec;
            request.nChannels = offered[wanted].nChannels;
            request.wBitsPerSample = 16;
            request.nAvgBytesPerSec = offered[wanted].nAvgBytesPerSec;
            size_t chosen = 0;
            // Starts below zero so that a format scoring 0 can still be chosen.
            int32_t best = -1;
            for (size_t i = 0; i < offered.size(); i++) {
                int32_t score = format_score(offered[i], request);
                // Strictly greater, so the earliest of equal scores wins. If an earlier row scored
                // as high as the wanted one, chosen would stop there and the test would fail.
                if (score > best) {
                    best = score;
                    chosen = i;
                }
            }
            EXPECT_EQ(wanted, chosen) << "codec " << c << " row " << wanted;
            EXPECT_EQ(65535, best);
        }
    }
}

// Each format of the table, written for real: the file holds the stream
// as the format says, every sample handed over decodes, and it is the
// tone that was written.
TEST_F(Catalogue, EveryAudioFormatEncodesTheToneItIsGiven) {
    const std::vector<ffrt::audio_format> &rows = ffrt::audio_format_rows();
    const WORD tags[] = {0x0160, 0x0161};
    for (WORD tag : tags) {
        for (DWORD i = 0; i < rows.size(); i++) {
            const ffrt::audio_format &row = rows[i];
            SCOPED_TRACE(::testing::Message()
                         << "tag " << tag << " row " << i << ": " << row.sample_rate << " Hz "
                         << row.channels << " ch " << row.bit_rate << " bit/s");
            std::string path = scratch_file("format.wma");
            int rate = static_cast<int>(row.sample_rate);
            // Counted in sample frames, not bytes: 44100 Hz gives 17640 and 11025 Hz gives 4410.
            int64_t written = rate * 2 / 5; // 0.4 s
            {
                // The inner scope releases the writer before the file is opened for reading.
                begun_writer w;
                // No video streams and one audio stream, named by its tag and the row index, which
                // is the format index the catalogue uses for that codec.
                begin(w, path, {}, {{tag, i}});
                ASSERT_EQ(S_OK, w.result);
                ASSERT_EQ(S_OK,
                          write(w.writer.p, 0, 0, tone_bytes(rate, row.channels, 0, written)));
                ASSERT_EQ(S_OK, w.writer->EndWriting());
            }
            decoded_file file = decode_file(path);
            ASSERT_TRUE(file.opened);
            ASSERT_EQ(1u, file.streams.size());
            const file_stream &s = file.streams[0];
            EXPECT_EQ(tag, s.codec_tag);
            EXPECT_EQ(rate, s.sample_rate);
            EXPECT_EQ(row.channels, s.channels);
            EXPECT_EQ(row.bit_rate, s.bit_rate);
            ASSERT_EQ(row.channels, file.audio.size());
            for (int c = 0; c < row.channels; c++) {
                const std::vector<float> &decoded = file.audio[static_cast<size_t>(c)];
                // Only a lower bound, since a codec that works in whole blocks may decode to more
                // samples than were written.
                EXPECT_GE(static_cast<int64_t>(decoded.size()), written);
                // The middle half, samples 4410 to 13229 at 44100 Hz, keeps the start and end of
                // the coded stream out of the measurement.
                std::vector<double> middle(decoded.begin() + written / 4,
                                           decoded.begin() + written * 3 / 4);
                // Each channel is held to the frequency for its own index, within 1 percent.
                EXPECT_NEAR(tone::frequency(c), tone::measured_frequency(middle, rate),
                            tone::frequency(c) * 0.01);
                // The RMS of a sine is its amplitude divided by the square root of 2. The
                // tolerance of 0.02 is absolute, not a share of the level.
                EXPECT_NEAR(tone::amplitude / std::sqrt(2.0), tone::rms(middle), 0.02);
            }
        }
    }
}

} // namespace

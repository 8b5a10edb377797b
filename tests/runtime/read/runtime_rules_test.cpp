// Rules of the FFmpeg runtime's reading side that only a file of a
// particular shape shows: rows of a picture whose width is no multiple of
// four padded to four bytes, audio packets longer than a buffer cut into
// buffers of at most 4,096 sample frames, frame times rounded to the
// nearest unit of the grid, the clock starting at the earliest of the
// first video packets, and an object of the header that runs past its
// parent refused.
#include "asf_layout.h"
#include "host.h"
#include "media_tools.h"
#include "platform/platform.h"
#include "read/asf_header.h"
#include "read/reader.h"
#include "runtime_read_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct sample {
    HRESULT result = E_FAIL;
    INSSBuffer *buffer = nullptr;
    QWORD time = 0, duration = 0;
    std::vector<uint8_t> bytes;
};

// The stream's next sample, its bytes copied out and the buffer released.
sample next_sample(IWMSyncReader *reader, WORD stream) {
    sample s;
    DWORD flags = 0, output = 0;
    WORD number = 0;
    s.result =
        reader->GetNextSample(stream, &s.buffer, &s.time, &s.duration, &flags, &output, &number);
    if (s.result == S_OK) {
        BYTE *data = nullptr;
        DWORD length = 0;
        if (s.buffer->GetBufferAndLength(&data, &length) == S_OK)
            s.bytes.assign(data, data + length);
        s.buffer->Release();
        s.buffer = nullptr;
    }
    return s;
}

// The output's media type block, as the library asks for it.
std::vector<BYTE> output_type(IWMSyncReader *reader, WORD stream) {
    std::vector<BYTE> block;
    DWORD output = 0;
    IWMOutputMediaProps *props = nullptr;
    if (reader->GetOutputNumberForStream(stream, &output) != S_OK ||
        reader->GetOutputProps(output, &props) != S_OK)
        return block;
    DWORD size = 0;
    if (props->GetMediaType(nullptr, &size) == S_OK) {
        block.resize(size);
        if (props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE *>(block.data()), &size) != S_OK)
            block.clear();
    }
    props->Release();
    return block;
}

DWORD max_sample_size(IWMSyncReader *reader, WORD stream) {
    DWORD output = 0, max = 0;
    if (reader->GetOutputNumberForStream(stream, &output) != S_OK ||
        reader->GetMaxOutputSampleSize(output, &max) != S_OK)
        return 0;
    return max;
}

// ---- rows padded to four bytes

// 170 pixels of 3 bytes are 510 bytes, stored in rows of 512: the output
// type, the largest sample and every sample say 512 x 130 bytes, and each
// row holds FFmpeg's decode of that row, bottom row first, then two zeros.
TEST(PaddedRows, APictureWhoseRowsAreNoMultipleOfFourIsStoredInPaddedRows) {
    constexpr int width = 170, height = 130, row = width * 3, stride = 512;
    media::file_recipe recipe;
    recipe.video = media::video_recipe{"wmv2", width, height, "25", 12};
    recipe.seconds = 1;
    const std::string path = media::scratch_path("rows_170x130.wmv");
    ASSERT_TRUE(media::make_asf(path, recipe));
    const media::decoded_video reference = media::decode_video(path);
    ASSERT_EQ(reference.width, width);
    ASSERT_EQ(reference.frames.size(), 25u);
    open_reader r(path);
    ASSERT_NE(r.reader, nullptr);
    std::vector<BYTE> block = output_type(r.reader, 1);
    ASSERT_GE(block.size(), sizeof(WM_MEDIA_TYPE) + sizeof(VIDEOINFOHEADER));
    const auto *type = reinterpret_cast<const WM_MEDIA_TYPE *>(block.data());
    VIDEOINFOHEADER info;
    std::memcpy(&info, type->pbFormat, sizeof info);
    EXPECT_EQ(info.bmiHeader.biWidth, width);
    EXPECT_EQ(info.bmiHeader.biHeight, height);
    EXPECT_EQ(info.bmiHeader.biSizeImage, DWORD{stride * height}); // 66,560
    EXPECT_EQ(max_sample_size(r.reader, 1), info.bmiHeader.biSizeImage);
    size_t frames = 0;
    for (sample s = next_sample(r.reader, 1); s.result == S_OK; s = next_sample(r.reader, 1)) {
        ASSERT_LT(frames, reference.frames.size());
        ASSERT_EQ(s.bytes.size(), info.bmiHeader.biSizeImage) << "frame " << frames;
        const std::vector<uint8_t> &picture = reference.frames[frames];
        for (int y = 0; y < height; y++) {
            const uint8_t *stored = s.bytes.data() + static_cast<size_t>(height - 1 - y) * stride;
            ASSERT_TRUE(std::equal(stored, stored + row, picture.data() + y * row))
                << "frame " << frames << " row " << y;
            ASSERT_EQ(stored[row], 0) << "frame " << frames << " row " << y;
            ASSERT_EQ(stored[row + 1], 0) << "frame " << frames << " row " << y;
        }
        frames++;
    }
    EXPECT_EQ(frames, reference.frames.size());
}

// ---- audio buffers of at most 4,096 sample frames

// PCM in packets of 10,000 sample frames: each packet's audio comes in
// buffers of at most 4,096 sample frames, the largest sample the reader
// announces, and together they are FFmpeg's decode, each buffer stamped
// where its first sample frame lies.
TEST(AudioBuffers, ALongPacketIsCutIntoBuffersOfAtMost4096SampleFrames) {
    constexpr int rate = 44100;
    const std::string path = media::scratch_path("pcm_10000.wma");
    ASSERT_TRUE(
        media::run({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                    "aevalsrc=0.5*sin(2*PI*t*(300+150*t))|0.4*sin(2*PI*t*(700+90*t)):s=" +
                        std::to_string(rate) + ":d=4",
                    "-af", "asetnsamples=n=10000", "-c:a", "pcm_s16le", "-f", "asf", path}));
    const std::vector<int16_t> reference = media::decode_audio(path, 2);
    ASSERT_EQ(reference.size(), 2u * 18 * 10000); // the last packet filled up with silence
    open_reader r(path);
    ASSERT_NE(r.reader, nullptr);
    const DWORD max = max_sample_size(r.reader, 1);
    EXPECT_EQ(max, 4096u * 4); // stereo 16-bit
    std::vector<int16_t> pcm;
    size_t longest = 0;
    for (sample s = next_sample(r.reader, 1); s.result == S_OK; s = next_sample(r.reader, 1)) {
        const size_t frames = pcm.size() / 2;
        EXPECT_LE(s.bytes.size(), max) << "at sample frame " << frames;
        EXPECT_EQ(s.time, (frames * 10000000 + rate / 2) / rate) << "at sample frame " << frames;
        longest = std::max(longest, s.bytes.size());
        const auto *values = reinterpret_cast<const int16_t *>(s.bytes.data());
        pcm.insert(pcm.end(), values, values + s.bytes.size() / 2);
    }
    EXPECT_TRUE(pcm == reference) << pcm.size() / 2 << " sample frames";
    EXPECT_EQ(longest, max);
}

// ---- frame times rounded on the grid

struct grid_case {
    const char *name;
    const char *rate; // as ffmpeg takes it
    int64_t num, den;
};

void PrintTo(const grid_case &c, std::ostream *out) {
    *out << c.name;
}

class GridTimes : public ::testing::TestWithParam<grid_case> {};

// Frame n is at n x 10^7 x den / num units, rounded to the nearest: at
// 30000/1001 frame 1 is at 333,667, not 333,666. Read in order and after
// a seek to the frame's own time, each frame has that time and FFmpeg's
// picture.
TEST_P(GridTimes, FrameTimesAreRoundedToTheNearestUnit) {
    const grid_case &c = GetParam();
    constexpr int width = 64, height = 48;
    media::file_recipe recipe;
    recipe.video = media::video_recipe{"wmv2", width, height, c.rate, 12};
    recipe.seconds = 2;
    const std::string path = media::scratch_path(std::string("grid_") + c.name + ".wmv");
    ASSERT_TRUE(media::make_asf(path, recipe));
    const media::decoded_video reference = media::decode_video(path);
    ASSERT_GE(reference.frames.size(), static_cast<size_t>(2 * c.num / c.den));
    auto grid = [&](int64_t n) { return (n * 10000000 * c.den * 2 + c.num) / (2 * c.num); };
    auto picture = [&](const sample &s) {
        std::vector<uint8_t> top_down;
        if (s.bytes.size() != size_t{width} * 3 * height)
            return top_down;
        for (int y = height - 1; y >= 0; y--)
            top_down.insert(top_down.end(), s.bytes.begin() + y * width * 3,
                            s.bytes.begin() + (y + 1) * width * 3);
        return top_down;
    };
    open_reader r(path);
    ASSERT_NE(r.reader, nullptr);
    int64_t n = 0;
    for (sample s = next_sample(r.reader, 1); s.result == S_OK; s = next_sample(r.reader, 1), n++) {
        ASSERT_LT(static_cast<size_t>(n), reference.frames.size());
        EXPECT_EQ(s.time, static_cast<QWORD>(grid(n))) << "frame " << n;
        EXPECT_EQ(s.duration, static_cast<QWORD>(grid(1))) << "frame " << n;
        EXPECT_TRUE(picture(s) == reference.frames[static_cast<size_t>(n)]) << "frame " << n;
    }
    EXPECT_EQ(static_cast<size_t>(n), reference.frames.size());
    for (int64_t target : {int64_t{40}, int64_t{1}, n - 2, n / 2 + 1, int64_t{4}}) {
        ASSERT_EQ(r.reader->SetRange(static_cast<QWORD>(grid(target)), 0), S_OK);
        sample s = next_sample(r.reader, 1);
        ASSERT_EQ(s.result, S_OK) << "seek to frame " << target;
        EXPECT_EQ(s.time, static_cast<QWORD>(grid(target))) << "seek to frame " << target;
        EXPECT_TRUE(picture(s) == reference.frames[static_cast<size_t>(target)])
            << "seek to frame " << target;
    }
}

// Rates whose frame times fall between units: a third of a unit up or
// down (30000/1001), a twelfth (24000/1001), and a whole rate that needs
// no rounding.
INSTANTIATE_TEST_SUITE_P(Rates, GridTimes,
                         ::testing::Values(grid_case{"ntsc", "30000/1001", 30000, 1001},
                                           grid_case{"film", "24000/1001", 24000, 1001},
                                           grid_case{"whole_25", "25", 25, 1}),
                         [](const ::testing::TestParamInfo<grid_case> &info) {
                             return std::string(info.param.name);
                         });

// ---- the clock's origin

// A file whose first video payload is stamped 80 ms after the second's,
// as a stream that begins with a later picture is: the clock starts at
// the earliest of the first video packets. The frames and their pictures
// are FFmpeg's per packet from that time on, and the audio lies on the
// clock from its own start measured from that time.
TEST(ClockOrigin, TheEarliestOfTheFirstVideoPacketsStartsTheClock) {
    constexpr int rate = 22050, width = 64, height = 48;
    media::file_recipe recipe;
    recipe.video = media::video_recipe{"wmv2", width, height, "25", 12};
    recipe.audio = media::audio_recipe{"wmav2", rate, 2, 64000};
    recipe.seconds = 3;
    const std::string made = media::scratch_path("origin_made.wmv");
    ASSERT_TRUE(media::make_asf(made, recipe));
    std::vector<uint8_t> bytes = media::read_file(made);
    media::asf_layout layout = media::read_asf_layout(bytes);
    ASSERT_TRUE(layout.ok);
    // The video stream's first two media objects; the first one's payloads
    // all take the second's time plus 80 ms.
    std::vector<const media::asf_payload *> first;
    const media::asf_payload *second = nullptr;
    for (const media::asf_packet &packet : layout.packets)
        for (const media::asf_payload &p : packet.payloads) {
            if (p.stream != 1 || second)
                continue;
            if (first.empty() || p.object == first[0]->object)
                first.push_back(&p);
            else
                second = &p;
        }
    ASSERT_FALSE(first.empty());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->presentation_at, 0u);
    for (const media::asf_payload *p : first) {
        ASSERT_NE(p->presentation_at, 0u);
        media::set_presentation_ms(bytes, *p, second->presentation_ms + 80);
    }
    const std::string path = media::scratch_path("origin_late_first.wmv");
    ASSERT_TRUE(media::write_file(path, bytes));

    const media::packet_video packets = media::decode_video_packets(path);
    ASSERT_EQ(packets.frames.size(), 75u);
    ASSERT_NEAR(packets.times[0], second->presentation_ms / 1000.0 - layout.preroll_ms / 1000.0,
                0.0005)
        << "the second packet's time is the earliest";
    const std::vector<size_t> shown = frame_pictures(packets, 25);
    const std::optional<double> audio_start = media::first_audio_frame_time(path);
    ASSERT_TRUE(audio_start);
    clock_audio audio;
    audio.channels = 2;
    audio.samples = media::decode_audio(path, 2);
    audio.offset = std::llround((*audio_start - packets.times[0]) * rate);

    open_file f(path);
    ASSERT_NE(f.handle, nullptr) << f.error;
    video_info v = get_video_info(f.handle);
    audio_info a = get_audio_info(f.handle);
    EXPECT_EQ(v.frames, shown.size());
    EXPECT_EQ(a.samples, static_cast<uint32_t>(audio.frames()));
    std::vector<uint8_t> frame(size_t{width} * height * 3);
    for (uint32_t k = 0; k < v.frames && k < shown.size(); k++) {
        ASSERT_EQ(wm_video_read(f.handle, frame.data()), 1) << "frame " << k;
        // The first two frames' slots hold the early pictures whose own
        // times lie later, or none: from the first picture whose time is
        // in order on, each is FFmpeg's.
        if (k >= 2) {
            EXPECT_TRUE(frame == packets.frames[shown[k]]) << "frame " << k;
        }
    }
    std::vector<int16_t> pcm(size_t{a.samples} * 2);
    ASSERT_EQ(wm_audio_read(f.handle, pcm.data(), static_cast<int32_t>(a.samples)),
              static_cast<int32_t>(a.samples));
    EXPECT_EQ(first_difference(audio, 0, pcm, a.samples), -1);
    std::printf("[ figures  ] %u frames, %u sample frames, audio from sample frame %lld\n",
                v.frames, a.samples, static_cast<long long>(audio.offset));
}

// ---- an object running past its parent

// The File Properties Object's size changed to reach exactly to the
// header's end (it then holds the objects after it) or one byte past it:
// the first is read, the second refused, whatever lies beyond the header.
TEST(HeaderObjects, AnObjectRunningPastTheHeaderIsRefused) {
    static const uint8_t file_properties_id[16] = {0xa1, 0xdc, 0xab, 0x8c, 0x47, 0xa9, 0xcf, 0x11,
                                                   0x8e, 0xe4, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65};
    media::file_recipe recipe;
    recipe.audio = media::audio_recipe{};
    recipe.seconds = 1;
    const std::string made = media::scratch_path("header_objects.wma");
    ASSERT_TRUE(media::make_asf(made, recipe));
    const std::vector<uint8_t> original = media::read_file(made);
    const media::asf_layout layout = media::read_asf_layout(original);
    ASSERT_TRUE(layout.ok);
    const size_t header_end = layout.data_start - 50;
    auto found = std::search(original.begin(), original.end(), std::begin(file_properties_id),
                             std::end(file_properties_id));
    ASSERT_NE(found, original.end());
    const size_t at = static_cast<size_t>(found - original.begin());
    struct size_case {
        const char *name;
        uint64_t size;
        bool read;
    };
    const size_case cases[] = {{"as_written", 104, true},
                               {"to_the_header_end", header_end - at, true},
                               {"one_byte_past_the_header_end", header_end - at + 1, false},
                               {"into_the_packets", header_end - at + 60, false}};
    for (const size_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = original;
        for (int i = 0; i < 8; i++)
            bytes[at + 16 + static_cast<size_t>(i)] = static_cast<uint8_t>(c.size >> (8 * i));
        const std::string path = media::scratch_path(std::string("header_") + c.name + ".wma");
        ASSERT_TRUE(media::write_file(path, bytes));
        ffrt::asf_header header;
        ASSERT_TRUE(ffrt::read_asf_header(path, header));
        EXPECT_EQ(header.have_properties, c.read);
        ffrt::file_properties properties;
        EXPECT_EQ(ffrt::read_file_properties(path, properties), c.read);
        if (c.read) {
            EXPECT_EQ(header.properties.play_duration, layout.play_duration);
            EXPECT_EQ(header.properties.preroll, layout.preroll_ms);
            EXPECT_TRUE(header.properties.seekable);
        }
    }
}

} // namespace

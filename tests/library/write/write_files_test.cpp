// Files written through libtessra.so on the FFmpeg runtime, one for each
// catalogued codec with video and audio, video only and audio only:
// checked with FFmpeg (streams, codecs, counts, frame times, attributes
// under their ASF names), by decoding (PSNR of every frame, the tone's
// frequency, level and place), and read back through wm_open.
#include "asf_attributes.h"
#include "host.h"
#include "tone.h"
#include "write_host.h"

#include <algorithm>
#include <cstdio>

namespace {

// The name becomes the output file's name and the test's suffix, so it has to be unique and made
// only of letters, digits and underscores, which is all GoogleTest accepts in a parameter name.
struct write_case {
    const char *name;
    write_request request;
};

// A request for two seconds of video. sample_rate keeps its default of 0, which means no audio,
// and attributes stays false, so a video-only case skips the text checks.
write_request video(uint32_t fourcc, int width, int height, double rate, int bits = 24) {
    write_request q;
    q.fourcc = fourcc;
    q.width = width;
    q.height = height;
    q.frame_rate = rate;
    q.bits_per_pixel = bits;
    // 320x240 at 30 frames a second gives 320 * 240 * 30 * 3 = 6,912,000 bits a second. The
    // product is a double because of the rate, and the cast drops any fraction.
    q.video_bitrate = static_cast<uint32_t>(width * height * rate * 3); // ~3 bits a pixel
    q.seconds = 2;
    return q;
}

// Adds sound and the six texts to a request taken by value, so the caller's copy is untouched.
// Given an empty write_request the width stays 0, which makes an audio-only case; that is also why
// the length is set again here, as the default is one second.
write_request with_audio(write_request q, uint32_t tag, uint32_t rate, uint32_t channels,
                         uint32_t bitrate) {
    q.format_tag = tag;
    q.sample_rate = rate;
    q.channels = channels;
    q.audio_bitrate = bitrate;
    q.attributes = true;
    q.seconds = 2;
    return q;
}

// Besides pairing the codecs, the rows vary what the host hands over: 32-bit pixels, odd sizes
// such as 175x97, a fractional rate and mono sound. Texts are stored only in rows built by
// with_audio.
const write_case cases[] = {
    {"wmv2_wma2", with_audio(video(FOURCC_WMV2, 320, 240, 30), TAG_WMA2, 44100, 2, 128000)},
    {"wmv1_wma1",
     with_audio(video(FOURCC_WMV1, 176, 144, 30000.0 / 1001, 32), TAG_WMA1, 22050, 1, 32000)},
    {"mp43_wma2", with_audio(video(FOURCC_MP43, 170, 131, 25), TAG_WMA2, 48000, 2, 192000)},
    {"mp42_wma1", with_audio(video(FOURCC_MP42, 160, 120, 15), TAG_WMA1, 16000, 1, 24000)},
    {"wmv2_video", video(FOURCC_WMV2, 256, 144, 25)},
    {"wmv1_video", video(FOURCC_WMV1, 320, 240, 30)},
    {"mp43_video", video(FOURCC_MP43, 175, 97, 12, 32)},
    {"mp42_video", video(FOURCC_MP42, 128, 96, 10)},
    {"wma2_audio", with_audio(write_request{}, TAG_WMA2, 44100, 2, 64000)},
    {"wma1_audio", with_audio(write_request{}, TAG_WMA1, 11025, 2, 32000)},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// write_case. Without it a failure would show the parameter as raw bytes.
void PrintTo(const write_case &c, std::ostream *out) {
    *out << c.name;
}

class WriteFile : public ::testing::TestWithParam<write_case> {
  protected:
    // One file per case, so cases do not overwrite each other. Audio-only cases get the .wmv
    // ending too.
    static std::string path_of(const write_case &c) {
        return media::scratch_path(std::string(c.name) + ".wmv");
    }
};

// Where a figure for the report goes: one line per file.
void report(const write_case &c, const std::string &text) {
    std::printf("[ figures  ] %s: %s\n", c.name, text.c_str());
}

// Compares the video stream with what write_file handed over, first by ffprobe's packet list and
// then by decoding. A failed ASSERT leaves only this helper; the calling test goes on to its audio
// and read-back checks.
void check_video(const write_case &c, const std::string &path, const written &w,
                 const probed_stream &s) {
    const write_request &q = c.request;
    EXPECT_EQ("video", s.type);
    EXPECT_EQ(q.fourcc, s.codec_tag);
    EXPECT_EQ(q.width, s.width);
    EXPECT_EQ(q.height, s.height);
    // The count is settled before the loops, because both index by frame and a lost or doubled
    // frame would shift every later comparison.
    ASSERT_EQ(static_cast<size_t>(w.frames), s.packet_ms.size());
    for (size_t k = 0; k < s.packet_ms.size(); k++)
        ASSERT_EQ(frame_ms(static_cast<int64_t>(k), q.frame_rate), s.packet_ms[k]) << "frame " << k;
    // Decoding has to start from a key frame, as there is no earlier picture to build on.
    EXPECT_TRUE(s.key.at(0));

    media::decoded_video decoded = media::decode_video(path);
    ASSERT_EQ(static_cast<size_t>(w.frames), decoded.frames.size());
    // Starting at 99 caps the reported minimum, so a frame that matches exactly, with an unbounded
    // PSNR, still prints as a plain number.
    double lowest = 99, sum = 0;
    for (size_t k = 0; k < decoded.frames.size(); k++) {
        double p = psnr(decoded.frames[k], w.pictures[k]);
        lowest = std::min(lowest, p);
        sum += p;
    }
    EXPECT_GT(lowest, 30) << "PSNR of the worst frame";
    char text[160];
    std::snprintf(text, sizeof text,
                  "%lld frames written, %zu in the file, PSNR min %.1f mean %.1f dB",
                  static_cast<long long>(w.frames), decoded.frames.size(), lowest,
                  sum / static_cast<double>(decoded.frames.size()));
    report(c, text);
}

// Checks the stream's declared format, then measures the decoded tone channel by channel. Codec
// loss rules out comparing samples with the input, so frequency, level and position stand in for
// it.
void check_audio(const write_case &c, const std::string &path, const written &w,
                 const probed_stream &s) {
    const write_request &q = c.request;
    EXPECT_EQ("audio", s.type);
    EXPECT_EQ(q.format_tag, s.codec_tag);
    EXPECT_EQ(static_cast<int>(q.sample_rate), s.sample_rate);
    EXPECT_EQ(static_cast<int>(q.channels), s.channels);
    EXPECT_EQ(q.audio_bitrate, s.bit_rate); // the format the request named exactly

    int channels = static_cast<int>(q.channels), rate = static_cast<int>(q.sample_rate);
    std::vector<int16_t> pcm = media::decode_audio(path, channels);
    // pcm is interleaved, so its size is divided by the channels to count sample frames. With
    // 88,200 handed over, a decode of 88,200 to 90,247 passes.
    int64_t decoded = static_cast<int64_t>(pcm.size()) / channels;
    EXPECT_GE(decoded, w.sample_frames) << "every sample frame handed over is in the file";
    EXPECT_LT(decoded, w.sample_frames + 2048) << "and no more than the last frame's filling";
    std::string figures;
    for (int ch = 0; ch < channels; ch++) {
        std::vector<double> x;
        // Stopping at the smaller count keeps the last codec frame's filling out of the
        // measurement, and keeps the index inside pcm if the decode came out short, since the
        // check above does not stop the test.
        for (int64_t i = 0; i < std::min(decoded, w.sample_frames); i++)
            x.push_back(pcm[static_cast<size_t>(i * channels + ch)] / 32768.0);
        // The middle three quarters, leaving out the start and end of the sound. For 88,200
        // samples this is 11,025 up to 77,175.
        int64_t from = x.size() / 8, to = x.size() * 7 / 8;
        std::vector<double> middle = tone::stretch(x, from, to);
        double f = tone::measured_frequency(middle, rate);
        // A sine of peak A has an RMS of A / sqrt(2), so the quotient is 1.0 when the level is
        // kept. The 0.05 allowed below is a little over 0.4 dB.
        double level = tone::rms(middle) / (tone::amplitude / std::sqrt(2.0));
        EXPECT_NEAR(tone::frequency(ch), f, tone::frequency(ch) * 0.005) << "channel " << ch;
        EXPECT_NEAR(1.0, level, 0.05) << "channel " << ch;
        // A sine looks the same again after a full period, so a shift is only unambiguous below
        // half of one. At 44,100 Hz a 441 Hz tone has a period of 100 samples, which gives 50 - 1
        // = 49.
        int half_period = static_cast<int>(rate / tone::frequency(ch) / 2) - 1;
        EXPECT_EQ(0, tone::best_lag(x, ch, rate, from, to, half_period)) << "channel " << ch;
        char text[120];
        std::snprintf(text, sizeof text, "%s channel %d %.1f Hz (of %.0f) level %.3f",
                      ch ? ";" : "", ch, f, tone::frequency(ch), level);
        figures += text;
    }
    char text[120];
    std::snprintf(text, sizeof text, "%lld sample frames written, %lld decoded; ",
                  static_cast<long long>(w.sample_frames), static_cast<long long>(decoded));
    report(c, text + figures);
}

// Looks at the texts twice: as stored in the header bytes under their ASF names, and as FFmpeg
// reports them under its own keys.
void check_attributes(const std::string &path) {
    std::vector<asf::text_attribute> in_file = asf::text_attributes(media::read_file(path));
    std::vector<std::pair<std::string, std::string>> tags = probe_tags(path);
    for (const named_text &t : write_texts()) {
        auto named =
            std::find_if(in_file.begin(), in_file.end(),
                         [&](const asf::text_attribute &a) { return a.name == t.asf_name; });
        ASSERT_NE(in_file.end(), named) << t.asf_name << " is in the header";
        // Each char is widened to one UTF-16 unit, which is right only while the texts of
        // write_texts() are plain ASCII.
        EXPECT_EQ(std::u16string(t.text.begin(), t.text.end()), named->value) << t.asf_name;
        // Two bytes a character plus a two-byte terminator: a text of 5 characters takes 12 bytes.
        // A larger count would mean padding was stored with it.
        EXPECT_EQ((t.text.size() + 1) * 2, named->value_bytes) << t.asf_name << ": the text only";
        auto tag = std::find_if(tags.begin(), tags.end(),
                                [&](const auto &p) { return p.first == t.ffmpeg_key; });
        ASSERT_NE(tags.end(), tag) << t.ffmpeg_key << " for FFmpeg";
        EXPECT_EQ(t.text, tag->second);
    }
}

// The file read back through the library: geometry, rate, counts and
// texts as written, every frame and sample frame FFmpeg's.
void check_read_back(const std::string &path, const write_request &q, const written &w) {
    open_file f(path);
    ASSERT_TRUE(f.handle) << f.error;
    if (q.width) {
        video_info v = get_video_info(f.handle);
        EXPECT_EQ(q.width, v.width);
        EXPECT_EQ(q.height, v.height);
        EXPECT_EQ(static_cast<uint32_t>(w.frames), v.frames);
        // At 30 frames a second the tolerance is 0.003, while 30000/1001 lies about 0.03 away, so
        // the two rates cannot pass for each other.
        EXPECT_NEAR(q.frame_rate, v.rate, q.frame_rate * 1e-4);
        // The reference is FFmpeg's decode of this same file, not the pictures written. The codec
        // is lossy, but both readers start from the same packets and must agree to the byte.
        media::decoded_video reference = media::decode_video(path);
        std::vector<uint8_t> frame(static_cast<size_t>(v.width) * v.height * 3);
        for (size_t k = 0; k < reference.frames.size(); k++) {
            ASSERT_EQ(1, wm_video_read(f.handle, frame.data()));
            ASSERT_TRUE(frame == reference.frames[k]) << "frame " << k;
        }
    }
    if (q.sample_rate) {
        audio_info a = get_audio_info(f.handle);
        EXPECT_EQ(q.sample_rate, a.format.nSamplesPerSec);
        EXPECT_EQ(q.channels, a.format.nChannels);
        EXPECT_EQ(16, a.format.wBitsPerSample);
        EXPECT_GE(static_cast<int64_t>(a.samples), w.sample_frames);
        clock_audio reference =
            reference_audio(path, static_cast<int>(q.channels), static_cast<int>(q.sample_rate));
        // Sized for the frames written, not for a.samples, which may include the last codec
        // frame's filling. One call must deliver them all.
        std::vector<int16_t> pcm(static_cast<size_t>(w.sample_frames) * q.channels);
        ASSERT_EQ(static_cast<int32_t>(w.sample_frames),
                  wm_audio_read(f.handle, pcm.data(), static_cast<int32_t>(w.sample_frames)));
        EXPECT_EQ(-1, first_difference(reference, 0, pcm, w.sample_frames));
    }
    if (q.attributes) {
        char text[256];
        // The order must match write_texts(), because the loop pairs getter and text by index; a
        // text added there needs a getter here. Each text must also fit the 256-byte buffer with
        // its terminator.
        int32_t (*const getters[])(wm_handle *, char *) = {wm_get_title,     wm_get_author,
                                                           wm_get_copyright, wm_get_description,
                                                           wm_get_genre,     wm_get_year};
        for (size_t i = 0; i < write_texts().size(); i++) {
            EXPECT_EQ(1, getters[i](f.handle, text)) << write_texts()[i].asf_name;
            EXPECT_EQ(write_texts()[i].text, text);
        }
    }
}

TEST_P(WriteFile, HoldsWhatWasWrittenForFFmpegAndForTheLibrary) {
    const write_case &c = GetParam();
    const write_request &q = c.request;
    std::string path = path_of(c);
    written w = write_file(path, q);
    ASSERT_TRUE(w.created) << w.error;
    EXPECT_EQ(0, w.refused_writes);
    EXPECT_EQ(1, w.closed);

    std::vector<probed_stream> streams = probe_streams(path);
    // Two for wmv2_wma2, one for wma2_audio. Stopping on a mismatch makes streams[0] and
    // streams.back() below valid, with video expected as the first stream.
    size_t expected = (q.width ? 1 : 0) + (q.sample_rate ? 1 : 0);
    ASSERT_EQ(expected, streams.size());
    if (q.width)
        check_video(c, path, w, streams[0]);
    if (q.sample_rate)
        check_audio(c, path, w, streams.back());
    if (q.attributes)
        check_attributes(path);
    check_read_back(path, q, w);
}

INSTANTIATE_TEST_SUITE_P(Codecs, WriteFile, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Video alone of one or two frames: too short for FFmpeg's demuxer to find
// a rate from its frames, it reads back by the rate the file records.
TEST(WriteShortVideo, ReadsBackEveryFrameAtTheRateWritten) {
    const struct {
        int frames;
        double rate;
    } shorts[] = {{1, 25}, {2, 30000.0 / 1001}, {2, 15}, {1, 50.0 / 3}};
    for (const auto &s : shorts) {
        SCOPED_TRACE(std::to_string(s.frames) + " frames at " + std::to_string(s.rate) + " fps");
        write_request q = video(FOURCC_WMV2, 64, 48, s.rate);
        // Exactly the time of the wanted frames, for instance 1 / 25 = 0.04 s. The request has
        // neither audio nor texts, so check_read_back runs only its video part.
        q.seconds = s.frames / s.rate;
        std::string path = media::scratch_path("short_video.wmv");
        written w = write_file(path, q);
        ASSERT_TRUE(w.created) << w.error;
        ASSERT_EQ(s.frames, w.frames);
        EXPECT_EQ(1, w.closed);
        check_read_back(path, q, w);
    }
}

// The television rates, given as fractions or as decimals, read back from
// files too short to measure exactly as n/1001, and the header records
// them under the runtime's own name, not under the name Windows Media
// keeps a DWORD in.
TEST(WriteShortVideo, TelevisionRatesReadBackExactly) {
    const struct {
        double given;
        double exact;
        const char *recorded;
    } rates[] = {{30000.0 / 1001, 30000.0 / 1001, "30000/1001"},
                 {29.97, 30000.0 / 1001, "30000/1001"},
                 {24000.0 / 1001, 24000.0 / 1001, "24000/1001"}};
    for (const auto &r : rates) {
        for (int frames = 1; frames <= 3; frames++) {
            SCOPED_TRACE(std::to_string(frames) + " frames at " + r.recorded);
            write_request q = video(FOURCC_WMV1, 64, 48, r.given);
            // Ends halfway through the last frame's time, so rounding in the division cannot tip
            // the frame count: three frames ask for 2.5 frame times.
            q.seconds = (frames - 0.5) / r.given;
            std::string path = media::scratch_path("short_television.wmv");
            written w = write_file(path, q);
            ASSERT_TRUE(w.created) << w.error;
            ASSERT_EQ(frames, w.frames);
            std::vector<std::pair<std::string, std::string>> tags = probe_tags(path);
            // Returns tags.end() for an absent name, so presence is asserted before the value is
            // read.
            auto named = [&](const std::string &name) {
                return std::find_if(tags.begin(), tags.end(),
                                    [&](const auto &t) { return t.first == name; });
            };
            ASSERT_NE(tags.end(), named("tessra/VideoFrameRate"));
            EXPECT_EQ(r.recorded, named("tessra/VideoFrameRate")->second);
            EXPECT_EQ(tags.end(), named("WM/VideoFrameRate"));
            open_file f(path);
            ASSERT_TRUE(f.handle) << f.error;
            video_info v = get_video_info(f.handle);
            EXPECT_EQ(static_cast<uint32_t>(frames), v.frames);
            // 29.97 and 30000/1001 differ by about 0.00003, far more than 1e-9, so a file written
            // with the decimal passes only if the exact fraction comes back.
            EXPECT_NEAR(r.exact, v.rate, 1e-9);
        }
    }
}

} // namespace

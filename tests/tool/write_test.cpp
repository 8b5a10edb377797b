// tessra make, transcode and codecs: files written through the FFmpeg
// runtime, read back with the command itself and with FFmpeg.
#include "tool_test.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cmath>

namespace {

// Runs the command itself to read a file back, and gives its entry in the JSON array that "info
// --json" prints. A non-zero exit gives a null value, which callers test with is_null or
// is_object; exit 0 with output that is not JSON, or with an empty array, throws and so fails the
// test.
nlohmann::json info_of(const std::string &path) {
    command_result result = run_tessra({"info", "--json", path});
    if (result.status != 0)
        return nlohmann::json();
    return nlohmann::json::parse(result.out).at(0);
}

// PSNR (dB) of two BGR24 pictures of the same size.
double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    double sum = 0;
    // The loop runs over a's length and indexes b without a check, so callers must pass pictures
    // of equal size. Bytes are widened to double before the subtraction, which keeps negative
    // differences exact.
    for (size_t i = 0; i < a.size(); i++)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    // Equal pictures would divide by zero below. 99 stands in as a finite ceiling: at 160x120, a
    // single byte off by one already gives about 95.7 dB.
    if (sum == 0)
        return 99;
    // The mean square error is sum / a.size(), folded into the quotient. If each byte is off by
    // one, the result is 10 * log10(65025), about 48.1 dB.
    return 10 * std::log10(255.0 * 255.0 * a.size() / sum);
}

// One parameter set of the Make tests. It is filled by position in the list below, so the order of
// the members matters. Nothing derives video and audio from options: they state which streams
// those options must produce, and have to be kept in step by hand.
struct make_case {
    const char *name;
    std::vector<std::string> options;
    bool video, audio;
    // Of the video, when there is one:
    const char *fourcc = "WMV2";
    // 2 s at 25 frames a second, the rate a file gets when no --rate is given.
    uint32_t frames = 50;
    const char *rate_ratio = "25";
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of make_case. Without it a failure would show the struct as raw bytes.
void PrintTo(const make_case &c, std::ostream *out) {
    *out << c.name;
}

class Make : public ::testing::TestWithParam<make_case> {};

TEST_P(Make, InfoReadsWhatWasMade) {
    const make_case &c = GetParam();
    // The case name is part of the file name, so each case writes a file of its own.
    std::string out = media::scratch_path(std::string("made_") + c.name + ".wmv");
    std::vector<std::string> arguments = {"make",      out,    "--size",  "176x144",
                                          "--seconds", "2",    "--title", "Made \"here\"",
                                          "--year",    "2025", "-y"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    command_result made = run_tessra(arguments);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    // The printed sound count is exact, 2 s x 44100 = 88200, whereas the count read from the file
    // below is only near that. A stream left out is still reported, as 0.
    EXPECT_EQ(made.out, out + ": " + std::to_string(c.video ? c.frames : 0) + " frames, " +
                            (c.audio ? "88200" : "0") + " sample frames\n");

    nlohmann::json info = info_of(out);
    ASSERT_FALSE(info.is_null());
    EXPECT_EQ(info["attributes"]["title"], "Made \"here\"");
    EXPECT_EQ(info["attributes"]["year"], "2025");
    if (c.video) {
        EXPECT_EQ(info["video"]["width"], 176);
        EXPECT_EQ(info["video"]["height"], 144);
        EXPECT_EQ(info["video"]["frame_rate_ratio"], c.rate_ratio);
        EXPECT_EQ(info["video"]["frame_count"], c.frames);
        EXPECT_EQ(info["streams"][0]["fourcc"], c.fourcc);
        // The pattern moves: neighbouring frames differ, as FFmpeg decodes them.
        media::decoded_video decoded = media::decode_video(out);
        // Stops here on a wrong count, because frames 10 and 11 are indexed next.
        ASSERT_EQ(decoded.frames.size(), c.frames);
        // Under 30 dB means a mean square error above about 65. A frozen picture would score far
        // higher and fail.
        EXPECT_LT(psnr(decoded.frames[10], decoded.frames[11]), 30);
    } else {
        // Indexing a non-const JSON object inserts null for a key it lacks, so this passes both
        // for an explicit null and for an absent key.
        EXPECT_TRUE(info["video"].is_null());
    }
    if (c.audio) {
        EXPECT_EQ(info["audio"]["sample_rate"], 44100);
        EXPECT_EQ(info["audio"]["channels"], 2);
        // The encoder rounds up to its own frames of sound.
        EXPECT_NEAR(info["audio"]["sample_frame_count"].get<double>(), 88200, 4096);
    } else {
        EXPECT_TRUE(info["audio"].is_null());
    }
}

// The last function turns each case name into the test's name, so names must be unique and hold
// only letters, digits and underscores. In the ratio case 2 s x 30000/1001 is 59.94, and 60 frames
// are expected.
INSTANTIATE_TEST_SUITE_P(
    Streams, Make,
    ::testing::Values(
        make_case{"video_and_audio", {}, true, true},
        make_case{"video_only", {"--audio", "none"}, true, false},
        make_case{"audio_only", {"--video", "none", "--audio", "0x160:44100:2"}, false, true},
        // FOURCCs in any case; a rate as a ratio, 2 s of it 60 frames.
        make_case{"lower_case_fourcc_at_ntsc_rate",
                  {"--video", "wmv1", "--rate", "30000/1001", "--audio", "none"},
                  true,
                  false,
                  "WMV1",
                  60,
                  "30000/1001"}),
    [](const ::testing::TestParamInfo<make_case> &info) { return info.param.name; });

TEST(MakeCounts, OneFrameIsSingular) {
    std::string out = media::scratch_path("made_one_frame.wmv");
    // 0.04 s at the default 25 frames a second is exactly one frame.
    command_result made = run_tessra({"make", "-y", out, "--seconds", "0.04", "--audio", "none"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, out + ": 1 frame, 0 sample frames\n");
}

// Without video the sound goes in tenths of a second; below 10 Hz a tenth
// holds no whole sample frame. The FFmpeg runtime takes no PCM below
// 1,000 Hz (no codec format has the rate, so the writer would have to
// resample it), so the command fails at once and leaves no file.
TEST(MakeSound, RateBelowTenHertzWithoutVideo) {
    std::string out = media::scratch_path("made_5_hz.wma");
    command_result made = run_tessra(
        {"make", "-y", out, "--video", "none", "--audio", "0x161:5:2", "--seconds", "2"});
    EXPECT_NE(made.status, 0);
    EXPECT_NE(made.err.find("AddAudioStream failed"), std::string::npos) << made.err;
    EXPECT_NE(access(out.c_str(), F_OK), 0);
}

TEST(Transcode, RoundTripKeepsFramesSoundAndAttributes) {
    const test_file &in = av_file();
    std::string out = media::scratch_path("transcoded.wmv");
    // 2,000,000 b/s over 160x120 at 25 frames a second is about 4 bits a pixel, which leaves room
    // for the 30 dB floor below. No --audio is given, so the sound codec has to follow the source.
    command_result result = run_tessra(
        {"transcode", "-y", in.path, out, "--video", "WMV1", "--video-bitrate", "2000000"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    nlohmann::json before = info_of(in.path), after = info_of(out);
    ASSERT_FALSE(after.is_null());
    EXPECT_EQ(after["video"]["width"], before["video"]["width"]);
    EXPECT_EQ(after["video"]["height"], before["video"]["height"]);
    EXPECT_EQ(after["video"]["frame_rate"], before["video"]["frame_rate"]);
    EXPECT_EQ(after["video"]["frame_count"], before["video"]["frame_count"]);
    EXPECT_EQ(after["audio"]["sample_rate"], before["audio"]["sample_rate"]);
    EXPECT_EQ(after["audio"]["channels"], before["audio"]["channels"]);
    EXPECT_NEAR(after["audio"]["sample_frame_count"].get<double>(),
                before["audio"]["sample_frame_count"].get<double>(), 4096);
    // The whole objects are compared, so an attribute added fails as surely as one lost or
    // altered.
    EXPECT_EQ(after["attributes"], before["attributes"]);

    // Every frame, right way up, close to the original's.
    media::decoded_video decoded = media::decode_video(out);
    ASSERT_EQ(decoded.frames.size(), in.video.frames.size());
    // Keeps the lowest score rather than a mean, so that one bad frame cannot hide among good
    // ones. 99 is what psnr gives for equal pictures.
    double worst = 99;
    for (size_t i = 0; i < decoded.frames.size(); i++)
        worst = std::min(worst, psnr(decoded.frames[i], in.video.frames[i]));
    EXPECT_GT(worst, 30) << "the worst frame's PSNR";
    std::string codecs;
    // ffprobe gives a reading independent of the command's own info: one codec name a line in
    // stream order, which also pins video before audio.
    ASSERT_TRUE(media::run(
        {"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", out},
        &codecs));
    EXPECT_EQ(codecs, "wmv1\nwmav2\n");
}

// The codec has formats of some rates, channels and bit rates only: the
// command says what was written where it is not what was asked.
TEST(MakeSettings, SaysWhatDiffersFromTheRequest) {
    // Each options list is one flag and its value, so options[1] labels a failure with the value
    // asked for. The three numbers are what the file must hold, not what was requested.
    const struct {
        std::vector<std::string> options;
        std::string said; // after "tessra make: OUT: "; "" for nothing
        int rate, channels, bit_rate;
    } cases[] = {
        {{"--audio", "0x161:96000:2"},
         "the audio is written at 44100 Hz, not the 96000 Hz asked: the codec's nearest format",
         44100,
         2,
         128000},
        {{"--audio", "0x161:11025:1"},
         "the audio is written at 16000 Hz, not the 11025 Hz asked: the codec's nearest format",
         16000,
         1,
         48000},
        {{"--audio-bitrate", "1"},
         "the audio is written at 48 kb/s, not the 1 b/s asked: the codec's nearest format",
         44100,
         2,
         48000},
        {{"--audio-bitrate", "64000"}, "", 44100, 2, 64000},
    };
    for (const auto &c : cases) {
        // All cases share this path; -y lets each replace the file before it.
        std::string out = media::scratch_path("asked.wmv");
        std::vector<std::string> arguments = {"make",  "-y",        out, "--size",
                                              "64x48", "--seconds", "1"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        command_result made = run_tessra(arguments);
        ASSERT_EQ(made.status, 0) << made.err;
        // An empty said demands a silent standard error: 64000 b/s is met exactly, so no note may
        // appear.
        EXPECT_EQ(made.err, c.said.empty() ? "" : "tessra make: " + out + ": " + c.said + "\n");
        nlohmann::json streams = info_of(out)["streams"];
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[1]["sample_rate"], c.rate) << c.options[1];
        EXPECT_EQ(streams[1]["channels"], c.channels) << c.options[1];
        EXPECT_EQ(streams[1]["bit_rate"], c.bit_rate) << c.options[1];
    }
}

// Without --video-bitrate or --audio-bitrate, the source's bit rates.
TEST(Transcode, KeepsTheSourcesBitRates) {
    std::string source = media::scratch_path("rates.wmv");
    ASSERT_TRUE(media::run({"ffmpeg", "-v",    "error", "-y",
                            "-f",     "lavfi", "-i",    "testsrc2=size=160x120:rate=25:duration=10",
                            "-f",     "lavfi", "-i",    "sine=duration=10",
                            "-c:v",   "wmv2",  "-b:v",  "100k",
                            "-c:a",   "wmav2", "-b:a",  "32k",
                            "-ac",    "1",     source}));
    // The baseline is the rate the command reports for the source, not the 100k asked of FFmpeg,
    // so both sides of the comparison are read the same way.
    double source_video = info_of(source)["streams"][0]["bit_rate"].get<double>();
    std::string kept = media::scratch_path("rates_kept.wmv"),
                asked = media::scratch_path("rates_asked.wmv");
    ASSERT_EQ(run_tessra({"transcode", "-y", source, kept}).status, 0);
    ASSERT_EQ(run_tessra({"transcode", "-y", source, asked, "--video-bitrate", "1000000",
                          "--audio-bitrate", "64000"})
                  .status,
              0);
    nlohmann::json kept_streams = info_of(kept)["streams"],
                   asked_streams = info_of(asked)["streams"];
    double kept_video = kept_streams[0]["bit_rate"].get<double>();
    EXPECT_LT(kept_video, source_video * 1.5) << source_video;
    // If --video-bitrate had no effect, both files would have about the same rate and this would
    // fail. Video rates are compared within margins, the audio ones below exactly.
    EXPECT_GT(asked_streams[0]["bit_rate"].get<double>(), kept_video * 2);
    EXPECT_EQ(kept_streams[1]["bit_rate"], 32000);
    EXPECT_EQ(asked_streams[1]["bit_rate"], 64000);
}

TEST(Transcode, RefusesToWriteOverItsInput) {
    const std::string path = av_file().path;
    command_result result = run_tessra({"transcode", path, path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "tessra transcode: " + path + ": is the input file; write to another file\n");
    // av_file is made once per process and shared with other tests, so the refusal must leave it
    // readable.
    EXPECT_TRUE(info_of(path).is_object());
}

TEST(Transcode, AnUnknownCodecLeavesNoFile) {
    std::string out = media::scratch_path("unknown_codec.wmv");
    command_result result = run_tessra({"transcode", av_file().path, out, "--video", "XVID"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "tessra transcode: " + out + ": no video codec XVID ('tessra codecs' lists them)\n");
    // The refusal must not leave even an empty output file behind.
    EXPECT_NE(access(out.c_str(), F_OK), 0);
}

TEST(Codecs, BothCataloguesAndTheEncoder) {
    command_result result = run_tessra({"codecs"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The spaces on both sides make this match a whole column entry, not part of a longer word.
    EXPECT_NE(result.out.find("  WMV1  "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  WMV2  "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  0x0160  "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  0x0161  "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nencoder: usable\n"), std::string::npos) << result.out;

    command_result json = run_tessra({"codecs", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    nlohmann::json parsed = nlohmann::json::parse(json.out);
    ASSERT_FALSE(parsed["video_codecs"].empty());
    // Position matters here: the first entry is the codec the make cases above get when they name
    // none.
    EXPECT_EQ(parsed["video_codecs"][0]["fourcc"], "WMV2");
    EXPECT_EQ(parsed["video_codecs"][0]["bits_per_pixel"], 24);
    // The audio entry may stand anywhere in the list, but tag and name must match in the same
    // entry. JSON carries the tag as a number, where the text output prints 0x0161.
    bool wma2 = false;
    for (const nlohmann::json &codec : parsed["audio_codecs"])
        wma2 = wma2 || (codec["format_tag"] == 0x161 && codec["name"] == "Windows Media Audio V2");
    EXPECT_TRUE(wma2) << parsed;
    EXPECT_EQ(parsed["encoder_usable"], true);
}

} // namespace

// tessra info: what the library reads from real files, as text and as JSON.
#include "tool_test.h"

#include "tessra.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace {

// The six attributes the test file was made with, as the command names them.
const std::vector<std::pair<std::string, std::string>> made_attributes = {
    {"title", "Tessra \"test\" clip"},
    {"author", "Ada Lovelace"},
    {"copyright", "(c) nobody"},
    {"description", "two seconds, on two lines\nhere"},
    {"genre", "Test"},
    {"year", "2024"}};

// Both members start zeroed, and that is what a test gets back when the file can't be opened.
struct library_view {
    wm_wave_format format{};
    uint32_t samples = 0;
};

// What the library itself reports of the file's audio.
library_view audio_seen_by_library(const std::string &path) {
    // A failed open leaves the zeroed view and drops the error text, so a caller that depends on
    // the numbers has to check for a sample count above zero.
    library_view view;
    const char *error = nullptr;
    wm_handle *handle = wm_open(path.c_str(), &error);
    if (handle) {
        wm_audio_info(handle, &view.format, &view.samples);
        wm_close(handle);
    }
    return view;
}

// Gives 0 when stat fails, so a missing file can't be told from an empty one here.
uint64_t file_bytes(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

TEST(Info, TextShowsGeometryRateCountsAudioAndAttributes) {
    const test_file &file = av_file();
    // Two seconds at 25 fps make 50 frames. The check is also a guard: make_test_file leaves the
    // frame list empty when the file could not be made, and the test then stops here.
    ASSERT_EQ(file.video.frames.size(), 50u);
    library_view audio = audio_seen_by_library(file.path);
    // The count comes from the library instead of being fixed at 88200 (2 s at 44100 Hz), since
    // encoded sound may run a little longer. Zero would mean the open failed.
    ASSERT_GT(audio.samples, 0u);

    // Standard error has to be empty as well as the status 0, so a warning on a good file would
    // fail the test too.
    command_result result = run_tessra({"info", file.path});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find(file.path + "\n"), std::string::npos) << result.out;
    // The duration follows from the two numbers before it: 50 frames / 25 fps = 2 s, shown with
    // three decimals as 0:02.000.
    EXPECT_NE(
        result.out.find("  video        160x120, 24 bits per pixel, 25 fps, 50 frames, 0:02.000\n"),
        std::string::npos)
        << result.out;
    // The file's codec, and what the library makes of it.
    EXPECT_NE(result.out.find("  audio        Windows Media Audio V8 (0x0161) as PCM, 44100 Hz, "
                              "2 channels, 16 bits, " +
                              std::to_string(audio.samples) + " sample frames, "),
              std::string::npos)
        << result.out;
    // What the header says: size, duration, and each stream's codec.
    EXPECT_NE(result.out.find("  file         "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(", 0:02.0"), std::string::npos) << result.out;
    // The searched text stops after the picture size because the line goes on, for instance with a
    // bit rate.
    EXPECT_NE(result.out.find("  stream 1     video, WMV2 (Windows Media Video 8), 160x120"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("  stream 2     audio, 0x0161 ("), std::string::npos) << result.out;
    // In text the quotes stand as they are, without backslashes; the JSON test covers the escaped
    // form.
    EXPECT_NE(result.out.find("  title        Tessra \"test\" clip\n"), std::string::npos);
    EXPECT_NE(result.out.find("  year         2024\n"), std::string::npos);
    // The header's other attributes after the six.
    EXPECT_NE(result.out.find("\n  attribute    WM/EncodingSettings: Lavf"), std::string::npos)
        << result.out;
}

TEST(Info, JsonParsesToTheLibrarysNumbersAndTexts) {
    const test_file &file = av_file();
    library_view audio = audio_seen_by_library(file.path);
    command_result result = run_tessra({"info", "--json", file.path});
    // This has to stop the test, because parse throws on output that is not valid JSON.
    ASSERT_EQ(result.status, 0) << result.err;
    nlohmann::json parsed = nlohmann::json::parse(result.out);
    // The top level is an array even for a single file, so a reader of the output handles one file
    // and several alike.
    ASSERT_TRUE(parsed.is_array());
    ASSERT_EQ(parsed.size(), 1u);
    const nlohmann::json &info = parsed[0];
    EXPECT_EQ(info["file"], file.path);
    EXPECT_EQ(info["video"]["width"], 160);
    EXPECT_EQ(info["video"]["height"], 120);
    EXPECT_EQ(info["video"]["bits_per_pixel"], 24);
    // The expected count is the number of frames the test's own decoding of the file produced, not
    // a number repeated from the command.
    EXPECT_EQ(info["video"]["frame_count"], file.video.frames.size());
    EXPECT_EQ(info["video"]["frame_rate"], 25.0);
    EXPECT_EQ(info["video"]["duration"], 2.0);
    // Two tags describe the sound: 1 is PCM, the form in which the library hands it out, while
    // codec holds 0x161, the form stored in the file.
    EXPECT_EQ(info["audio"]["format_tag"], 1);
    EXPECT_EQ(info["audio"]["codec"]["format_tag"], 0x161);
    EXPECT_EQ(info["audio"]["sample_rate"], 44100);
    EXPECT_EQ(info["audio"]["channels"], 2);
    EXPECT_EQ(info["audio"]["bits_per_sample"], 16);
    // Bytes in one sample frame: 2 channels * 16 bits / 8 = 4.
    EXPECT_EQ(info["audio"]["block_align"], 4);
    EXPECT_EQ(info["audio"]["sample_frame_count"], audio.samples);
    // The ratio is a string, and a whole rate is written without a denominator, so 25 fps gives
    // "25" and not "25/1".
    EXPECT_EQ(info["video"]["frame_rate_ratio"], "25");
    EXPECT_EQ(info["size"], file_bytes(file.path));
    // The header's play time, the encoder's last frame of sound included.
    EXPECT_NEAR(info["duration"].get<double>(), 2.0, 0.1);
    // The exact rate depends on the encoder, so any positive number will do.
    EXPECT_GT(info["bit_rate"].get<double>(), 0);
    // Entries follow the stream numbers of the text output: index 0 is stream 1, the video, and
    // index 1 is stream 2, the audio.
    const nlohmann::json &streams = info["streams"];
    ASSERT_EQ(streams.size(), 2u) << streams;
    EXPECT_EQ(streams[0]["type"], "video");
    EXPECT_EQ(streams[0]["fourcc"], "WMV2");
    EXPECT_EQ(streams[0]["codec_name"], "Windows Media Video 8");
    EXPECT_EQ(streams[0]["width"], 160);
    EXPECT_EQ(streams[0]["read"], true);
    EXPECT_EQ(streams[1]["type"], "audio");
    EXPECT_EQ(streams[1]["format_tag"], 0x161);
    EXPECT_EQ(streams[1]["sample_rate"], 44100);
    EXPECT_EQ(streams[1]["read"], true);
    // Play time of the decoded sound, which can differ from the header's duration above. With
    // 88200 sample frames it would be 88200 / 44100.0 = 2.0; the divisor is a double so that no
    // fraction is lost.
    EXPECT_DOUBLE_EQ(info["audio"]["duration"].get<double>(), audio.samples / 44100.0);
    // Quotes and a line break survive the escaping.
    for (const auto &attribute : made_attributes)
        EXPECT_EQ(info["attributes"][attribute.first], attribute.second) << attribute.first;
}

// The missing file stands between two good ones, which shows that the command goes on after a
// failure and keeps the order of its arguments.
TEST(Info, SeveralFilesWithOneMissing) {
    std::string missing = media::scratch_path("missing.wmv");
    command_result result =
        run_tessra({"info", "--json", odd_file().path, missing, av_file().path});
    // One failed file is enough for status 1, even though the other two were read.
    EXPECT_EQ(result.status, 1);
    // The whole of standard error is compared, so the failure must be reported once and the good
    // files must add nothing.
    EXPECT_EQ(result.err, "tessra info: " + missing + ": No such file or directory\n");
    // The failed file keeps its place in the array, as an error entry.
    nlohmann::json parsed = nlohmann::json::parse(result.out);
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[0]["file"], odd_file().path);
    EXPECT_EQ(parsed[0]["video"]["width"], 170);
    EXPECT_EQ(parsed[0]["video"]["frame_rate"], 25.0);
    // odd_file is made without an audio recipe; absent sound is a null, not a missing key or an
    // object of zeros.
    EXPECT_TRUE(parsed[0]["audio"].is_null());
    // Comparing the whole object fixes the entry to these two keys. A file that can't be opened
    // has no header to show, unlike the refused files further down.
    EXPECT_EQ(parsed[1],
              nlohmann::json({{"file", missing}, {"error", "No such file or directory"}}));
    EXPECT_EQ(parsed[2]["file"], av_file().path);
}

// Files written by Windows tools with streams the library passes over:
// a second audio stream of another rate, a video stream it does not
// decode. Each stream is listed with its codec, and marked.
TEST(Info, StreamsTheLibraryDoesNotReadAreListed) {
    // One expected entry of the streams array; read tells whether the library takes its audio or
    // video from that stream.
    struct expected_stream {
        int number;
        const char *type;
        const char *codec_name;
        bool read;
    };
    // In the first file the stream that is read is the second one, so a mark that simply went to
    // the first audio stream would fail.
    const struct {
        const char *file;
        std::vector<expected_stream> streams;
    } files[] = {
        {"audioscan__wma92-mbr.wma",
         {{1, "audio", "Windows Media Audio 9.2", false},
          {2, "audio", "Windows Media Audio V2", true}}},
        {"audioscan__wmv92-with-audio.wmv",
         {{1, "audio", "Windows Media Audio 9.2", true},
          {2, "video", "Windows Media Video 9", false}}},
    };
    for (const auto &f : files) {
        command_result result = run_tessra({"info", "--json", windows_file(f.file)});
        ASSERT_EQ(result.status, 0) << f.file << ": " << result.err;
        nlohmann::json streams = nlohmann::json::parse(result.out).at(0)["streams"];
        // The sizes must agree before the loop, because indexing a non-const JSON array past its
        // end adds null entries instead of failing.
        ASSERT_EQ(streams.size(), f.streams.size()) << f.file << ": " << streams;
        for (size_t i = 0; i < f.streams.size(); i++) {
            EXPECT_EQ(streams[i]["number"], f.streams[i].number) << f.file;
            EXPECT_EQ(streams[i]["type"], f.streams[i].type) << f.file;
            EXPECT_EQ(streams[i]["codec_name"], f.streams[i].codec_name) << f.file;
            EXPECT_EQ(streams[i]["read"], f.streams[i].read) << f.file << " stream " << i;
            // Streams that are not read need a bit rate too, so it can't depend on decoding them.
            EXPECT_GT(streams[i]["bit_rate"].get<double>(), 0) << f.file;
        }
    }
    // The same file as text: the mark that JSON gives as read: false becomes words at the end of
    // the stream's line.
    command_result text = run_tessra({"info", windows_file("audioscan__wmv92-with-audio.wmv")});
    EXPECT_NE(
        text.out.find("  stream 2     video, WMV3 (Windows Media Video 9), 320x240, 254 kb/s, "
                      "not read by the library\n"),
        std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(" 2 channels, "), std::string::npos);
}

// Files the library refuses: what their headers hold, and why.
TEST(Info, RefusedFilesShowTheirHeaderAndTheReason) {
    // Each message is looked for three times: on standard error, in the text output and as the
    // JSON error.
    const struct {
        const char *file;
        const char *message;
        size_t streams;
        const char *attribute; // one of the header's, "name: value"
    } files[] = {
        {"audioscan__drm.wma", "File not supported: the file is encrypted (DRM)", 1,
         "Title: Love Is Strange"},
        {"audioscan__wma92-multiple-tags.wma", "File not supported: the file holds no data packets",
         1, "WM/AlbumTitle: Who's Next"},
        {"audioscan__wma-live.wma",
         "Could not get info from file: the file is a live broadcast, not seekable", 2,
         "WMFSDKVersion: 10.00.00.4054"},
    };
    for (const auto &f : files) {
        const std::string path = windows_file(f.file);
        command_result text = run_tessra({"info", path});
        // A refused file counts as a failure for the status, although its header is still printed
        // on standard output.
        EXPECT_EQ(text.status, 1) << f.file;
        EXPECT_EQ(text.err, "tessra info: " + path + ": " + f.message + "\n");
        EXPECT_NE(text.out.find("  library      refuses the file: " + std::string(f.message)),
                  std::string::npos)
            << text.out;
        EXPECT_NE(text.out.find("  stream 1     "), std::string::npos) << text.out;
        EXPECT_NE(text.out.find(std::string("  attribute    ") + f.attribute + "\n"),
                  std::string::npos)
            << text.out;

        // In JSON a refused file has error next to streams, size and header_attributes, so a
        // reader can't take error to mean that nothing else is there.
        command_result json = run_tessra({"info", "--json", path});
        nlohmann::json entry = nlohmann::json::parse(json.out).at(0);
        EXPECT_EQ(entry["error"], f.message);
        EXPECT_EQ(entry["streams"].size(), f.streams) << entry;
        EXPECT_EQ(entry["size"], file_bytes(path));
        // Splits at the first ": ". For "Title: Love Is Strange" that is position 5, so value
        // starts at 5 + 2 = 7 and name is cut down to "Title". The value must be copied out before
        // the erase, which removes it from name.
        std::string name = f.attribute, value = name.substr(name.find(": ") + 2);
        name.erase(name.find(": "));
        // header_attributes is a list of name and value pairs, and the header may hold others
        // around the wanted one, so the list is searched, not indexed.
        bool found = false;
        for (const nlohmann::json &attribute : entry["header_attributes"])
            found = found || (attribute["name"] == name && attribute["value"] == value);
        EXPECT_TRUE(found) << f.file << ": " << entry["header_attributes"];
    }
}

// Every text attribute of the header, in any script, typed values as text.
TEST(Info, EveryHeaderAttribute) {
    command_result text = run_tessra({"info", windows_file("audioscan__wma92-vbr.wma")});
    ASSERT_EQ(text.status, 0) << text.err;
    // Each text runs from the indent to the line break, so the whole line must match. The escaped
    // bytes are UTF-8 and must come out unchanged; a flag is written as true, an attribute of one
    // stream names that stream, and a picture is given by its size instead of its bytes.
    for (const char *line :
         {"  attribute    Latin1 Key: p\xc3\xa2t\xc3\xa9\n",
          "  attribute    \xd0\xaa\xd0\xad\xd0\xaf: \xce\xb3\xce\xb6\n",
          "  attribute    IsVBR: true\n", "  attribute    IsVBR (stream 1): true\n",
          "  attribute    WM/Picture: (2132 bytes)\n"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << " in " << text.out;
}

// The video stream's bit rate when the header gives none (FFmpeg's muxer
// does not): its packets' bytes over the file's duration, as ffprobe
// counts them.
TEST(Info, VideoBitRateFromThePackets) {
    const test_file &file = av_file();
    std::string sizes;
    // With these options ffprobe prints one bare number per line, the size in bytes of one video
    // packet.
    ASSERT_TRUE(media::run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                            "packet=size", "-of", "csv=p=0", file.path},
                           &sizes));
    uint64_t bytes = 0;
    // Adds up the lines. For "120\n95\n" the first break is at 3, so 120 is added and at becomes
    // 4; then 95 is added and at becomes 7, the length, which ends the loop. If the last line has
    // no break, end is npos, substr stops at the end of the text and at is set to the length.
    for (size_t at = 0; at < sizes.size();) {
        size_t end = sizes.find('\n', at);
        bytes += std::stoull(sizes.substr(at, end - at));
        at = end == std::string::npos ? sizes.size() : end + 1;
    }
    command_result json = run_tessra({"info", "--json", file.path});
    nlohmann::json info = nlohmann::json::parse(json.out).at(0);
    // Bytes to bits, then per second: 50000 bytes over 2.0 s would give 200000. The duration is
    // the header's, as the command reports it, not the frame count over the rate.
    double expected = bytes * 8 / info["duration"].get<double>();
    EXPECT_NEAR(info["streams"][0]["bit_rate"].get<double>(), expected, 1) << bytes;
}

// A rate just off a whole number is shown as it is, with no ratio.
TEST(Info, RateNearAWholeNumber) {
    const std::string path = windows_file("audioscan__wmv92.wmv");
    command_result text = run_tessra({"info", path});
    // The rate keeps enough digits to differ from 3, and the frame count of one takes the
    // singular.
    EXPECT_NE(text.out.find(", 3.0000003 fps, 1 frame, "), std::string::npos) << text.out;
    command_result json = run_tessra({"info", "--json", path});
    nlohmann::json video = nlohmann::json::parse(json.out).at(0)["video"];
    EXPECT_TRUE(video["frame_rate_ratio"].is_null()) << video;
    // JSON numbers compare exactly, so a rate rounded to 3 would fail here.
    EXPECT_NE(video["frame_rate"], 3.0);
}

// Looks for the singular and also for the absence of "1 channels", so a second, wrongly worded
// line elsewhere in the output would be noticed.
TEST(Info, SingularForOne) {
    command_result result = run_tessra({"info", windows_file("audioscan__wma92-voice.wma")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(" 22050 Hz, 1 channel, 16 bits, "), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("1 channels"), std::string::npos) << result.out;
}

} // namespace

namespace {

// A video stream of one picture and no rate anywhere, beside a second of
// sound: the library reads the sound only, and info says so rather than
// calling the video stream read.
TEST(Info, AVideoStreamTheLibraryLeavesUnreadIsSaidToBe) {
    // At 25 fps a duration of 0.04 s is exactly one picture, 25 * 0.04 = 1, while the sound lasts
    // a full second.
    std::string path = media::scratch_path("one_picture.wmv");
    ASSERT_TRUE(media::run({"ffmpeg",
                            "-nostdin",
                            "-y",
                            "-loglevel",
                            "error",
                            "-f",
                            "lavfi",
                            "-i",
                            "testsrc2=size=64x48:rate=25:duration=0.04",
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=frequency=500:sample_rate=22050:duration=1",
                            "-c:v",
                            "wmv2",
                            "-c:a",
                            "wmav2",
                            "-f",
                            "asf",
                            path}));
    const char *error = nullptr;
    wm_handle *handle = wm_open(path.c_str(), &error);
    // The open has to succeed: a video stream without a usable rate is passed over, it does not
    // make the library refuse the file.
    ASSERT_NE(handle, nullptr) << error;
    int32_t width = 0, height = 0, bits = 0;
    // Starts at 7 so that the zero expected below must have been written by wm_video_info and
    // can't be a leftover initial value.
    uint32_t frames = 7;
    double rate = 0;
    wm_video_info(handle, &width, &height, &bits, &frames, &rate);
    EXPECT_EQ(frames, 0u);
    wm_close(handle);

    command_result text = run_tessra({"info", path});
    ASSERT_EQ(text.status, 0) << text.err;
    // The summary follows what the library reads, so it says none, while the stream list below
    // still names the video stream from the header.
    EXPECT_NE(text.out.find("  video        none\n"), std::string::npos) << text.out;
    // Its bit rate, when the header has none, comes from its one packet.
    EXPECT_NE(text.out.find("  stream 1     video, WMV2 (Windows Media Video 8), 64x48, "),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(" kb/s, not read by the library\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("22050 Hz, 1 channel, "), std::string::npos) << text.out;

    command_result json = run_tessra({"info", "--json", path});
    ASSERT_EQ(json.status, 0) << json.err;
    nlohmann::json info = nlohmann::json::parse(json.out).at(0);
    // The JSON counterpart of "none": the key is there and its value is null.
    EXPECT_TRUE(info["video"].is_null()) << info;
    // For each stream, read must be true if it is audio and false otherwise, which covers both
    // streams whatever their order.
    for (const nlohmann::json &stream : info["streams"])
        EXPECT_EQ(stream["read"], stream["type"] == "audio") << stream;
}

} // namespace

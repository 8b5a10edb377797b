// tessra info: what the library reads from real files, as text and as JSON.
#include "tool_test.h"

#include "tessra.h"

#include <nlohmann/json.hpp>

namespace {

// The six attributes the test file was made with, as the command names them.
const std::vector<std::pair<std::string, std::string>> made_attributes = {
    {"title", "Tessra \"test\" clip"},
    {"author", "Ada Lovelace"},
    {"copyright", "(c) nobody"},
    {"description", "two seconds, on two lines\nhere"},
    {"genre", "Test"},
    {"year", "2024"}};

struct library_view {
    wm_wave_format format{};
    uint32_t samples = 0;
};

// What the library itself reports of the file's audio.
library_view audio_seen_by_library(const std::string &path) {
    library_view view;
    const char *error = nullptr;
    wm_handle *handle = wm_open(path.c_str(), &error);
    if (handle) {
        wm_audio_info(handle, &view.format, &view.samples);
        wm_close(handle);
    }
    return view;
}

TEST(Info, TextShowsGeometryRateCountsAudioAndAttributes) {
    const test_file &file = av_file();
    ASSERT_EQ(file.video.frames.size(), 50u);
    library_view audio = audio_seen_by_library(file.path);
    ASSERT_GT(audio.samples, 0u);

    command_result result = run_tessra({"info", file.path});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find(file.path + "\n"), std::string::npos) << result.out;
    EXPECT_NE(
        result.out.find("  video        160x120, 24 bits per pixel, 25 fps, 50 frames, 0:02.000\n"),
        std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("  audio        PCM (tag 0x0001), 44100 Hz, 2 channels, 16 bits, " +
                              std::to_string(audio.samples) + " samples, "),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("  title        Tessra \"test\" clip\n"), std::string::npos);
    EXPECT_NE(result.out.find("  year         2024\n"), std::string::npos);
}

TEST(Info, JsonParsesToTheLibrarysNumbersAndTexts) {
    const test_file &file = av_file();
    library_view audio = audio_seen_by_library(file.path);
    command_result result = run_tessra({"info", "--json", file.path});
    ASSERT_EQ(result.status, 0) << result.err;
    nlohmann::json parsed = nlohmann::json::parse(result.out);
    ASSERT_TRUE(parsed.is_array());
    ASSERT_EQ(parsed.size(), 1u);
    const nlohmann::json &info = parsed[0];
    EXPECT_EQ(info["file"], file.path);
    EXPECT_EQ(info["video"]["width"], 160);
    EXPECT_EQ(info["video"]["height"], 120);
    EXPECT_EQ(info["video"]["bits_per_pixel"], 24);
    EXPECT_EQ(info["video"]["frame_count"], file.video.frames.size());
    EXPECT_EQ(info["video"]["frame_rate"], 25.0);
    EXPECT_EQ(info["video"]["duration"], 2.0);
    EXPECT_EQ(info["audio"]["format_tag"], 1);
    EXPECT_EQ(info["audio"]["sample_rate"], 44100);
    EXPECT_EQ(info["audio"]["channels"], 2);
    EXPECT_EQ(info["audio"]["bits_per_sample"], 16);
    EXPECT_EQ(info["audio"]["block_align"], 4);
    EXPECT_EQ(info["audio"]["sample_count"], audio.samples);
    EXPECT_DOUBLE_EQ(info["audio"]["duration"].get<double>(), audio.samples / 44100.0);
    // Quotes and a line break survive the escaping.
    for (const auto &attribute : made_attributes)
        EXPECT_EQ(info["attributes"][attribute.first], attribute.second) << attribute.first;
}

TEST(Info, SeveralFilesWithOneMissing) {
    std::string missing = media::scratch_path("missing.wmv");
    command_result result =
        run_tessra({"info", "--json", odd_file().path, missing, av_file().path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tessra info: " + missing + ": Could not open file\n");
    nlohmann::json parsed = nlohmann::json::parse(result.out);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0]["file"], odd_file().path);
    EXPECT_EQ(parsed[0]["video"]["width"], 170);
    EXPECT_EQ(parsed[0]["video"]["frame_rate"], 25.0);
    EXPECT_TRUE(parsed[0]["audio"].is_null());
    EXPECT_EQ(parsed[1]["file"], av_file().path);
}

} // namespace

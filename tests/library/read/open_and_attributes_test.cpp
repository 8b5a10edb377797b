// Opening real files through libtessra.so with the FFmpeg runtime: the
// six text attributes by their ASF names, a non-ASCII file name, files
// that are not seekable, and files that are not ASF at all.
#include "host.h"

#include <cstring>

namespace {

std::string text_of(int32_t (*get)(wm_handle *, char *), wm_handle *h, int32_t *result) {
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);
    *result = get(h, buffer);
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

media::file_recipe short_av(double seconds = 1) {
    media::file_recipe recipe;
    recipe.video = media::video_recipe{};
    recipe.audio = media::audio_recipe{};
    recipe.seconds = seconds;
    return recipe;
}

// The file carries each attribute under its ASF name, the texts
// non-ASCII; FFmpeg's demuxer files some of them under keys of its own.
TEST(Attributes, TheSixTextsByTheirAsfNames) {
    media::file_recipe recipe = short_av();
    recipe.metadata = {{"Title", "Tïtle ünder the ASF näme"},
                       {"Author", "Äuthor"},
                       {"Copyright", "© 2024 Cöpyright"},
                       {"Description", "Déscription, with ☃"},
                       {"WM/Genre", "Génre"},
                       {"WM/Year", "1999"}};
    std::string path = media::scratch_path("tags.wmv");
    ASSERT_TRUE(media::make_asf(path, recipe));
    open_file file(path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    struct expected_text {
        int32_t (*get)(wm_handle *, char *);
        const char *text;
    };
    const expected_text texts[] = {
        {wm_get_title, "Tïtle ünder the ASF näme"},
        {wm_get_author, "Äuthor"},
        {wm_get_copyright, "© 2024 Cöpyright"},
        {wm_get_description, "Déscription, with ☃"},
        {wm_get_genre, "Génre"},
        {wm_get_year, "1999"},
    };
    for (const expected_text &t : texts) {
        int32_t result = 0;
        EXPECT_EQ(text_of(t.get, file.handle, &result), t.text);
        EXPECT_EQ(result, 1) << t.text;
    }
}

// FFmpeg's own keys for the year ("date") are not the ASF name "WM/Year";
// an attribute the file lacks reads as absent.
TEST(Attributes, MissingOnesReadAsAbsent) {
    media::file_recipe recipe = short_av();
    recipe.metadata = {{"title", "Only a title"}, {"date", "2001"}};
    std::string path = media::scratch_path("few_tags.wmv");
    ASSERT_TRUE(media::make_asf(path, recipe));
    open_file file(path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    int32_t result = -1;
    EXPECT_EQ(text_of(wm_get_title, file.handle, &result), "Only a title");
    EXPECT_EQ(result, 1);
    for (auto get :
         {wm_get_author, wm_get_copyright, wm_get_description, wm_get_genre, wm_get_year}) {
        EXPECT_EQ(text_of(get, file.handle, &result), "");
        EXPECT_EQ(result, 0);
    }
}

// A single frame, too few for FFmpeg to find a rate: the file opens by
// the rate its header records, and only by one a writer could mean.
TEST(Opening, ASingleFrameByTheRateItsHeaderRecords) {
    const struct {
        const char *recorded;
        double rate; // 0: refused
    } cases[] = {{"25", 25},         {"30000/1001", 30000.0 / 1001},
                 {"1/60", 1.0 / 60}, {"1001000", 0},
                 {"1/61", 0},        {"pal", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.recorded);
        media::file_recipe recipe;
        recipe.video = media::video_recipe{"wmv2", 32, 24, "25", 12};
        recipe.seconds = 0.04;
        recipe.metadata = {{"WM/VideoFrameRate", c.recorded}};
        std::string path = media::scratch_path("single_frame.wmv");
        ASSERT_TRUE(media::make_asf(path, recipe));
        open_file file(path);
        if (c.rate == 0) {
            EXPECT_EQ(file.handle, nullptr);
            EXPECT_EQ(file.error, "File not supported");
            continue;
        }
        ASSERT_NE(file.handle, nullptr) << file.error;
        video_info v = get_video_info(file.handle);
        EXPECT_EQ(v.frames, 1u);
        EXPECT_NEAR(v.rate, c.rate, c.rate * 1e-6);
    }
}

TEST(Opening, ANonAsciiFileName) {
    std::string path = media::scratch_path("tëst ñame – ☃.wmv");
    ASSERT_TRUE(media::make_asf(path, short_av()));
    open_file file(path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    EXPECT_GT(get_video_info(file.handle).frames, 0u);
    EXPECT_GT(get_audio_info(file.handle).samples, 0u);
}

// The File Properties Object's flags and counts: the runtime seeks by
// packets, so a complete file of fixed-size packets opens whatever its
// seekable flag says; a broadcast (still being written) is refused, and so
// is a file whose header counts no packets, as a broadcast capture leaves
// it.
TEST(Opening, SeekableIsWhatTheRuntimeCanDoWithTheFile) {
    std::string made = media::scratch_path("flags.wmv");
    ASSERT_TRUE(media::make_asf(made, short_av()));
    const std::vector<uint8_t> bytes = media::read_file(made);
    const uint8_t properties[16] = {0xa1, 0xdc, 0xab, 0x8c, 0x47, 0xa9, 0xcf, 0x11,
                                    0x8e, 0xe4, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65};
    auto found = std::search(bytes.begin(), bytes.end(), properties, properties + 16);
    ASSERT_NE(found, bytes.end());
    const size_t body = static_cast<size_t>(found - bytes.begin()) + 24;
    const size_t packets = body + 32, flags = body + 64;
    ASSERT_EQ(bytes.at(flags) & 3, 2); // made seekable
    struct flags_case {
        uint8_t flags;
        bool count_packets;
        const char *refusal;
    };
    for (const flags_case &c : {flags_case{0, true, nullptr}, flags_case{2, false, nullptr},
                                flags_case{1, true, "Could not get info from file"},
                                flags_case{3, true, "Could not get info from file"},
                                flags_case{0, false, "Could not get info from file"}}) {
        std::vector<uint8_t> changed = bytes;
        changed[flags] = c.flags;
        if (!c.count_packets)
            std::fill(changed.begin() + packets, changed.begin() + packets + 8, 0);
        std::string path = media::scratch_path("flags-" + std::to_string(c.flags) +
                                               (c.count_packets ? "" : "-uncounted") + ".wmv");
        ASSERT_TRUE(media::write_file(path, changed));
        open_file file(path);
        SCOPED_TRACE(path);
        if (c.refusal) {
            EXPECT_EQ(file.handle, nullptr);
            EXPECT_EQ(file.error, c.refusal);
            continue;
        }
        ASSERT_NE(file.handle, nullptr) << file.error;
        // Seeks find their frames in it: the last frame read after a seek
        // is the sequential one.
        video_info info = get_video_info(file.handle);
        ASSERT_GT(info.frames, 2u);
        std::vector<uint8_t> sequential(static_cast<size_t>(info.width) * info.height * 3), seeked;
        for (uint32_t n = 0; n < info.frames; n++)
            ASSERT_EQ(wm_video_read(file.handle, sequential.data()), 1);
        seeked.resize(sequential.size());
        ASSERT_EQ(wm_video_seek(file.handle, info.frames - 1), 1);
        ASSERT_EQ(wm_video_read(file.handle, seeked.data()), 1);
        EXPECT_TRUE(seeked == sequential);
    }
}

// Only the ASF container opens: anything else fails Open, and the library
// answers "Could not open file".
TEST(Opening, FilesThatAreNotAsf) {
    std::string wave = media::scratch_path("tone.wav");
    ASSERT_TRUE(media::run({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                            "sine=d=1", "-f", "wav", wave}));
    std::string mp4 = media::scratch_path("clip.mp4");
    ASSERT_TRUE(media::run({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                            "testsrc2=d=1:s=64x48", "-c:v", "mpeg4", "-f", "mp4", mp4}));
    std::string text = media::scratch_path("notes.txt");
    const char words[] = "Not a media file at all.\n";
    ASSERT_TRUE(media::write_file(text, std::vector<uint8_t>(words, words + sizeof words - 1)));
    std::string empty = media::scratch_path("empty.wmv");
    ASSERT_TRUE(media::write_file(empty, {}));
    for (const std::string &path :
         {wave, mp4, text, empty, media::scratch_path("missing.wmv"), media::scratch_dir()}) {
        open_file file(path);
        EXPECT_EQ(file.handle, nullptr) << path;
        EXPECT_EQ(file.error, "Could not open file") << path;
    }
}

} // namespace

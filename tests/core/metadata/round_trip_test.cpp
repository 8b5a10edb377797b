// Texts stored for a new file read back from it once it is written.
#include "tessra_test.h"

#include <string>
#include <vector>

namespace {

using TextRoundTrip = LibraryTest;

// Writes an audio-only file with text attributes, closes it, opens it again and compares what the
// getters return. The setters give the stored length in UTF-16 units with the terminator counted,
// not the bytes passed in.
TEST_F(TextRoundTrip, StoredTextsReadBackFromTheWrittenFile) {
    const char *error = nullptr;
    wm_handle *writer = wm_create("/media/round.wma", &error, 0, 0, 0, 0, 0.0, 0,
                                  sim::WAVE_FORMAT_WMAUDIO2, 44100, 2, 16, 0);
    ASSERT_NE(writer, nullptr) << (error ? error : "");
    EXPECT_EQ(wm_set_title(writer, "A first title that is longer"), 29);
    // Replaces the longer title; no rest of the first one may show up when it is read back.
    EXPECT_EQ(wm_set_title(writer, "Night Train"), 12);
    // The text is 15 bytes of UTF-8 but 13 characters, so the result is 14 with the terminator.
    EXPECT_EQ(wm_set_author(writer, "Orchestre \xc3\xa9t\xc3\xa9"), 14);
    EXPECT_EQ(wm_set_copyright(writer, std::string(255, 'c').c_str()), 256);
    // The result of 1 counts the terminator alone. Nothing is found for it later: the read gives
    // 0, as for the genre that was never set.
    EXPECT_EQ(wm_set_description(writer, ""), 1);
    EXPECT_EQ(wm_set_year(writer, "2001"), 5);
    // Four bytes per sample for 44100 samples, which is one second of silence.
    std::vector<BYTE> pcm(4 * 44100, 0);
    EXPECT_EQ(wm_audio_write(writer, pcm.data(), 44100), 1);
    EXPECT_EQ(wm_close(writer), 1);

    wm_handle *reader = wm_open("/media/round.wma", &error);
    ASSERT_NE(reader, nullptr) << (error ? error : "");
    struct read_case {
        const char *what;
        int32_t(WM_CALL *read)(wm_handle *, char *);
        int32_t result;
        std::string text;
    };
    const read_case cases[] = {
        {"title", wm_get_title, 1, "Night Train"},
        {"author", wm_get_author, 1, "Orchestre \xc3\xa9t\xc3\xa9"},
        {"copyright", wm_get_copyright, 1, std::string(255, 'c')},
        {"description left out", wm_get_description, 0, ""},
        {"genre never stored", wm_get_genre, 0, ""},
        {"year", wm_get_year, 1, "2001"},
    };
    for (const read_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> buffer(256, static_cast<char>(0xAB));
        EXPECT_EQ(c.read(reader, buffer.data()), c.result);
        EXPECT_EQ(std::string(buffer.data()), c.text);
    }
    EXPECT_EQ(wm_close(reader), 1);
}

} // namespace

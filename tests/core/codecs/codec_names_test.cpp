// Codec names as the catalogue hands them out: converted, cut to fit the
// entry and always zero-terminated.
#include "tessra_test.h"

#include <string>

namespace {

std::string repeated(const std::string &text, int times) {
    std::string result;
    for (int i = 0; i < times; i++)
        result += text;
    return result;
}

std::u16string repeated(const std::u16string &text, int times) {
    std::u16string result;
    for (int i = 0; i < times; i++)
        result += text;
    return result;
}

struct name_case {
    const char *what;
    std::u16string name;
    std::string expected;
};

using CodecNames = LibraryTest;

TEST_F(CodecNames, NamesAreCutToTheEntryAndTerminated) {
    const name_case cases[] = {
        {"plain", u"Windows Media Video 9", "Windows Media Video 9"},
        {"empty", u"", ""},
        {"non-ASCII", u"Vid\u00e9o \U0001F3A5", "Vid\xc3\xa9o \xf0\x9f\x8e\xa5"},
        {"255 bytes fit", std::u16string(255, u'n'), std::string(255, 'n')},
        // Two bytes each: 127 fit, never half of one.
        {"cut at a whole character", repeated(u"\u00e9", 200), repeated("\xc3\xa9", 127)},
        // Four bytes from two units each: 63 fit, never half a pair.
        {"cut at a whole surrogate pair", repeated(u"\U0001F3A5", 127),
         repeated("\xf0\x9f\x8e\xa5", 63)},
        // The runtime refuses a name longer than the query's buffer.
        {"too long for the query", std::u16string(256, u'n'), ""},
    };
    for (const name_case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fresh_library());
        sim::video_codecs() = {{c.name, {sim::video_type(64, 48, 24, sim::FOURCC_WMV1)}}};
        sim::audio_codecs() = {{c.name, {sim::audio_type(44100, 2, 16, 0x0161)}}};
        ASSERT_EQ(wm_codecs_video_init(), 1);
        ASSERT_EQ(wm_codecs_audio_init(), 1);
        EXPECT_EQ(std::string(wm_codecs_video_get_name(0)), c.expected);
        EXPECT_EQ(std::string(wm_codecs_audio_get_name(0)), c.expected);
        EXPECT_EQ(library_leaks(), "");
    }
}

} // namespace

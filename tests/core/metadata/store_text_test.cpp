// Storing the six texts for a new file, and what reaches its header.
#include "lifecycle/wm_handle.h"
#include "tessra_test.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using store_call = int32_t(WM_CALL *)(wm_handle *, const char *);

// Ties a store call to the handle field it should fill, so one loop can check each call against
// every field. The attribute name serves only as a label in failure messages.
struct setter {
    const char *attribute;
    store_call store;
    WCHAR (wm_handle::*field)[text_units];
};

const setter setters[] = {
    {"Title", wm_set_title, &wm_handle::title},
    {"Author", wm_set_author, &wm_handle::author},
    {"Copyright", wm_set_copyright, &wm_handle::copyright},
    {"Description", wm_set_description, &wm_handle::description},
    {"WM/Genre", wm_set_genre, &wm_handle::genre},
    {"WM/Year", wm_set_year, &wm_handle::year},
};

// The field's 256 units as a string (terminator and everything after it).
std::u16string field_units(const WCHAR (&field)[text_units]) {
    // Copies the whole array instead of stopping at the terminator, because leftovers of an
    // earlier text sit behind it and a plain string comparison would miss them.
    return std::u16string(field, field + text_units);
}

// What a field holds after storing `text`: the text, then zeros.
std::u16string stored_units(const std::u16string &text) {
    std::u16string units = text;
    // Pads to the full field: u"Short" becomes 5 units and 251 zeros.
    units.resize(text_units, u'\0');
    return units;
}

// A writer handle for an audio-only file.
wm_handle *create_writer(const char *name = "/media/new.wma") {
    const char *error = nullptr;
    wm_handle *handle =
        wm_create(name, &error, 0, 0, 0, 0, 0.0, 0, sim::WAVE_FORMAT_WMAUDIO2, 44100, 2, 16, 0);
    // This check does not stop the test, so callers assert the handle again before using it.
    EXPECT_NE(handle, nullptr) << (error ? error : "");
    return handle;
}

using TextStore = LibraryTest;

TEST_F(TextStore, EachCallFillsItsOwnField) {
    for (const setter &s : setters) {
        SCOPED_TRACE(s.attribute);
        wm_handle *handle = create_writer();
        ASSERT_NE(handle, nullptr);
        // 11 characters and the terminator make 12.
        EXPECT_EQ(s.store(handle, "Quiet Night"), 12);
        EXPECT_EQ(handle->metadata_set, 1);
        for (const setter &other : setters) {
            // Rows are told apart by address: only the row being stored may hold text, and the
            // other five fields must still be all zeros.
            std::u16string expected = &other == &s ? u"Quiet Night" : u"";
            EXPECT_EQ(field_units(handle->*other.field), stored_units(expected)) << other.attribute;
        }
        EXPECT_EQ(wm_close(handle), 1);
    }
}

TEST_F(TextStore, ResultCountsTheUnitsWithTheTerminator) {
    std::string faces_127, faces_128;
    // 127 pairs make 254 units, 255 with the terminator. One pair more fills all 256 units and
    // leaves no room for the terminator.
    for (int i = 0; i < 127; i++)
        faces_127 += "\xf0\x9f\x98\x80"; // two units each
    faces_128 = faces_127 + "\xf0\x9f\x98\x80";
    struct store_case {
        const char *what;
        std::string text;
        int32_t result;
    };
    // Results count UTF-16 units, not UTF-8 bytes: 100 letters and one two-byte character are 102
    // bytes but 101 units, so 102 with the terminator.
    const store_case cases[] = {
        {"empty text", "", 1},
        {"255 characters fit", std::string(255, 'a'), 256},
        {"256 characters do not", std::string(256, 'a'), 0},
        {"one unit per two-byte character", std::string(100, 'x') + "\xc3\xa9", 102},
        {"254 units of surrogate pairs fit", faces_127, 255},
        {"256 units of surrogate pairs do not", faces_128, 0},
    };
    for (const store_case &c : cases) {
        SCOPED_TRACE(c.what);
        wm_handle *handle = create_writer();
        ASSERT_NE(handle, nullptr);
        // Gives a refused store something to preserve; on an untouched field, keeping the old text
        // and clearing it would look the same.
        EXPECT_EQ(wm_set_title(handle, "before"), 7);
        EXPECT_EQ(wm_set_title(handle, c.text.c_str()), c.result);
        EXPECT_EQ(handle->metadata_set, 1);
        // A text that does not fit leaves the field as the last store left it.
        std::u16string expected = c.result ? utf16(c.text) : u"before";
        EXPECT_EQ(field_units(handle->title), stored_units(expected));
        EXPECT_EQ(wm_close(handle), 1);
    }
}

TEST_F(TextStore, NullTextFailsAndKeepsTheField) {
    wm_handle *handle = create_writer();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(wm_set_genre(handle, nullptr), 0);
    // The flag reads 1 although no text has been stored yet, so it does not prove that a field is
    // filled.
    EXPECT_EQ(handle->metadata_set, 1);
    EXPECT_EQ(field_units(handle->genre), stored_units(u""));
    EXPECT_EQ(wm_set_genre(handle, "Jazz"), 5);
    EXPECT_EQ(wm_set_genre(handle, nullptr), 0);
    EXPECT_EQ(field_units(handle->genre), stored_units(u"Jazz"));
    EXPECT_EQ(wm_close(handle), 1);
}

TEST_F(TextStore, ShorterTextClearsTheLongerOnesTail) {
    wm_handle *handle = create_writer();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(wm_set_description(handle, "A long description of the recording"), 36);
    // Writing just the 5 letters and a terminator would leave 29 units of the 35-character text
    // behind them.
    EXPECT_EQ(wm_set_description(handle, "Short"), 6);
    EXPECT_EQ(field_units(handle->description), stored_units(u"Short"));
    // Empty text is a successful store of one unit, unlike null, which gives 0 and keeps the
    // field.
    EXPECT_EQ(wm_set_description(handle, ""), 1);
    EXPECT_EQ(field_units(handle->description), stored_units(u""));
    EXPECT_EQ(wm_close(handle), 1);
}

// The header gets every non-empty field whole: 512 bytes, the text and
// zeros, nothing of an earlier longer text.
TEST_F(TextStore, FileHeaderGetsTheFieldsWithoutOldTails) {
    wm_handle *handle = create_writer("/media/tagged.wma");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(wm_set_title(handle, "A first, much longer title"), 27);
    EXPECT_EQ(wm_set_title(handle, "Title"), 6);
    EXPECT_EQ(wm_set_year(handle, "1999"), 5);
    EXPECT_EQ(wm_set_author(handle, "Someone"), 8);
    // Emptying the field again must keep Author out of the header altogether.
    EXPECT_EQ(wm_set_author(handle, ""), 1);
    // 1,024 sample frames of 4 bytes each: two channels of 16 bits.
    std::vector<BYTE> pcm(4 * 1024, 0);
    EXPECT_EQ(wm_audio_write(handle, pcm.data(), 1024), 1);
    // The call still reports 8 characters and the terminator, but the text misses the header, as
    // the attribute count below shows.
    EXPECT_EQ(wm_set_genre(handle, "Too late"), 9); // writing has begun
    EXPECT_EQ(wm_close(handle), 1);

    const sim::writer_record *writer = sim::last_writer();
    ASSERT_NE(writer, nullptr);
    struct expected_attribute {
        const char *name;
        std::u16string text;
    };
    const expected_attribute expected[] = {{"Title", u"Title"}, {"WM/Year", u"1999"}};
    // Stops here on a wrong count, since the loop indexes both lists in step and so also fixes
    // their order.
    ASSERT_EQ(writer->attributes.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        const sim::written_attribute &attribute = writer->attributes[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(attribute.name, expected[i].name);
        EXPECT_EQ(attribute.stream, 0);
        EXPECT_EQ(attribute.type, WMT_TYPE_STRING);
        // 256 units of 2 bytes, however short the text. The size checks must stop the test before
        // the copy below reads 512 bytes.
        ASSERT_EQ(attribute.length, 512u);
        ASSERT_EQ(attribute.value.size(), 512u);
        std::u16string units(text_units, u'\0');
        std::memcpy(&units[0], attribute.value.data(), 512);
        EXPECT_EQ(units, stored_units(expected[i].text));
    }
}

} // namespace

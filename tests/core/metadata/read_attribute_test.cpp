// Reading the six text attributes of an open file's header.
#include "reader_handle.h"

#include <cstring>
#include <set>
#include <vector>

namespace {

using read_call = int32_t(WM_CALL *)(wm_handle *, char *);

// Reads the text attributes of a file's header through the public getters, one table pairing each
// getter with the attribute name it should ask for. Files are scripted in the simulator, opened as
// a reader handle, read into a 256-byte buffer and released. The result is 1 when the attribute
// was found, even with an empty value, and 0 otherwise; in both cases the buffer ends up holding
// terminated text. The tests cover how a value is converted and cut, and what remains after a
// platform call fails.
struct getter {
    const char *attribute;
    read_call read;
};

// Genre and year are stored under names with a WM/ prefix, the other four under plain names.
const getter getters[] = {
    {"Title", wm_get_title},         {"Author", wm_get_author},
    {"Copyright", wm_get_copyright}, {"Description", wm_get_description},
    {"WM/Genre", wm_get_genre},      {"WM/Year", wm_get_year},
};

// The caller's 256 bytes, on the heap so that the sanitizer sees their end,
// filled with a sentinel.
std::vector<char> caller_buffer() {
    // The fill is not zero, so a getter that forgets to write a terminator cannot pass for one
    // that gave empty text.
    return std::vector<char>(256, static_cast<char>(0xAB));
}

std::vector<BYTE> utf16_bytes(const std::u16string &text, bool terminated) {
    // The vector starts out as zeros and the copy covers the text alone, so the last two bytes
    // remain as the terminator: "ab" takes 6 bytes with it and 4 without.
    std::vector<BYTE> bytes((text.size() + (terminated ? 1 : 0)) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
}

using AttributeRead = LibraryTest;

TEST_F(AttributeRead, EachCallReadsItsOwnAttribute) {
    sim::file &file = sim::add_file("/media/tagged.wmv");
    // The stored value contains the attribute's own name, so a getter that asks for the wrong
    // attribute is caught.
    for (const getter &g : getters)
        sim::set_string_attribute(file, g.attribute, std::string("value of ") + g.attribute);
    wm_handle *handle = open_reader_handle("/media/tagged.wmv");
    ASSERT_NE(handle, nullptr);
    for (const getter &g : getters) {
        SCOPED_TRACE(g.attribute);
        std::vector<char> buffer = caller_buffer();
        EXPECT_EQ(g.read(handle, buffer.data()), 1);
        EXPECT_STREQ(buffer.data(), (std::string("value of ") + g.attribute).c_str());
    }
    // open_reader_handle does not raise open_handles, so the handle goes back through
    // handle_release, which leaves that count alone.
    handle_release(handle);
}

TEST_F(AttributeRead, MissingAttributeGivesEmptyText) {
    sim::file &file = sim::add_file("/media/untagged.wmv");
    // Present at stream level only: the reads ask for file-level ones.
    sim::set_attribute(file, "WM/Genre", WMT_TYPE_STRING, utf16_bytes(u"Jazz", true), 1);
    wm_handle *handle = open_reader_handle("/media/untagged.wmv");
    ASSERT_NE(handle, nullptr);
    for (const getter &g : getters) {
        SCOPED_TRACE(g.attribute);
        std::vector<char> buffer = caller_buffer();
        EXPECT_EQ(g.read(handle, buffer.data()), 0);
        EXPECT_EQ(buffer[0], 0);
    }
    handle_release(handle);
}

// Values as a file may hold them, and what the caller gets.
TEST_F(AttributeRead, ValueBecomesAZeroTerminatedTextWithinTheBuffer) {
    struct value_case {
        const char *what;
        WMT_ATTR_DATATYPE type;
        std::vector<BYTE> value;
        std::string expected;
    };
    // Two whole units and a stray byte, 5 bytes in all. The half unit at the end is dropped and
    // "ab" remains.
    std::vector<BYTE> odd = utf16_bytes(u"ab", false);
    odd.push_back('c');
    // Twelve bytes holding "ab", a zero, "cd" and a zero. The value's length covers all of them,
    // but the text must stop at the first zero.
    std::vector<BYTE> inner_zero = utf16_bytes(u"ab", true);
    std::vector<BYTE> rest = utf16_bytes(u"cd", true);
    inner_zero.insert(inner_zero.end(), rest.begin(), rest.end());
    const value_case cases[] = {
        {"lone terminator", WMT_TYPE_STRING, utf16_bytes(u"", true), ""},
        {"no value bytes", WMT_TYPE_STRING, {}, ""},
        {"not terminated within its length", WMT_TYPE_BINARY, utf16_bytes(u"abc", false), "abc"},
        {"odd length", WMT_TYPE_BINARY, odd, "ab"},
        {"text ends at the first zero", WMT_TYPE_STRING, inner_zero, "ab"},
        {"non-ASCII text", WMT_TYPE_STRING, utf16_bytes(u"Caf\u00e9 \U0001F600", true),
         "Caf\xc3\xa9 \xf0\x9f\x98\x80"},
        {"255 bytes fit whole", WMT_TYPE_STRING, utf16_bytes(std::u16string(255, u'x'), true),
         std::string(255, 'x')},
        {"256 bytes are cut to 255", WMT_TYPE_STRING, utf16_bytes(std::u16string(256, u'x'), true),
         std::string(255, 'x')},
        {"long text without terminator is cut", WMT_TYPE_BINARY,
         utf16_bytes(std::u16string(1000, u'y'), false), std::string(255, 'y')},
        // Two bytes each here: a cut never leaves half a character.
        {"cut at a whole character", WMT_TYPE_STRING,
         utf16_bytes(std::u16string(200, u'\u00e9'), true),
         [] {
             // With two bytes per character, 127 of them fill 254 of the 255 bytes available. The
             // last byte stays unused because only half of the next character would fit.
             std::string s;
             for (int i = 0; i < 127; i++)
                 s += "\xc3\xa9";
             return s;
         }()},
    };
    for (const value_case &c : cases) {
        SCOPED_TRACE(c.what);
        sim::file &file = sim::add_file("/media/value.wmv");
        sim::set_attribute(file, "Title", c.type, c.value);
        wm_handle *handle = open_reader_handle("/media/value.wmv");
        ASSERT_NE(handle, nullptr);
        std::vector<char> buffer = caller_buffer();
        // The result is 1 in every row, the empty values included: the attribute exists. Only a
        // missing one gives 0.
        EXPECT_EQ(wm_get_title(handle, buffer.data()), 1);
        EXPECT_EQ(std::string(buffer.data()), c.expected);
        handle_release(handle);
        EXPECT_EQ(library_leaks(), "");
    }
}

// Four bytes each, from two units: 63 fit into 255 bytes.
TEST_F(AttributeRead, CutKeepsSurrogatePairsWhole) {
    // Each face is two UTF-16 units and four bytes of UTF-8. After 63 of them 252 bytes are used
    // and a 64th would need 256, so the cut falls between pairs.
    std::u16string faces;
    for (int i = 0; i < 100; i++)
        faces += u"\U0001F600";
    sim::file &file = sim::add_file("/media/faces.wmv");
    sim::set_string_attribute(file, "Description", faces);
    wm_handle *handle = open_reader_handle("/media/faces.wmv");
    ASSERT_NE(handle, nullptr);
    std::vector<char> buffer = caller_buffer();
    EXPECT_EQ(wm_get_description(handle, buffer.data()), 1);
    std::string expected;
    for (int i = 0; i < 63; i++)
        expected += "\xf0\x9f\x98\x80";
    EXPECT_EQ(std::string(buffer.data()), expected);
    handle_release(handle);
}

TEST_F(AttributeRead, WriterHandleGivesEmptyTextWithoutPlatformCalls) {
    const char *error = nullptr;
    wm_handle *handle = wm_create("/media/new.wmv", &error, 0, 0, 0, 0, 0.0, 0,
                                  sim::WAVE_FORMAT_WMAUDIO2, 44100, 2, 16, 0);
    ASSERT_NE(handle, nullptr) << (error ? error : "");
    // Opening the writer made platform calls of its own; they are cleared so that the log shows
    // the reads alone, which must answer without asking the platform.
    sim::clear_log();
    for (const getter &g : getters) {
        SCOPED_TRACE(g.attribute);
        std::vector<char> buffer = caller_buffer();
        EXPECT_EQ(g.read(handle, buffer.data()), 0);
        EXPECT_EQ(buffer[0], 0);
    }
    EXPECT_TRUE(sim::calls().empty()) << sim::log_text();
    // This handle comes from wm_create and is counted as open, so it is closed with wm_close and
    // not just released.
    EXPECT_EQ(wm_close(handle), 1);
}

TEST_F(AttributeRead, EveryPlatformFailureGivesEmptyTextAndLeavesNothing) {
    wm_handle *handle = nullptr;
    std::vector<char> buffer;
    // A value that no read gives, so a run that never reached the getter cannot pass for a result
    // of 0 or 1.
    int32_t result = -1;
    std::set<std::string> failed;
    // The three steps set up the file and handle, make the read, and judge it. They share the
    // variables above, and the last one gets the call that was made to fail.
    for_each_fault(
        [&] {
            sim::set_string_attribute(sim::add_file("/media/tagged.wmv"), "Title", "Hello");
            handle = open_reader_handle("/media/tagged.wmv");
            sim::clear_log();
        },
        [&] {
            buffer = caller_buffer();
            result = wm_get_title(handle, buffer.data());
        },
        [&](const sim::call &call) {
            // Released before the result is judged, so that the failing runs and the clean one
            // both give the handle back.
            handle_release(handle);
            handle = nullptr;
            if (call.name.empty()) { // the run without failures
                EXPECT_EQ(result, 1);
                EXPECT_STREQ(buffer.data(), "Hello");
                return;
            }
            failed.insert(call.name);
            EXPECT_EQ(result, 0) << call.name;
            EXPECT_EQ(buffer[0], 0) << call.name;
        });
    // Pins which platform calls of a read were made to fail. A read that comes to depend on
    // another call changes this set, and the list has to follow.
    EXPECT_EQ(failed, (std::set<std::string>{"IWMSyncReader::QueryInterface(IWMHeaderInfo)",
                                             "IWMHeaderInfo::GetAttributeByName", "HeapAlloc"}));
}

} // namespace

/*
 * Checks what happens between creating an audio-only file and its first accepted sample, when the
 * stored texts become header attributes and the writer begins. Each test sets the handle's text
 * fields and flag directly, writes one sample frame, then reads the simulated writer's call log
 * and recorded attributes. The log is cleared after creation, so the counts cover only the writes.
 * Failures are injected by call name and occurrence, and a second write then shows which steps run
 * again.
 */
#include "lifecycle/wm_handle.h"
#include "write_helpers.h"

#include <cstring>

namespace {

// Copies the text with its terminator and leaves the rest of the field as it was. The length isn't
// checked, so a text may have at most text_units - 1 units.
void store(WCHAR (&field)[text_units], const std::u16string &text) {
    std::memcpy(field, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
}

class StartWritingTest : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        const char *error = nullptr;
        create_args args = audio_only();
        handle = create(args, &error);
        ASSERT_NE(handle, nullptr) << error;
        sim::clear_log();
    }
    void TearDown() override {
        // Null when a test has already closed its handle or creation failed.
        if (handle)
            wm_close(handle);
        LibraryTest::TearDown();
    }
    // One sample frame is 2 channels of 16 bits, which is exactly the 4 bytes of pcm.
    int32_t write() { return wm_audio_write(handle, pcm, 1); }
    std::vector<std::string> attribute_names() {
        std::vector<std::string> names;
        for (const sim::written_attribute &a : sim::last_writer()->attributes)
            names.push_back(a.name);
        return names;
    }

    wm_handle *handle = nullptr;
    BYTE pcm[4] = {1, 2, 3, 4};
};

TEST_F(StartWritingTest, WithoutStoredTextsTheHeaderIsNotAsked) {
    ASSERT_EQ(write(), 1);
    EXPECT_EQ(sim::call_count("IWMWriter::QueryInterface(IWMHeaderInfo3)"), 0);
    EXPECT_EQ(sim::call_count("IWMWriter::BeginWriting"), 1);
    EXPECT_EQ(handle->write.writing_started, 1);
    // Once begun, a write costs no further begin.
    sim::clear_log();
    ASSERT_EQ(write(), 1);
    EXPECT_EQ(sim::call_count("IWMWriter::BeginWriting"), 0);
}

TEST_F(StartWritingTest, EmptyTextsAddNothing) {
    // The flag alone causes the header interface to be asked for; whether an attribute is added
    // then depends on each text.
    handle->metadata_set = 1;
    ASSERT_EQ(write(), 1);
    EXPECT_EQ(sim::call_count("IWMWriter::QueryInterface(IWMHeaderInfo3)"), 1);
    EXPECT_EQ(sim::call_count("IWMHeaderInfo3::AddAttribute"), 0);
    EXPECT_TRUE(sim::last_writer()->began);
}

TEST_F(StartWritingTest, TextsGoInTableOrderAsWholeFields) {
    handle->metadata_set = 1;
    // Stored in another order; the year field carries bytes after its
    // terminator, which go along as they are.
    store(handle->year, u"2004");
    // "2004" fills units 0 to 3 and its terminator unit 4, so unit 10 lies beyond the string and
    // shows up only if the whole field is passed.
    handle->year[10] = u'X';
    store(handle->title, u"A title");
    store(handle->genre, u"");
    store(handle->author, u"Someone");
    store(handle->copyright, u"c");
    // 255 units and the terminator make 256, or 512 bytes: the longest text the field holds.
    store(handle->description, std::u16string(255, u'd'));
    ASSERT_EQ(write(), 1);
    const std::vector<sim::written_attribute> &added = sim::last_writer()->attributes;
    EXPECT_EQ(attribute_names(),
              (std::vector<std::string>{"Title", "Author", "Copyright", "Description", "WM/Year"}));
    for (const sim::written_attribute &a : added) {
        EXPECT_EQ(a.stream, 0) << a.name;
        EXPECT_EQ(a.type, WMT_TYPE_STRING) << a.name;
        EXPECT_EQ(a.language, 0) << a.name;
        EXPECT_EQ(a.length, 512u) << a.name;
    }
    ASSERT_EQ(added.back().value.size(), 512u);
    EXPECT_EQ(std::memcmp(added.back().value.data(), handle->year, 512), 0);
    // Description is at index 3 because the empty genre adds no attribute.
    EXPECT_EQ(std::memcmp(added[3].value.data(), handle->description, 512), 0);
}

TEST_F(StartWritingTest, RefusedAttributeIsRetriedFromTheStartByTheNextWrite) {
    handle->metadata_set = 1;
    store(handle->title, u"T");
    store(handle->author, u"A");
    store(handle->copyright, u"C");
    int alive = live_count();
    // The second call is Author's: Title is already in the writer by then, which is why it appears
    // twice after the retry.
    sim::fail("IWMHeaderInfo3::AddAttribute", 2);
    // The write goes on to a writer that has not begun, which refuses it.
    EXPECT_EQ(write(), 0);
    EXPECT_EQ(sim::call_count("IWMHeaderInfo3::AddAttribute"), 2) << "Copyright not tried";
    EXPECT_EQ(sim::call_count("IWMWriter::BeginWriting"), 0);
    EXPECT_EQ(sim::call_count("IWMWriter::WriteSample"), 1);
    EXPECT_EQ(handle->write.writing_started, 0);
    // A refused write must not advance the position, or the retried sample would not get time 0.
    EXPECT_EQ(handle->audio_position, 0u);
    EXPECT_EQ(live_count(), alive) << "the header interface was released";

    ASSERT_EQ(write(), 1);
    EXPECT_EQ(attribute_names(),
              (std::vector<std::string>{"Title", "Title", "Author", "Copyright"}));
    ASSERT_EQ(sim::last_writer()->samples.size(), 1u);
    EXPECT_EQ(sim::last_writer()->samples[0].time, 0u);
}

TEST_F(StartWritingTest, FailuresBeforeTheBeginAreRetried) {
    struct {
        const char *step;
        int begins;    // BeginWriting calls over both writes
        size_t titles; // Title attributes added over both writes
    } cases[] = {{"IWMWriter::QueryInterface(IWMHeaderInfo3)", 1, 1},
                 {"IWMWriter::BeginWriting", 2, 2}};
    wm_close(handle); // each case makes its own
    // Cleared so that TearDown does not close it a second time if an assertion ends the test
    // early.
    handle = nullptr;
    for (const auto &c : cases) {
        const char *step = c.step;
        ASSERT_TRUE(fresh_library());
        const char *error = nullptr;
        handle = create(audio_only(), &error);
        ASSERT_NE(handle, nullptr) << error;
        handle->metadata_set = 1;
        store(handle->title, u"T");
        sim::clear_log();
        sim::fail(step, 1);
        EXPECT_EQ(write(), 0) << step;
        EXPECT_EQ(sim::call_count("IWMWriter::WriteSample"), 1) << step;
        EXPECT_EQ(handle->write.writing_started, 0) << step;
        ASSERT_EQ(write(), 1) << step;
        EXPECT_EQ(handle->write.writing_started, 1) << step;
        EXPECT_EQ(sim::call_count("IWMWriter::BeginWriting"), c.begins) << step;
        EXPECT_EQ(attribute_names(), std::vector<std::string>(c.titles, "Title")) << step;
        wm_close(handle);
        handle = nullptr;
        expect_clean(step);
    }
}

TEST_F(StartWritingTest, TextStoredAfterTheFirstWriteStaysOutOfTheFile) {
    // This write begins the file while the flag is still unset, so the texts' only chance to be
    // added has passed.
    ASSERT_EQ(write(), 1);
    handle->metadata_set = 1;
    store(handle->title, u"late");
    ASSERT_EQ(write(), 1);
    EXPECT_TRUE(sim::last_writer()->attributes.empty());
    EXPECT_EQ(sim::call_count("IWMHeaderInfo3::AddAttribute"), 0);
}

} // namespace

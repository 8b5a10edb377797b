// Releasing and closing handles of both kinds, and the COM accounting of
// wm_close.
#include "lifecycle/com.h"
#include "lifecycle/module_state.h"
#include "lifecycle/wm_handle.h"
#include "tessra_test.h"

#include <gtest/gtest.h>

#include <vector>

// Closes handles of both kinds and checks the result, the count in open_handles, the COM state and
// the platform calls made. The fixture builds reader handles by hand and gets writer handles from
// wm_create. Closing the last counted handle undoes a COM initialisation the library made itself,
// so tests that go on after such a close call com_ensure again. The functions declared here are
// compiled as C and show that the public header works from there.
extern "C" int c_wave_format_size(void);
extern "C" int c_wave_format_cb_size_offset(void);
extern "C" int c_close_null_handle(void);

namespace {

class CloseTest : public LibraryTest {
  protected:
    // A reader handle as opening leaves it, counted as open.
    wm_handle *reader_handle(bool with_audio_buffer) {
        wm_handle *handle = handle_allocate();
        EXPECT_NE(handle, nullptr);
        EXPECT_TRUE(SUCCEEDED(platform_binding.create_sync_reader(nullptr, 0, &handle->reader)));
        if (with_audio_buffer) {
            handle->audio.audio_buffer_size = 4096;
            // The handle owns this buffer from here on, and wm_close has to free it along with the
            // record. Size and pointer are set together.
            handle->audio_buffer = static_cast<BYTE *>(heap_alloc(4096));
        }
        // handle_allocate does not count the handle. Without this step the close would find a
        // count of zero and would not undo the COM initialisation.
        open_handles++;
        return handle;
    }

    // A writer handle with a video stream, made by wm_create (counted as
    // open); with writing_started, one frame is written so writing began.
    wm_handle *writer_handle(bool writing_started) {
        const char *error = nullptr;
        wm_handle *handle =
            wm_create("out.wmv", &error, sim::FOURCC_WMV1, 16, 8, 24, 25.0, 0, 0, 0, 0, 0, 0);
        EXPECT_NE(handle, nullptr) << (error ? error : "");
        if (handle && writing_started) {
            // 16 by 8 pixels of 3 bytes make 384 bytes. A row is 48 bytes, already a multiple of
            // four, so the frame needs no padding.
            std::vector<BYTE> frame(16 * 8 * 3, 0x5A);
            EXPECT_EQ(wm_video_write(handle, frame.data()), 1);
            EXPECT_EQ(handle->write.writing_started, 1);
        }
        return handle;
    }
};

TEST_F(CloseTest, NullHandleIsOneAndChangesNothing) {
    // No handles stand behind this number; it only shows that closing null does not lower the
    // count, and it is set back to 0 at the end.
    open_handles = 3;
    EXPECT_EQ(wm_close(nullptr), 1);
    EXPECT_EQ(open_handles, 3);
    EXPECT_TRUE(sim::calls().empty()) << sim::log_text();
    EXPECT_EQ(c_close_null_handle(), 1);
    open_handles = 0;
}

TEST_F(CloseTest, PublicHeaderCompilesAsCWithThe18ByteFormat) {
    // The last field, cbSize, starts at 16 and takes two bytes, which makes 18. Padding to a
    // multiple of four would give 20 and break the layout.
    EXPECT_EQ(c_wave_format_size(), 18);
    EXPECT_EQ(c_wave_format_cb_size_offset(), 16);
}

TEST_F(CloseTest, ReaderHandleIsClosedReleasedAndFreed) {
    ASSERT_EQ(com_ensure(), 1);
    for (bool with_buffer : {false, true}) {
        SCOPED_TRACE(with_buffer);
        wm_handle *handle = reader_handle(with_buffer);
        EXPECT_EQ(wm_close(handle), 1);
        EXPECT_EQ(sim::last_reader()->close_calls, 1);
        EXPECT_EQ(open_handles, 0);
        expect_clean();
        // The close above was the last one and undid COM, so the next pass, and the close after
        // the loop, need it initialised again.
        ASSERT_EQ(com_ensure(), 1);
    }
    EXPECT_EQ(wm_close(reader_handle(false)), 1);
}

// Unlike a failed EndWriting, which turns the result into 0, a failed Close of the reader still
// gives 1.
TEST_F(CloseTest, AFailingReaderCloseIsNotReported) {
    ASSERT_EQ(com_ensure(), 1);
    wm_handle *handle = reader_handle(true);
    sim::fail("IWMSyncReader::Close");
    EXPECT_EQ(wm_close(handle), 1);
    EXPECT_EQ(open_handles, 0);
}

TEST_F(CloseTest, EndWritingOnlyWhenWritingBegan) {
    ASSERT_EQ(com_ensure(), 1);
    // wm_create alone does not begin writing, so there is nothing to end when this handle is
    // closed.
    wm_handle *idle = writer_handle(false);
    EXPECT_EQ(wm_close(idle), 1);
    EXPECT_EQ(sim::call_count("IWMWriter::EndWriting"), 0);
    expect_clean("after closing an idle writer");

    ASSERT_EQ(com_ensure(), 1);
    wm_handle *writing = writer_handle(true);
    EXPECT_EQ(wm_close(writing), 1);
    EXPECT_EQ(sim::call_count("IWMWriter::EndWriting"), 1);
    EXPECT_TRUE(sim::last_writer()->ended);
}

// A file without video (width 0) began writing with its first audio
// sample: closing it ends writing too.
TEST_F(CloseTest, AnAudioOnlyWriterEndsWritingOnceAudioWasWritten) {
    for (bool written : {false, true}) {
        SCOPED_TRACE(written ? "audio written" : "nothing written");
        ASSERT_EQ(com_ensure(), 1);
        const char *error = nullptr;
        wm_handle *handle = wm_create("out.wma", &error, 0, 0, 0, 0, 0, 0,
                                      sim::WAVE_FORMAT_WMAUDIO2, 44100, 2, 16, 128000);
        ASSERT_NE(handle, nullptr) << (error ? error : "");
        // Two samples of two channels at 16 bits take 8 bytes, which matches the count of 2 passed
        // to the write.
        const BYTE pcm[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        if (written) {
            ASSERT_EQ(wm_audio_write(handle, pcm, 2), 1);
        }
        // Cleared after the write, so that the EndWriting counted below belongs to this close and
        // not to an earlier pass.
        sim::clear_log();
        EXPECT_EQ(wm_close(handle), 1);
        EXPECT_EQ(sim::call_count("IWMWriter::EndWriting"), written ? 1 : 0);
        EXPECT_EQ(open_handles, 0);
        expect_clean();
    }
}

TEST_F(CloseTest, AFailedEndWritingGivesZeroButReleasesEverything) {
    ASSERT_EQ(com_ensure(), 1);
    // A failed EndWriting only changes the result. Stopping there would leak the interfaces and
    // leave the handle counted, and COM would then never be undone.
    wm_handle *handle = writer_handle(true);
    sim::fail("IWMWriter::EndWriting");
    EXPECT_EQ(wm_close(handle), 0);
    EXPECT_EQ(open_handles, 0);
    EXPECT_EQ(com_state, com_not_ours); // the handle was uncounted all the same
    expect_clean();
}

TEST_F(CloseTest, HandleReleaseOfAnAbandonedRecordOnlyFreesIt) {
    open_handles = 1;
    wm_handle *handle = handle_allocate();
    // The allocation is dropped from the log, so the loop below sees only what the release does.
    sim::clear_log();
    // Lowering the count is left to wm_close, so a record that was never counted can be given back
    // this way.
    EXPECT_EQ(handle_release(handle), 1);
    EXPECT_EQ(open_handles, 1);
    for (const sim::call &c : sim::calls())
        EXPECT_EQ(c.name, "HeapFree") << c.text;
    // wm_close of a record holding neither interface leaves the count alone.
    EXPECT_EQ(wm_close(handle_allocate()), 1);
    EXPECT_EQ(open_handles, 1);
    open_handles = 0;
}

TEST_F(CloseTest, TheLastCloseUndoesOurOwnInitialisation) {
    ASSERT_EQ(com_ensure(), 1);
    ASSERT_EQ(com_state, com_owned);
    wm_handle *first = reader_handle(false);
    wm_handle *second = writer_handle(false);
    EXPECT_EQ(wm_close(first), 1);
    // The count went from 2 to 1, so COM stays up. It is undone when the count reaches 0,
    // whichever kind of handle is closed last.
    EXPECT_EQ(com_state, com_owned);
    EXPECT_EQ(sim::co_uninitialize_count(), 0);
    EXPECT_EQ(wm_close(second), 1);
    EXPECT_EQ(com_state, com_not_ours);
    EXPECT_EQ(sim::co_uninitialize_count(), 1);
    // The next call that needs COM initialises it again.
    EXPECT_EQ(com_ensure(), 1);
    EXPECT_EQ(sim::co_initialize_count(), 2);
    EXPECT_EQ(wm_close(reader_handle(false)), 1);
    EXPECT_EQ(sim::co_uninitialize_count(), 2);
}

TEST_F(CloseTest, InitialisationByOthersIsNeverUndone) {
    // S_FALSE says that COM was already initialised on this thread. The state becomes
    // com_external, and no close, not even the last, may uninitialise it.
    sim::set_co_initialize_result(S_FALSE);
    ASSERT_EQ(com_ensure(), 1);
    ASSERT_EQ(com_state, com_external);
    EXPECT_EQ(wm_close(reader_handle(false)), 1);
    EXPECT_EQ(wm_close(writer_handle(false)), 1);
    EXPECT_EQ(com_state, com_external);
    EXPECT_EQ(sim::co_uninitialize_count(), 0);
}

TEST_F(CloseTest, CountNeverGoesBelowZero) {
    ASSERT_EQ(com_ensure(), 1);
    wm_handle *handle = reader_handle(false);
    open_handles = 0; // a host that closes more than it opened
    // With the count already at 0 this is not taken for the last close: the count does not drop to
    // -1 and COM stays initialised, which is why the test undoes it by hand.
    EXPECT_EQ(wm_close(handle), 1);
    EXPECT_EQ(open_handles, 0);
    EXPECT_EQ(sim::co_uninitialize_count(), 0);
    CoUninitialize();
}

} // namespace

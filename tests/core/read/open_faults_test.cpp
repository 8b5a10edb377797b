// Every platform call of a successful open, failed one at a time: the
// message or the silent drop it must cause, open_handles unchanged on
// failure, and nothing left alive afterwards.
#include "read_files.h"

#include <set>

namespace {

// What failing one call of the open must give: a message (and no handle),
// or a handle with the streams that survive.
struct open_outcome {
    const char *message; // null: the open succeeds
    bool video;
    bool audio;
};

const open_outcome opens_fully = {nullptr, true, true};
const open_outcome without_video = {nullptr, false, true};
const open_outcome without_audio = {nullptr, true, false};

open_outcome refused(const char *message) {
    return {message, false, false};
}

// The default file: stream 1 video (visited first), stream 2 audio.
open_outcome expected_outcome(const sim::call &c) {
    const std::string &n = c.name;
    if (n == "CoInitialize")
        return refused("");
    if (n == "HeapAlloc")
        return c.ordinal == 1   ? refused("Could not create reader") // the handle record
               : c.ordinal == 2 ? without_video                      // its media type block
                                : without_audio;
    if (n == "WMCreateSyncReader")
        return refused("Could not create reader");
    if (n == "IWMSyncReader::Open")
        return refused("Could not open file");
    if (n == "IWMSyncReader::QueryInterface(IWMHeaderInfo)" ||
        n == "IWMHeaderInfo::GetAttributeByName")
        return refused("Could not get info from file");
    if (n == "IWMSyncReader::QueryInterface(IWMProfile)")
        return refused("Could not QI for IWMProfile");
    if (n == "IWMProfile::GetStreamCount")
        return refused("GetStreamCount on IWMProfile failed");
    if (n == "IWMProfile::GetStream" || n == "IWMStreamConfig::GetStreamNumber" ||
        n == "IWMSyncReader::GetOutputNumberForStream" || n == "IWMSyncReader::GetOutputProps" ||
        n == "IWMSyncReader::SetStreamsSelected" || n == "IWMSyncReader::SetReadStreamSamples")
        return c.ordinal == 1 ? without_video : without_audio;
    if (n == "IWMOutputMediaProps::GetMediaType") // a size query and a fetch per stream
        return c.ordinal <= 2 ? without_video : without_audio;
    if (n == "IWMSyncReader::GetMaxOutputSampleSize")
        return without_audio;
    if (n == "IWMSyncReader::SetRange") // video start, video end scan, audio scan, rewind
        return c.ordinal <= 2   ? without_video
               : c.ordinal == 3 ? without_audio
                                : refused("Could not set sample range");
    // The detector's calls and the measurement's samples: tolerated.
    if (n == "CoCreateInstance" || n == "SysAllocString" || n.rfind("IMediaDet::", 0) == 0 ||
        n == "IWMSyncReader::GetNextSample" || n == "INSSBuffer::GetBufferAndLength")
        return opens_fully;
    ADD_FAILURE() << "no expectation for " << c.text;
    return opens_fully;
}

TEST_F(LibraryTest, EveryFailingCallOfAnOpen) {
    open_result opened{nullptr, ""};
    std::set<std::string> messages;
    int failed =
        for_each_fault([] { script_av_file("f.wmv"); }, [&] { opened = try_open("f.wmv"); },
                       [&](const sim::call &c) {
                           open_outcome want = c.name.empty() ? opens_fully : expected_outcome(c);
                           if (want.message) {
                               EXPECT_EQ(opened.handle, nullptr);
                               EXPECT_EQ(opened.message, want.message);
                               EXPECT_EQ(open_handles, 0);
                               messages.insert(want.message);
                               if (opened.handle)
                                   wm_close(opened.handle);
                               return;
                           }
                           ASSERT_NE(opened.handle, nullptr) << opened.message;
                           EXPECT_EQ(opened.message, "");
                           EXPECT_EQ(open_handles, 1);
                           EXPECT_EQ(opened.handle->video.video_output, want.video ? 0 : -1);
                           EXPECT_EQ(opened.handle->audio.audio_output, want.audio ? 1 : -1);
                           EXPECT_EQ(wm_close(opened.handle), 1);
                           EXPECT_EQ(open_handles, 0);
                       });
    EXPECT_GT(failed, 0);
    // Each message that a single failure can cause was caused.
    EXPECT_EQ(messages, (std::set<std::string>{
                            "", "Could not create reader", "Could not open file",
                            "Could not get info from file", "Could not QI for IWMProfile",
                            "GetStreamCount on IWMProfile failed", "Could not set sample range"}));
}

// A failed open while another handle is open leaves the count and COM.
TEST_F(LibraryTest, FailedOpenBesideAnOpenHandle) {
    script_av_file("f.wmv");
    wm_handle *first = open_file("f.wmv");
    ASSERT_NE(first, nullptr);
    sim::clear_log();
    sim::fail("IWMSyncReader::Open");
    open_result second = try_open("f.wmv");
    EXPECT_EQ(second.handle, nullptr);
    EXPECT_EQ(second.message, "Could not open file");
    EXPECT_EQ(open_handles, 1);
    EXPECT_EQ(sim::co_uninitialize_count(), 0);
    wm_close(first);
    EXPECT_EQ(sim::co_uninitialize_count(), 1);
}

} // namespace

// Opening: the refusals and their messages, the fields a reader handle
// starts with, and which streams are accepted.
#include "read_files.h"

#include <cstring>

namespace {

using Open = LibraryTest;

TEST_F(Open, NullNameIsRefusedAfterComIsInitialised) {
    const char *error = "not written";
    EXPECT_EQ(wm_open(nullptr, &error), nullptr);
    EXPECT_STREQ(error, "Invalid input filename");
    EXPECT_EQ(sim::co_initialize_count(), 1);
    EXPECT_EQ(sim::call_count("WMCreateSyncReader"), 0);
    EXPECT_EQ(open_handles, 0);
}

TEST_F(Open, FailingComGivesNoMessage) {
    script_av_file("f.wmv");
    sim::set_co_initialize_result(E_FAIL);
    const char *error = "not written";
    EXPECT_EQ(wm_open("f.wmv", &error), nullptr);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(sim::call_count("WMCreateSyncReader"), 0);
}

std::string repeated(const std::string &unit, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; i++)
        s += unit;
    return s;
}

// The name must fit 260 UTF-16 units with its terminator; what does not is
// refused before any reader exists, never opened cut short.
TEST_F(Open, NameMustFitTheWidePathBuffer) {
    const struct {
        const char *what;
        std::string name;
        bool fits;
    } cases[] = {
        {"259 units", repeated("a", 259), true},
        {"260 units", repeated("a", 260), false},
        {"259 two-byte characters, one unit each", repeated("\xc3\xa9", 259), true},
        {"129 characters beyond the BMP and one more unit", repeated("\xf0\x9f\x8e\xb5", 129) + "a",
         true},
        {"130 characters beyond the BMP, two units each", repeated("\xf0\x9f\x8e\xb5", 130), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fresh_library());
        script_av_file(c.name);
        open_result opened = try_open(c.name);
        if (c.fits) {
            ASSERT_NE(opened.handle, nullptr) << opened.message;
            EXPECT_EQ(sim::last_reader()->file_name, c.name);
            wm_close(opened.handle);
        } else {
            EXPECT_EQ(opened.handle, nullptr);
            EXPECT_EQ(opened.message, "Invalid input filename");
            EXPECT_EQ(sim::call_count("WMCreateSyncReader"), 0);
        }
        EXPECT_EQ(open_handles, 0);
        expect_clean();
    }
}

TEST_F(Open, HeaderAttributesDecideWhetherTheFileOpens) {
    const struct {
        const char *what;
        void (*change)(sim::file &);
    } cases[] = {
        {"not seekable", [](sim::file &f) { sim::set_bool_attribute(f, "Seekable", FALSE); }},
        {"no Seekable", [](sim::file &f) { sim::remove_attribute(f, "Seekable"); }},
        {"no Duration", [](sim::file &f) { sim::remove_attribute(f, "Duration"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fresh_library());
        c.change(script_av_file("f.wmv"));
        open_result opened = try_open("f.wmv");
        EXPECT_EQ(opened.handle, nullptr);
        EXPECT_EQ(opened.message, "Could not get info from file");
        EXPECT_EQ(open_handles, 0);
        EXPECT_EQ(sim::last_reader()->close_calls, 1);
        expect_clean();
    }
}

TEST_F(Open, MissingFileCannotBeOpened) {
    open_result opened = try_open("absent.wmv");
    EXPECT_EQ(opened.handle, nullptr);
    EXPECT_EQ(opened.message, "Could not open file");
}

// A good open: the message slot null, one more open handle, each stream
// selected for decoded samples, and the reader rewound at the end.
TEST_F(Open, SuccessSelectsDecodedStreamsAndRewinds) {
    av_file av;
    av.width = 6;
    av.height = 4;
    av.bit_count = 32;
    script_av_file("f.wmv", av);
    wm_handle *h = open_file("f.wmv");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(open_handles, 1);
    const sim::reader_record *r = sim::last_reader();
    using selection = std::pair<WORD, WMT_STREAM_SELECTION>;
    EXPECT_EQ(r->selections, (std::vector<selection>{{1, WMT_ON}, {2, WMT_ON}}));
    EXPECT_EQ(r->read_stream_samples, (std::vector<std::pair<WORD, BOOL>>{{1, FALSE}, {2, FALSE}}));
    ASSERT_FALSE(r->ranges.empty());
    EXPECT_EQ(r->ranges.back().start, 0u);
    EXPECT_EQ(r->ranges.back().duration, 0);

    EXPECT_EQ(h->seekable, 1);
    EXPECT_EQ(h->video.video_stream, 1);
    EXPECT_EQ(h->video.video_output, 0);
    EXPECT_EQ(h->video.bytes_per_pixel, 4);
    EXPECT_EQ(h->audio.audio_stream, 2);
    EXPECT_EQ(h->audio.audio_output, 1);
    EXPECT_EQ(h->audio.audio_buffer_size, 4096u);
    EXPECT_EQ(h->audio.channels, 2u);
    EXPECT_EQ(h->audio.sample_rate, 44100u);
    EXPECT_EQ(h->audio.bits_per_sample, 16u);
    EXPECT_EQ(h->audio.block_align, 4u);
    EXPECT_EQ(h->audio_buffer, nullptr);
    EXPECT_EQ(h->video_frame, 0u);
    EXPECT_EQ(h->audio_position, 0u);

    int32_t width = 0, height = 0, bits = 0;
    uint32_t frames = 0;
    double rate = 0;
    wm_video_info(h, &width, &height, &bits, &frames, &rate);
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(frames, 50u);
    EXPECT_DOUBLE_EQ(rate, 25.0);
    EXPECT_EQ(wm_close(h), 1);
    EXPECT_EQ(open_handles, 0);
}

TEST_F(Open, BytesPerPixelRoundUp) {
    const struct {
        WORD bits;
        int32_t bytes;
    } cases[] = {{12, 2}, {16, 2}, {24, 3}, {32, 4}, {1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        ASSERT_TRUE(fresh_library());
        av_file av;
        av.bit_count = c.bits;
        av.audio = false;
        script_av_file("f.wmv", av);
        wm_handle *h = open_file("f.wmv");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->video.bits_per_pixel, c.bits);
        EXPECT_EQ(h->video.bytes_per_pixel, c.bytes);
        wm_close(h);
    }
}

// Without a detector the rate comes from the samples (and so always seeks)
// and both lengths start from the header.
TEST_F(Open, WithoutDetectorTheHeaderDurationHolds) {
    av_file av;
    av.detector = false;
    script_av_file("f.wmv", av); // 50 frames at 25: 2.0 s; audio 20 x 1024 frames
    for (bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "no detector streams" : "detector not registered");
        sim::set_media_detector_registered(registered);
        wm_handle *h = open_file("f.wmv");
        ASSERT_NE(h, nullptr);
        EXPECT_DOUBLE_EQ(h->video.frame_rate, 25.0);
        EXPECT_EQ(h->video_always_seek, 1);
        EXPECT_DOUBLE_EQ(h->video.video_duration, 2.0);
        EXPECT_EQ(h->video.frame_count, 50u);
        wm_close(h);
    }
}

// The detector's lengths replace the header's "Duration".
TEST_F(Open, DetectorLengthsReplaceTheHeaderDuration) {
    sim::file &f = script_file("f.wmv", to_units(9.0),
                               {video_stream(1, 4, 2, 24, frames_at({0, 333333, 666667}, 24)),
                                audio_stream(2, 44100, 2, 16, 4096, {})},
                               {sim::detector_video(25, 3.0), sim::detector_audio(4.0)});
    (void)f;
    wm_handle *h = open_file("f.wmv");
    ASSERT_NE(h, nullptr);
    // Frames at 30 against the detector's 25: always seek, no end scan, so
    // the video length stays the detector's; the audio scan finds nothing.
    EXPECT_EQ(h->video_always_seek, 1);
    EXPECT_DOUBLE_EQ(h->video.video_duration, 3.0);
    EXPECT_EQ(h->video.frame_count, 75u);
    EXPECT_DOUBLE_EQ(h->audio.audio_duration, 4.0);
    EXPECT_EQ(h->audio.sample_count, 176400u);
    wm_close(h);
}

// A refusal by the detector ends its step without a word: the rate then
// comes from the samples and the video length from the header, not from
// the detector streams that were never asked. The copy of the file name is
// handed over and freed whatever it is (null when it could not be made).
TEST_F(Open, DetectorRefusalsEndItsStep) {
    const std::vector<std::string> named = {"IMediaDet::put_Filename"};
    const std::vector<std::string> counted = {"IMediaDet::put_Filename",
                                              "IMediaDet::get_OutputStreams"};
    const struct {
        const char *what;
        void (*change)(sim::detector_answers &);
        const char *failing; // an operation made to fail, or null
        std::vector<std::string> asked;
    } cases[] = {
        {"file name refused", [](sim::detector_answers &d) { d.refuse_filename = true; }, nullptr,
         named},
        {"no copy of the file name", [](sim::detector_answers &) {}, "SysAllocString", named},
        {"stream count failing", [](sim::detector_answers &d) { d.output_streams_fails = true; },
         nullptr, counted},
        {"no streams", [](sim::detector_answers &d) { d.output_streams = 0; }, nullptr, counted},
        {"a negative count", [](sim::detector_answers &d) { d.output_streams = -1; }, nullptr,
         counted},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fresh_library());
        sim::file &f = script_av_file("f.wmv"); // 50 frames at 25: 2.0 s
        f.detector.streams[0].frame_rate = 30.0;
        f.detector.streams[0].length = 3.0;
        c.change(f.detector);
        if (c.failing)
            sim::fail(c.failing);
        wm_handle *h = open_file("f.wmv");
        ASSERT_NE(h, nullptr);
        std::vector<std::string> asked;
        for (const sim::call &call : sim::calls())
            if (call.name.rfind("IMediaDet::", 0) == 0)
                asked.push_back(call.name);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(sim::call_count("SysFreeString"), 1);
        EXPECT_DOUBLE_EQ(h->video.frame_rate, 25.0);
        EXPECT_EQ(h->video_always_seek, 1);
        EXPECT_DOUBLE_EQ(h->video.video_duration, 2.0);
        EXPECT_EQ(h->video.frame_count, 50u);
        EXPECT_EQ(wm_close(h), 1);
        expect_clean();
    }
}

// Every detector stream is asked; a later one of a kind overrides, a
// failing media type ends the asking, and every media type given is freed.
TEST_F(Open, DetectorStreamsInOrder) {
    const std::vector<BYTE> format(88, 0x11);
    sim::detector_stream first = sim::detector_video(30, 3.0);
    first.format = format;
    first.with_unknown = true;
    sim::detector_stream second = sim::detector_video(25, 2.0);
    second.format = format;
    sim::detector_stream broken = sim::detector_video(50, 9.0);
    broken.media_type_fails = true;
    sim::detector_stream after = sim::detector_video(10, 8.0);
    script_file("f.wmv", to_units(5.0),
                {video_stream(1, 4, 2, 24, frames_at({0, 400000, 800000}, 24))},
                {first, second, broken, after});
    wm_handle *h = open_file("f.wmv");
    ASSERT_NE(h, nullptr);
    EXPECT_DOUBLE_EQ(h->video.frame_rate, 25.0);
    EXPECT_EQ(h->video_always_seek, 0);
    EXPECT_EQ(sim::call_count("IMediaDet::put_CurrentStream"), 3);
    EXPECT_EQ(sim::live_co_task_blocks(), 0);
    wm_close(h);
}

TEST_F(Open, FilesWithoutUsableStreamsAreNotSupported) {
    const struct {
        const char *what;
        std::vector<sim::stream> streams;
    } cases[] = {
        {"no streams", {}},
        {"only another kind", {[] {
             sim::stream s;
             s.number = 1;
             s.output_type =
                 sim::other_type(GUID{0x73636d64, 0, 0x10, {0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71}},
                                 GUID{}, {1, 2, 3});
             return s;
         }()}},
        {"audio of six bytes per sample frame",
         {audio_stream(1, 44100, 2, 24, 4096, sim::audio_buffers(4, 4096, 44100, 6))}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fresh_library());
        script_file("f.wmv", to_units(1.0), c.streams);
        open_result opened = try_open("f.wmv");
        EXPECT_EQ(opened.handle, nullptr);
        EXPECT_EQ(opened.message, "File not supported");
        EXPECT_EQ(open_handles, 0);
        expect_clean();
    }
}

// A refused stream leaves what its acceptance had stored; the other kind
// still opens.
TEST_F(Open, RefusedStreamsLeaveTheirValues) {
    const struct {
        const char *what;
        sim::media_type video;
        int32_t width, height, bits;
    } cases[] = {
        {"width 0", sim::video_type(0, 4, 24), 0, 4, 24},
        {"height 0", sim::video_type(6, 0, 16), 6, 0, 16},
        {"not VIDEOINFOHEADER",
         sim::other_type(WMMEDIATYPE_Video, WMFORMAT_WaveFormatEx, std::vector<BYTE>(88, 7)), 0, 0,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fresh_library());
        sim::stream video = video_stream(1, 4, 2, 24, frames_at({0, 400000, 800000}, 24));
        video.output_type = c.video;
        script_file(
            "f.wmv", to_units(0.5),
            {video, audio_stream(2, 22050, 1, 16, 2048, sim::audio_buffers(4, 2048, 22050, 2))},
            {sim::detector_video(25, 0.5), sim::detector_audio(0.5)});
        wm_handle *h = open_file("f.wmv");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->video.video_output, -1);
        EXPECT_EQ(h->audio.audio_output, 1);
        int32_t width = -1, height = -1, bits = -1;
        uint32_t frames = 0xdeadbeef;
        double rate = -1;
        wm_video_info(h, &width, &height, &bits, &frames, &rate);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(frames, 0u);
        EXPECT_EQ(h->video.video_stream, 0);
        wm_close(h);
    }
}

TEST_F(Open, WideAudioIsDroppedKeepingItsFormat) {
    sim::stream audio = audio_stream(2, 48000, 2, 24, 6144, sim::audio_buffers(4, 6144, 48000, 6));
    script_file("f.wmv", to_units(2.0),
                {video_stream(1, 4, 2, 24, frames_at({0, 400000, 800000}, 24)), audio},
                {sim::detector_video(25, 2.0), sim::detector_audio(2.0)});
    wm_handle *h = open_file("f.wmv");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->video.video_output, 0);
    EXPECT_EQ(h->audio.audio_output, -1);
    EXPECT_EQ(h->audio.block_align, 6u);
    EXPECT_EQ(h->audio.sample_rate, 48000u);
    EXPECT_EQ(h->audio.audio_buffer_size, 6144u);
    EXPECT_EQ(h->audio.audio_stream, 0);
    wm_wave_format format;
    uint32_t count = 0xdeadbeef;
    wm_audio_info(h, &format, &count);
    EXPECT_EQ(format.nBlockAlign, 6);
    EXPECT_EQ(format.wBitsPerSample, 24);
    EXPECT_EQ(count, 0u);
    wm_close(h);
}

// Format records that the block does not hold are not read: a cbFormat
// beyond the bytes given, or a record shorter than its type.
TEST_F(Open, FormatRecordsOutsideTheBlockAreRefused) {
    sim::media_type video = sim::video_type(4, 2, 24);
    video.format.resize(40);
    video.declared_cb_format = 88;
    sim::media_type audio = sim::audio_type(44100, 2, 16);
    audio.format.resize(10);
    sim::media_type no_format = sim::audio_type(44100, 2, 16);
    no_format.format.clear();
    sim::stream v = video_stream(1, 4, 2, 24, frames_at({0, 400000, 800000}, 24));
    v.output_type = video;
    sim::stream a = audio_stream(2, 44100, 2, 16, 4096, sim::audio_buffers(4, 4096, 44100, 4));
    a.output_type = audio;
    sim::stream b = a;
    b.number = 3;
    b.output_type = no_format;
    script_file("f.wmv", to_units(0.5), {v, a, b});
    open_result opened = try_open("f.wmv");
    EXPECT_EQ(opened.handle, nullptr);
    EXPECT_EQ(opened.message, "File not supported");
}

// The record is read when the block holds it, whatever cbFormat declares
// for it.
TEST_F(Open, FormatRecordsInsideTheBlockAreReadWhateverCbFormatSays) {
    const struct {
        const char *what;
        ULONG video_cb_format, audio_cb_format;
    } cases[] = {{"short", 40, 16}, {"none", 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fresh_library());
        sim::file &f = script_av_file("f.wmv");
        f.streams[0].output_type.declared_cb_format = c.video_cb_format;
        f.streams[1].output_type.declared_cb_format = c.audio_cb_format;
        wm_handle *h = open_file("f.wmv");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->video.video_output, 0);
        EXPECT_EQ(h->video.width, 16);
        EXPECT_EQ(h->video.height, 8);
        EXPECT_EQ(h->audio.audio_output, 1);
        EXPECT_EQ(h->audio.block_align, 4u);
        EXPECT_EQ(h->audio.wave_format.nSamplesPerSec, 44100u);
        EXPECT_EQ(wm_close(h), 1);
        expect_clean();
    }
}

// Only the fetch into the block counts, not the size query before it: a
// failed query is still followed by the fetch, which, given no size, fails
// and drops that stream alone.
TEST_F(Open, FailedMediaTypeSizeQueryIsFollowedByTheFetch) {
    script_av_file("f.wmv");
    sim::fail("IWMOutputMediaProps::GetMediaType", 1);
    wm_handle *h = open_file("f.wmv");
    ASSERT_NE(h, nullptr);
    std::vector<std::string> calls = sim::call_texts("IWMOutputMediaProps::GetMediaType");
    ASSERT_EQ(calls.size(), 4u) << sim::log_text();
    EXPECT_EQ(calls[0], "IWMOutputMediaProps::GetMediaType(null, 0)");
    EXPECT_EQ(calls[1], "IWMOutputMediaProps::GetMediaType(block, 0)");
    EXPECT_EQ(h->video.video_output, -1);
    EXPECT_EQ(h->audio.audio_output, 1);
    EXPECT_EQ(wm_close(h), 1);
}

// Streams of one kind are accepted in profile order: the output is the last
// usable one's. A later one refused part-way leaves the usable stream's
// values whole, so that the reading calls serve that stream as measured.
TEST_F(Open, SeveralStreamsOfOneKind) {
    script_file("f.wmv", to_units(0.2),
                {video_stream(1, 4, 2, 24, frames_at({0, 400000, 800000}, 24)),
                 video_stream(2, 8, 6, 32, frames_at({0, 400000, 800000}, 8 * 6 * 4)),
                 video_stream(3, 10, 0, 16, {})},
                {sim::detector_video(25, 0.2)});
    wm_handle *h = open_file("f.wmv");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->video.video_output, 1);
    EXPECT_EQ(h->video.video_stream, 2);
    EXPECT_EQ(h->video.width, 8);
    EXPECT_EQ(h->video.height, 6);
    EXPECT_EQ(h->video.bits_per_pixel, 32);
    EXPECT_EQ(h->video.frame_count, 3u);
    wm_close(h);
}

// A usable stream followed by one of its kind that is refused, at its
// acceptance or by its measurement: the handle keeps the first one's
// values and output, and reads it.
TEST_F(Open, RefusedLaterStreamLeavesTheUsableOneWhole) {
    std::vector<BYTE> other_bytes(4096, 0xEE);
    const struct {
        const char *what;
        bool audio;
        sim::stream later;
        int set_range_failing; // 0: none
    } cases[] = {
        {"audio with no block alignment (0 channels)", true,
         audio_stream(3, 22050, 0, 16, 4096, {{0, 0, 0, other_bytes}}), 0},
        {"audio without a sample rate", true,
         audio_stream(3, 0, 2, 16, 4096, {{0, 0, 0, other_bytes}}), 0},
        {"video of height 0", false, video_stream(3, 8, 0, 32, frames_at({0, 400000, 800000}, 32)),
         0},
        // The third SetRange is the later stream's first: the first video
        // stream's start and end scan come before it.
        {"video whose measurement cannot seek", false,
         video_stream(3, 8, 6, 32, frames_at({0, 400000, 800000}, 8 * 6 * 4)), 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fresh_library());
        av_file layout;
        layout.video = !c.audio;
        layout.audio = c.audio;
        sim::file &f = script_av_file("f.wmv", layout);
        f.streams.push_back(c.later);
        if (c.set_range_failing)
            sim::fail("IWMSyncReader::SetRange", c.set_range_failing);
        wm_handle *h = open_file("f.wmv");
        ASSERT_NE(h, nullptr);
        if (c.audio) {
            EXPECT_EQ(h->audio.audio_output, 0);
            EXPECT_EQ(h->audio.audio_stream, 1);
            EXPECT_EQ(h->audio.block_align, 4u);
            EXPECT_EQ(h->audio.sample_rate, 44100u);
            EXPECT_EQ(h->audio.channels, 2u);
            EXPECT_EQ(h->audio.audio_buffer_size, 4096u);
            EXPECT_EQ(h->audio.sample_count, 20u * 1024);
            std::vector<BYTE> pcm(40, 0xAB);
            EXPECT_EQ(wm_audio_read(h, pcm.data(), 10), 10);
            EXPECT_EQ(pcm, sim::pattern_bytes(0, 40));
        } else {
            EXPECT_EQ(h->video.video_output, 0);
            EXPECT_EQ(h->video.video_stream, 1);
            EXPECT_EQ(h->video.width, 16);
            EXPECT_EQ(h->video.height, 8);
            EXPECT_EQ(h->video.bits_per_pixel, 24);
            EXPECT_EQ(h->video.bytes_per_pixel, 3);
            EXPECT_EQ(h->video.frame_count, 50u);
            EXPECT_DOUBLE_EQ(h->video.frame_duration, 0.04);
            std::vector<BYTE> frame(16 * 8 * 3, 0xAB);
            EXPECT_EQ(wm_video_read(h, frame.data()), 1);
            std::vector<BYTE> sample = sim::pattern_bytes(0, frame.size());
            EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 48, sample.end() - 48))
                << "the first stream's bottom row arrives first";
        }
        EXPECT_EQ(wm_close(h), 1);
        expect_clean();
    }
}

GUID with_last_byte_changed(GUID guid) {
    guid.Data4[7] ^= 0x01;
    return guid;
}

// Type identifiers are compared as whole GUIDs: one that differs from a
// known one in its last byte alone is not of that type.
TEST_F(Open, TypeIdentifiersAreComparedWhole) {
    const struct {
        const char *what;
        void (*change)(sim::file &);
        int32_t video_output, audio_output, width, always_seek;
    } cases[] = {
        {"video major type",
         [](sim::file &f) {
             f.streams[0].output_type.majortype = with_last_byte_changed(WMMEDIATYPE_Video);
         },
         -1, 1, 0, 0},
        {"video format type",
         [](sim::file &f) {
             f.streams[0].output_type.formattype = with_last_byte_changed(WMFORMAT_VideoInfo);
         },
         -1, 1, 0, 0},
        {"audio major type",
         [](sim::file &f) {
             f.streams[1].output_type.majortype = with_last_byte_changed(WMMEDIATYPE_Audio);
         },
         0, -1, 16, 0},
        {"audio format type",
         [](sim::file &f) {
             f.streams[1].output_type.formattype = with_last_byte_changed(WMFORMAT_WaveFormatEx);
         },
         0, -1, 16, 0},
        // Its rate is not taken: the estimate is, and so every read seeks.
        {"the detector's video type",
         [](sim::file &f) {
             f.detector.streams[0].majortype = with_last_byte_changed(MEDIATYPE_Video);
         },
         0, 1, 16, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fresh_library());
        c.change(script_av_file("f.wmv"));
        wm_handle *h = open_file("f.wmv");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->video.video_output, c.video_output);
        EXPECT_EQ(h->audio.audio_output, c.audio_output);
        EXPECT_EQ(h->video.width, c.width);
        EXPECT_EQ(h->video_always_seek, c.always_seek);
        EXPECT_EQ(wm_close(h), 1);
        expect_clean();
    }
}

// Audio-only and video-only files: the missing kind reads as zeros.
TEST_F(Open, SingleKindFiles) {
    av_file audio_only;
    audio_only.video = false;
    script_av_file("a.wma", audio_only);
    av_file video_only;
    video_only.audio = false;
    script_av_file("v.wmv", video_only);

    wm_handle *a = open_file("a.wma");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->video.video_output, -1);
    int32_t width = -1, height = -1, bits = -1;
    uint32_t frames = 0xdeadbeef;
    double rate = -1;
    wm_video_info(a, &width, &height, &bits, &frames, &rate);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(a->audio.audio_output, 0);
    EXPECT_EQ(a->audio.sample_count, 20u * 1024);

    wm_handle *v = open_file("v.wmv");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(open_handles, 2);
    EXPECT_EQ(v->audio.audio_output, -1);
    wm_wave_format format;
    std::memset(&format, 0xAB, sizeof format);
    uint32_t count = 0xdeadbeef;
    wm_audio_info(v, &format, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(format.nSamplesPerSec, 0u);
    EXPECT_EQ(format.cbSize, 0);
    wm_close(a);
    wm_close(v);
    EXPECT_EQ(open_handles, 0);
}

} // namespace

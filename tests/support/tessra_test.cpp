/*
 * Takes the library and the simulated runtime through detach, reset and attach around each test,
 * and builds the scripted files and fault loops that tests run on top. The codec tables are shared
 * module state: library_leaks hands their current pointers to the sim as blocks to leave out.
 * Files are scripted after fresh_library, since its reset drops earlier ones. for_each_fault
 * repeats that cycle for each injectable call and ends each round with expect_clean.
 */
#include "tessra_test.h"

#include "lifecycle/attach.h"
#include "lifecycle/module_state.h"

#include <algorithm>
#include <cmath>

bool fresh_library() {
    // Detach first so that the module is given back while the sim still
    // knows it, and free the codec tables before the sim forgets their blocks.
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
    module_state_reset();
    sim::reset();
    sim::install_default_codecs();
    bool attached = DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr) == TRUE;
    sim::clear_log();
    return attached;
}

void LibraryTest::SetUp() {
    // A fatal failure here makes gtest skip the test body, though TearDown still runs.
    ASSERT_TRUE(fresh_library()) << sim::log_text();
}

void LibraryTest::TearDown() {
    // Both checks come before the detach, so that they judge what the test itself left and not
    // what detaching frees or reports.
    if (check_leaks_) {
        EXPECT_EQ(library_leaks(), "") << "left alive at the end of the test";
    }
    if (check_errors_) {
        EXPECT_TRUE(sim::errors().empty()) << ::testing::PrintToString(sim::errors());
    }
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
}

std::string library_leaks() {
    return sim::leaks({video_codecs.entries, audio_codecs.entries});
}

void expect_clean(const std::string &when) {
    EXPECT_EQ(library_leaks(), "") << when;
    EXPECT_TRUE(sim::errors().empty()) << when << ": " << ::testing::PrintToString(sim::errors());
}

QWORD to_units(double seconds) {
    // Adding a half before floor rounds to the nearest unit; a bare cast would cut 399999.9999
    // down to 399999 where 0.04 s means 400000.
    return static_cast<QWORD>(std::floor(seconds * 1e7 + 0.5));
}

std::u16string utf16(const std::string &utf8) {
    std::u16string out;
    // With no buffer and size 0 the call only counts. Length -1 takes the terminator in, so "abc"
    // gives 4 and an empty text 1.
    int units = MultiByteToWideChar(CP_ACP, 0, utf8.c_str(), -1, nullptr, 0);
    if (units <= 0)
        return out;
    out.resize(static_cast<size_t>(units));
    MultiByteToWideChar(CP_ACP, 0, utf8.c_str(), -1, reinterpret_cast<LPWSTR>(&out[0]), units);
    out.pop_back(); // the terminator
    return out;
}

sim::file &script_av_file(const std::string &name, const av_file &layout) {
    EXPECT_TRUE(layout.video || layout.audio) << "a file needs a stream";
    // Only a height of 0 is refused: a negative one is how a Windows bitmap says its rows run
    // top-down. A failed check reports and the file is still built.
    EXPECT_FALSE(layout.video && (layout.width <= 0 || layout.height == 0 || layout.fps <= 0))
        << "impossible video: " << layout.width << "x" << layout.height << " at " << layout.fps;
    EXPECT_FALSE(layout.audio &&
                 (layout.sample_rate == 0 || layout.channels == 0 || layout.bits < 8))
        << "impossible audio: " << layout.sample_rate << " Hz, " << layout.channels << " channels, "
        << layout.bits << " bits";

    sim::file &f = sim::add_file(name);
    double video_seconds = 0;
    double audio_seconds = 0;
    if (layout.video) {
        sim::stream s;
        s.number = 1;
        s.output_type = sim::video_type(layout.width, layout.height, layout.bit_count);
        DWORD frame_bytes = sim::video_info(s.output_type).bmiHeader.biSizeImage;
        s.max_output_sample_size = frame_bytes;
        s.samples = sim::video_frames(layout.frames, layout.fps, frame_bytes);
        video_seconds = layout.frames / layout.fps;
        f.streams.push_back(std::move(s));
    }
    if (layout.audio) {
        sim::stream s;
        s.number = layout.video ? 2 : 1;
        s.output_type = sim::audio_type(layout.sample_rate, layout.channels, layout.bits);
        WORD block_align = sim::wave_format(s.output_type).nBlockAlign;
        s.max_output_sample_size = layout.audio_buffer_bytes;
        s.samples = sim::audio_buffers(layout.audio_buffer_count, layout.audio_buffer_bytes,
                                       layout.sample_rate, block_align);
        // The defaults give 4096 / 4 = 1024 sample frames a buffer, and 20 x 1024 / 44100 is about
        // 0.464 s, so the 2 s of video set the duration.
        audio_seconds = static_cast<double>(layout.audio_buffer_count) *
                        (layout.audio_buffer_bytes / block_align) / layout.sample_rate;
        f.streams.push_back(std::move(s));
    }
    sim::set_qword_attribute(f, "Duration", to_units(std::max(video_seconds, audio_seconds)));
    sim::set_bool_attribute(f, "Seekable", TRUE);
    if (layout.detector) {
        if (layout.video) {
            sim::detector_stream d = sim::detector_video(layout.fps, video_seconds);
            // Video was pushed first, so front() is video and back() is audio; with one stream
            // both are the same.
            d.format = f.streams.front().output_type.format;
            f.detector.streams.push_back(std::move(d));
        }
        if (layout.audio) {
            sim::detector_stream d = sim::detector_audio(audio_seconds);
            d.format = f.streams.back().output_type.format;
            f.detector.streams.push_back(std::move(d));
        }
    }
    return f;
}

int for_each_fault(const std::function<void()> &script, const std::function<void()> &run,
                   const std::function<void(const sim::call &failed)> &check, HRESULT result) {
    EXPECT_TRUE(fresh_library());
    script();
    sim::clear_log();
    run();
    // Listed before check runs, so that the calls check makes to close things are not among the
    // points, and held in a vector of its own that outlasts the resets below.
    std::vector<sim::call> points = sim::operations();
    // The clean run must itself leave nothing behind, once check has closed
    // what run opened.
    check(sim::call{});
    expect_clean("after the run without failures");

    int failed = 0;
    for (const sim::call &point : points) {
        SCOPED_TRACE("failing call " + std::to_string(point.ordinal) + " of " + point.name + ": " +
                     point.text);
        EXPECT_TRUE(fresh_library());
        script();
        sim::clear_log();
        // Armed after script, so that the fault can only hit a call that run or check makes.
        sim::fail(point.name, point.ordinal, result);
        run();
        check(point);
        expect_clean("after the failed call");
        failed++;
    }
    return failed;
}

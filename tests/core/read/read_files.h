// Files scripted stream by stream for the reading tests, and access to the
// reader handle's record behind the opaque pointer.
#ifndef TESSRA_TESTS_READ_READ_FILES_H
#define TESSRA_TESTS_READ_READ_FILES_H

#include "lifecycle/module_state.h"
#include "lifecycle/wm_handle.h"
#include "tessra_test.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

// A case's sentence as a test name: its words joined by '_', letters and
// digits only.
inline std::string case_name_of(const char *sentence) {
    std::string name;
    for (const char *c = sentence; *c; c++) {
        bool word = std::isalnum(static_cast<unsigned char>(*c)) != 0;
        if (word)
            name += *c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

// Frames of `frame_bytes` pattern bytes at the given times (100 ns units).
inline std::vector<sim::sample> frames_at(const std::vector<QWORD> &times, DWORD frame_bytes) {
    std::vector<sim::sample> frames;
    for (size_t i = 0; i < times.size(); i++) {
        sim::sample s;
        s.time = times[i];
        s.data = sim::pattern_bytes(static_cast<uint32_t>(i), frame_bytes);
        frames.push_back(s);
    }
    return frames;
}

inline sim::stream video_stream(WORD number, LONG width, LONG height, WORD bits,
                                std::vector<sim::sample> frames) {
    sim::stream s;
    s.number = number;
    s.output_type = sim::video_type(width, height, bits);
    s.max_output_sample_size = sim::video_info(s.output_type).bmiHeader.biSizeImage;
    s.samples = std::move(frames);
    return s;
}

inline sim::stream audio_stream(WORD number, DWORD rate, WORD channels, WORD bits,
                                DWORD max_sample_size, std::vector<sim::sample> buffers) {
    sim::stream s;
    s.number = number;
    s.output_type = sim::audio_type(rate, channels, bits);
    s.max_output_sample_size = max_sample_size;
    s.samples = std::move(buffers);
    return s;
}

// A seekable file with the given header "Duration", streams and detector
// answers.
inline sim::file &script_file(const std::string &name, QWORD duration,
                              std::vector<sim::stream> streams,
                              std::vector<sim::detector_stream> detector = {}) {
    sim::file &f = sim::add_file(name);
    f.streams = std::move(streams);
    f.detector.streams = std::move(detector);
    sim::set_qword_attribute(f, "Duration", duration);
    sim::set_bool_attribute(f, "Seekable", TRUE);
    return f;
}

// Opens a file that must open; fails the test otherwise.
inline wm_handle *open_file(const std::string &name) {
    const char *error = "not written";
    wm_handle *handle = wm_open(name.c_str(), &error);
    EXPECT_NE(handle, nullptr) << name << ": " << (error ? error : "(no message)");
    EXPECT_EQ(error, nullptr);
    return handle;
}

// What opening a file gives: the handle (null on failure) and the message.
struct open_result {
    wm_handle *handle;
    std::string message; // "" when none was stored
};

inline open_result try_open(const std::string &name) {
    const char *error = "not written";
    wm_handle *handle = wm_open(name.c_str(), &error);
    return {handle, error ? error : ""};
}

// The start of every successful SetRange of the last reader, in order.
inline std::vector<QWORD> range_starts() {
    std::vector<QWORD> starts;
    if (const sim::reader_record *r = sim::last_reader())
        for (const sim::range_record &range : r->ranges)
            starts.push_back(range.start);
    return starts;
}

#endif

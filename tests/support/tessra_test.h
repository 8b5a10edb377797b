// Shared test support: a fixture that gives every test a freshly attached
// library over a clean simulated runtime and checks the sim's accounting
// afterwards, plus helpers that script common files and drive
// fault-injection loops.
#ifndef TESSRA_TESTS_SUPPORT_TESSRA_TEST_H
#define TESSRA_TESTS_SUPPORT_TESSRA_TEST_H

#include "sim.h"
#include "tessra.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Brings the library and the sim back to load time: the module state is
// reset (its codec tables freed), the sim forgotten, the default codecs
// installed, and the library attached (true when the attach succeeded).
// The log is cleared afterwards, so that it holds only what follows.
bool fresh_library();

// The fixture: fresh_library() in SetUp (asserting that the attach
// succeeded); in TearDown it closes nothing, expects the sim to report no
// leaks and no errors (unless the test opted out), then detaches.
class LibraryTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // For a test that leaves something alive on purpose, or provokes a
    // recorded error on purpose.
    void allow_leaks() { check_leaks_ = false; }
    void allow_errors() { check_errors_ = false; }

  private:
    bool check_leaks_ = true;
    bool check_errors_ = true;
};

// A standard file: a video stream (number 1, output 0) with an uncompressed
// VIDEOINFOHEADER output and `frames` frames at `fps`, and an audio stream
// (number 2, output 1) with a PCM output and `audio_buffer_count` buffers
// of `audio_buffer_bytes`; "Duration" (the end of the longer stream) and
// "Seekable" 1; detector answers matching both.
struct av_file {
    bool video = true;
    LONG width = 16;
    LONG height = 8;
    WORD bit_count = 24;
    uint32_t frames = 50;
    double fps = 25.0;
    bool audio = true;
    DWORD sample_rate = 44100;
    WORD channels = 2;
    WORD bits = 16;
    uint32_t audio_buffer_count = 20;
    DWORD audio_buffer_bytes = 4096;
    bool detector = true; // false: the detector knows no streams
};

// Scripts the file (failing the test loudly on impossible parameters) and
// returns it for further changes.
sim::file &script_av_file(const std::string &name, const av_file &layout = av_file{});

// Seconds as the reader's 100 ns units, rounded.
QWORD to_units(double seconds);

// A fault-injection loop. `script` sets up what the scenario needs (files,
// codecs, settings); `run` makes the library calls. First `script` and
// `run` run once with nothing injected, and the injectable calls that
// `run` made are listed (name and ordinal). Then for each of them the
// library and sim start afresh (fresh_library), `script` runs, that call
// is made to fail with `result`, `run` runs, and `check` is called with the
// failed call. `check` is also called after the run without failures, with
// a call whose name is empty. It first releases whatever `run` left open
// (closing handles), then asserts what the failure must have caused; after
// it the sim must report no leaks and no errors. Returns the number of
// calls failed.
int for_each_fault(const std::function<void()> &script, const std::function<void()> &run,
                   const std::function<void(const sim::call &failed)> &check,
                   HRESULT result = E_FAIL);

// The sim's leaks, leaving out what the library keeps by design for the
// life of the process (its codec tables); empty when clean.
std::string library_leaks();

// Expects the sim to be clean now: no leaks, no recorded errors.
void expect_clean(const std::string &when = "");

// The UTF-16 text of a UTF-8 one (no terminator).
std::u16string utf16(const std::string &utf8);

#endif

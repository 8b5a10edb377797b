// Driving the FFmpeg runtime's writing side directly, as the library
// does through its method tables: the entry points, profiles built from
// the codec catalogue, and samples handed to the writer.
#ifndef TESSRA_TESTS_FFMPEG_WRITER_WRITER_SUPPORT_H
#define TESSRA_TESTS_FFMPEG_WRITER_WRITER_SUPPORT_H

#include "module/process.h"
#include "object.h"
#include "write/codec_catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// An interface pointer released at the end of its scope.
template <typename T> struct com {
    T *p = nullptr;
    com() = default;
    com(const com &) = delete;
    com &operator=(const com &) = delete;
    ~com() { reset(); }
    void reset() {
        if (p)
            p->Release();
        p = nullptr;
    }
    T **out() {
        reset();
        return &p;
    }
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

template <typename T, typename From> HRESULT query(From *from, REFIID iid, com<T> &to) {
    return from->QueryInterface(iid, reinterpret_cast<void **>(to.out()));
}

// Every test leaves no object of the runtime alive.
class WriterTest : public ::testing::Test {
  protected:
    void SetUp() override { live_at_start = ffrt::live_objects(); }
    void TearDown() override { EXPECT_EQ(live_at_start, ffrt::live_objects()); }
    long live_at_start = 0;
};

// A path in the test's scratch directory.
std::string scratch_file(const std::string &name);

struct video_request {
    DWORD fourcc = 0x32564D57; // WMV2
    LONG width = 160;
    LONG height = 120;
    REFERENCE_TIME frame_duration = 400000; // 25 fps
    DWORD bitrate = 1000000;
};

// Adds a stream made from the codec's catalogue format as the library
// makes it: the format rewritten for the request, numbered from a new
// stream configuration of the profile, named, and added. The stream's
// number, or 0 when a step failed.
WORD add_video(IWMProfile *profile, const video_request &request);
WORD add_audio(IWMProfile *profile, WORD format_tag, DWORD format_index);

// The index of the catalogue codec with this identifier (FOURCC or
// format tag) in IWMCodecInfo's order.
DWORD video_codec_index(DWORD fourcc);
DWORD audio_codec_index(WORD format_tag);

// A writer and a profile of the given streams (prepare), and then the
// profile and an output path given to the writer and writing begun, as
// the library does it (begin).
struct begun_writer {
    com<IWMWriter> writer;
    com<IWMProfile> profile;
    HRESULT result = E_FAIL; // of the first step that failed, or of the last
};
void prepare(begun_writer &w, const std::vector<video_request> &video,
             const std::vector<std::pair<WORD, DWORD>> &audio);
void begin(begun_writer &w, const std::string &path, const std::vector<video_request> &video,
           const std::vector<std::pair<WORD, DWORD>> &audio);

// Hands `bytes` to the writer as one sample of `input` at `time`.
HRESULT write(IWMWriter *writer, DWORD input, QWORD time, const std::vector<uint8_t> &bytes);

// A bottom-up BGR frame of the request's geometry (3 or 4 bytes a pixel).
std::vector<uint8_t> dib_frame(const video_request &request, int bytes_per_pixel, int index);
// Interleaved 16-bit tone PCM as bytes.
std::vector<uint8_t> tone_bytes(int rate, int channels, int64_t first, int64_t count);

#endif

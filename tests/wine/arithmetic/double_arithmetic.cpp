// The DLL's double arithmetic under a host that runs the x87 unit at
// 64-bit precision, as programs built with MinGW do: the core's own objects,
// compiled as they are for tessra.dll, are called with the control word so
// set and must give the results of IEEE double arithmetic. Each routine is
// entered with the stack aligned to 16 bytes and at the three other 4-byte
// offsets, as hosts that keep only 4-byte alignment call.
//
// Output, one line each:
//   precision BITS                    (the control word's precision field)
//   check OFFSET NAME ok|wrong GOT WANT   (doubles as their bits, 0x...)
// Exit status 0 when every check is ok.
#include "lifecycle/wm_handle.h"
#include "read/measure.h"
#include "scripted_reader.h"
#include "stack_call.h"
#include "tessra.h"
#include "write/format_score.h"
#include "write/sample_times.h"
#include "write/video_stream.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <float.h>

namespace {

// Inputs as a host or a runtime hands them over, written as the doubles
// they are so that nothing here is computed at the host's precision.
const double rate_24000_1001 = 0x1.7f9dcb5112287p+4;      // 24000 / 1001
const double rate_50_3 = 0x1.0aaaaaaaaaaabp+4;            // 50 / 3
const double one_30th = 0x1.1111111111111p-5;             // 1 / 30
const double length_53_frames = 0x1.1af3078263ab5p+1;     // 53 / (24000 / 1001)
const double length_32043_samples = 0x1.005810624dd2fp+0; // 32043 / 32000

struct result {
    const char *name;
    uint64_t got, want;
    bool bits; // a double's bit pattern, printed in hexadecimal
};

result results[32];
int result_count;

void record(const char *name, uint64_t got, uint64_t want) {
    if (result_count < 32)
        results[result_count++] = {name, got, want, false};
}

// Compares bit patterns: nothing here computes with the doubles.
void record_double(const char *name, double got, uint64_t want_bits) {
    uint64_t bits;
    std::memcpy(&bits, &got, sizeof bits);
    if (result_count < 32)
        results[result_count++] = {name, bits, want_bits, true};
}

wm_handle handle;
scripted_reader reader;

// The stack offset of the library calls in this round.
uint32_t stack_offset;

template <typename Function>
uint64_t call(Function *function, std::initializer_list<uint32_t> words) {
    return call_at_offset(reinterpret_cast<const void *>(function), stack_offset, words);
}

void fresh_handle() {
    std::memset(&handle, 0, sizeof handle);
    handle.reader = &reader;
    handle.video.video_output = -1;
    handle.audio.audio_output = -1;
    reader.times.clear();
    reader.lengths.clear();
    reader.starts.clear();
    reader.next = 0;
}

uint64_t last_start() {
    return reader.starts.empty() ? UINT64_MAX : reader.starts.back();
}

void check_reading() {
    // Frame 30 at 1/30 s a frame: 30 x (1/30) is 1 in doubles, a hair
    // below 1 in wider precision, and the start is truncated.
    fresh_handle();
    handle.video.frame_duration = one_30th;
    call(wm_video_seek, {word_of(&handle), 30});
    record("video-seek", last_start(), 10000000);

    // Sample 43 at 32,000 Hz: 43 / 32000 x 10^7 is 13,437.4999... in
    // doubles, and rounds to 13,437.
    fresh_handle();
    handle.audio.sample_rate = 32000;
    call(wm_audio_seek, {word_of(&handle), 43});
    record("audio-seek", last_start(), 13437);

    // 53 frames at 24000/1001 fps, stamped to the nearest 100 ns: in
    // doubles the count from the length is 53, so the end scan starts at
    // frame 30, and the last frame's time makes the duration below.
    fresh_handle();
    handle.video.frame_rate = rate_24000_1001;
    handle.video.video_duration = length_53_frames;
    for (uint64_t n = 0; n < 53; n++)
        reader.times.push_back((n * 10010000000ull + 12000) / 24000);
    call(measure_video_stream, {word_of(&handle), 5});
    record("video-measure-end-scan-start", last_start(), 12512500);
    record("video-measure-count", handle.video.frame_count, 53);
    record_double("video-measure-duration", handle.video.video_duration, 0x4001af307396e117ull);
    record_double("video-measure-frame-duration", handle.video.frame_duration,
                  0x3fa55acb69c4af34ull);
    record("video-measure-output", static_cast<uint32_t>(handle.video.video_output), 5);

    // 32,043 sample frames at 32,000 Hz: the scan starts one second before
    // the end, at sample frame 43 (13,437 units), and counts the buffers
    // from there.
    fresh_handle();
    handle.audio.sample_rate = 32000;
    handle.audio.block_align = 4;
    handle.audio.audio_duration = length_32043_samples;
    reader.times = {13437, 1293437, 2573437};
    reader.lengths = {4096, 4096, 1000};
    call(measure_audio_stream, {word_of(&handle), 7});
    record("audio-measure-start", last_start(), 13437);
    record("audio-measure-count", handle.audio.sample_count, 43 + 1024 + 1024 + 250);
}

void check_writing() {
    // Frame 3 at 24000/1001 fps: 3 x 10^7 / rate is 1,251,250 in doubles.
    record("video-frame-time",
           call(video_frame_time, {3, low_word(rate_24000_1001), high_word(rate_24000_1001)}),
           1251250);

    // AvgTimePerFrame at 50/3 fps: 10^7 / rate is 600,000 in doubles.
    int64_t duration = 0;
    call(video_frame_duration, {low_word(rate_50_3), high_word(rate_50_3), word_of(&duration)});
    record("avg-time-per-frame", static_cast<uint64_t>(duration), 600000);

    // 11,600 against 12,000 bytes a second: 255 / (12000 / 11600) is
    // 246.4999... in doubles, so the bit-rate term is 246, and the score
    // (255 x 256 for the rest) 65,526.
    WAVEFORMATEX format = {};
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.nAvgBytesPerSec = 11600;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    WAVEFORMATEX request = format;
    request.nAvgBytesPerSec = 12000;
    record("format-score",
           static_cast<uint32_t>(call(format_score, {word_of(&format), word_of(&request)})), 65526);
}

// Where the stack pointer stood at the call, modulo 16: the first argument
// lies at that address.
__attribute__((noinline)) uint32_t stack_at_call(uint32_t first) {
    return word_of(&first) & 15;
}

void check_all() {
    record("stack-offset", static_cast<uint32_t>(call(stack_at_call, {0})),
           (16 - stack_offset) & 15);
    check_reading();
    check_writing();
}

unsigned short x87_control_word() {
    unsigned short word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

} // namespace

int main() {
    _controlfp(_PC_64, _MCW_PC);
    // Bits 8 and 9: 0 single, 2 double, 3 extended (64-bit) precision.
    const int precision_bits[] = {24, 0, 53, 64};
    std::printf("precision %d\n", precision_bits[(x87_control_word() >> 8) & 3]);
    int wrong = 0;
    const uint32_t offsets[] = {0, 4, 8, 12};
    for (uint32_t offset : offsets) {
        result_count = 0;
        stack_offset = offset;
        check_all();
        for (int i = 0; i < result_count; i++) {
            const result &r = results[i];
            bool ok = r.got == r.want;
            wrong += !ok;
            if (r.bits)
                std::printf("check %" PRIu32 " %s %s 0x%016" PRIx64 " 0x%016" PRIx64 "\n", offset,
                            r.name, ok ? "ok" : "wrong", r.got, r.want);
            else
                std::printf("check %" PRIu32 " %s %s %" PRIu64 " %" PRIu64 "\n", offset, r.name,
                            ok ? "ok" : "wrong", r.got, r.want);
        }
    }
    return wrong ? 1 : 0;
}

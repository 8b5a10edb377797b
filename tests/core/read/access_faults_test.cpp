// Every platform call of a round of reads and seeks on an open file,
// failed one at a time: the result that call's failure must give, the
// calls before it unaffected, and nothing left alive after closing.
#include "read_files.h"

#include <functional>
#include <set>

namespace {

std::vector<BYTE> frame_buffer(16 * 8 * 3);
std::vector<BYTE> pcm_buffer(8000);

const std::vector<BYTE> zero_frame(16 * 8 * 3, 0);
const std::vector<BYTE> untouched_frame(16 * 8 * 3, 0xAB);

// What a step must give when one of its calls fails.
struct failure_result {
    int32_t result;
    const std::vector<BYTE> *frame; // the frame buffer afterwards, when it matters
};

// One library call of the round.
struct step {
    const char *what;
    std::function<int32_t(wm_handle *)> call;
    std::function<failure_result(const sim::call &)> on_failure;
};

struct round_state {
    wm_handle *handle = nullptr;
    std::vector<int32_t> results;
    std::vector<size_t> log_ends; // size of the log after each step
    std::vector<std::vector<BYTE>> frames;
};

void run_round(round_state &r, const std::vector<step> &steps) {
    r.results.clear();
    r.log_ends.clear();
    r.frames.clear();
    for (const step &s : steps) {
        std::fill(frame_buffer.begin(), frame_buffer.end(), 0xAB);
        r.results.push_back(s.call(r.handle));
        r.log_ends.push_back(sim::calls().size());
        r.frames.push_back(frame_buffer);
    }
}

// The step during which the failed call was made.
size_t step_of(const round_state &r, const sim::call &failed) {
    const std::vector<sim::call> &log = sim::calls();
    for (size_t i = 0; i < log.size(); i++) {
        if (log[i].name != failed.name || log[i].ordinal != failed.ordinal)
            continue;
        for (size_t s = 0; s < r.log_ends.size(); s++)
            if (i < r.log_ends[s])
                return s;
    }
    ADD_FAILURE() << "failed call not found: " << failed.text;
    return 0;
}

// Opens the scripted "f.wmv", runs the round once clean and then once per
// call it made with that call failing.
void check_every_fault(const std::function<void()> &script, const std::vector<step> &steps) {
    round_state r;
    std::vector<int32_t> clean;
    std::set<size_t> failed_steps;
    for_each_fault(
        [&] {
            script();
            r.handle = open_file("f.wmv");
        },
        [&] { run_round(r, steps); },
        [&](const sim::call &failed) {
            if (failed.name.empty()) {
                clean = r.results;
            } else {
                size_t at = step_of(r, failed);
                SCOPED_TRACE(steps[at].what);
                for (size_t s = 0; s < at; s++)
                    EXPECT_EQ(r.results[s], clean[s]) << steps[s].what;
                failure_result want = steps[at].on_failure(failed);
                EXPECT_EQ(r.results[at], want.result);
                if (want.frame) {
                    EXPECT_EQ(r.frames[at], *want.frame);
                }
                failed_steps.insert(at);
            }
            EXPECT_EQ(wm_close(r.handle), 1);
            EXPECT_EQ(open_handles, 0);
        });
    // Every step reaches the platform, so every step had its calls failed.
    EXPECT_EQ(failed_steps.size(), steps.size());
}

failure_result unexpected(const sim::call &c) {
    ADD_FAILURE() << "no expectation for " << c.text;
    return {-2, nullptr};
}

int32_t read_frame(wm_handle *h) {
    return wm_video_read(h, frame_buffer.data());
}

// A frame that cannot be fetched or mapped is an all-zero frame, counted;
// a refused forced seek leaves the buffer.
failure_result frame_failure(const sim::call &c) {
    if (c.name == "IWMSyncReader::GetNextSample" || c.name == "INSSBuffer::GetBufferAndLength")
        return {1, &zero_frame};
    if (c.name == "IWMSyncReader::SetRange")
        return {0, &untouched_frame};
    return unexpected(c);
}

// The stream ends or the platform fails before the request is met: -1; no
// carry buffer: 0.
failure_result pcm_failure(const sim::call &c) {
    if (c.name == "IWMSyncReader::GetNextSample" || c.name == "INSSBuffer::GetBufferAndLength")
        return {-1, nullptr};
    if (c.name == "HeapAlloc")
        return {0, nullptr};
    return unexpected(c);
}

failure_result seek_failure(const sim::call &c) {
    if (c.name == "IWMSyncReader::SetRange")
        return {0, nullptr};
    return unexpected(c);
}

TEST_F(LibraryTest, EveryFailingCallOfReadsAndSeeks) {
    const std::vector<step> steps = {
        {"first frame", read_frame, frame_failure},
        {"second frame", read_frame, frame_failure},
        {"video seek to 10", [](wm_handle *h) { return wm_video_seek(h, 10); }, seek_failure},
        {"frame 10", read_frame, frame_failure},
        {"1,500 sample frames",
         [](wm_handle *h) { return wm_audio_read(h, pcm_buffer.data(), 1500); }, pcm_failure},
        {"audio seek to 100", [](wm_handle *h) { return wm_audio_seek(h, 100); }, seek_failure},
        {"256 sample frames", [](wm_handle *h) { return wm_audio_read(h, pcm_buffer.data(), 256); },
         pcm_failure},
        {"video seek to the same frame after the audio seek",
         [](wm_handle *h) { return wm_video_seek(h, h->video_frame); }, seek_failure},
        {"frame 11", read_frame, frame_failure},
    };
    check_every_fault([] { script_av_file("f.wmv"); }, steps);
}

// With always-seek each frame read is a seek by time and a fetch.
TEST_F(LibraryTest, EveryFailingCallOfAlwaysSeekReads) {
    const std::vector<step> steps = {
        {"first frame", read_frame, frame_failure},
        {"second frame", read_frame, frame_failure},
        {"video seek to 30", [](wm_handle *h) { return wm_video_seek(h, 30); }, seek_failure},
        {"frame 30", read_frame, frame_failure},
    };
    check_every_fault(
        [] {
            sim::file &f = script_av_file("f.wmv");
            f.detector.streams[0].frame_rate = 30.0; // frames at 25 against 30
        },
        steps);
}

} // namespace

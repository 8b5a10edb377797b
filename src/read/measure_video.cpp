#include "read/measure.h"

#include "read/next_sample.h"
#include "read/time_rules.h"

#include <cmath>

namespace {

// Decodes the first three frames; true with the third one's time when the
// third call gave a frame. Every call is made whatever the earlier ones
// gave: only the third counts.
bool third_frame_time(wm_handle *handle, QWORD *third_time) {
    bool third = false;
    for (int call = 0; call < 3; call++) {
        INSSBuffer *sample = nullptr;
        QWORD time = 0;
        HRESULT hr = next_sample(handle->reader, handle->video.video_stream, &sample, &time);
        release_interface(sample);
        if (call == 2) {
            third = SUCCEEDED(hr);
            *third_time = time;
        }
    }
    return third;
}

// Three frames, the first at time 0, span two frame periods. A rate that
// comes from the samples alone, or that the detector's rate misses by more
// than one percent of it, cannot be trusted for sequential reading.
void compare_rates(wm_handle *handle, QWORD third_time) {
    // A third frame at time 0 gives no finite estimate: it is no estimate.
    if (third_time == 0)
        return;
    double estimate = 2.0 / seconds_from_units(third_time);
    if (handle->video.frame_rate == 0) {
        handle->video.frame_rate = estimate;
        handle->video_always_seek = 1;
    } else if (std::fabs(estimate - handle->video.frame_rate) / estimate * 100.0 > 1.0) {
        handle->video_always_seek = 1;
    }
}

// ASF keeps sample times in whole milliseconds, rounded or cut, so a
// frame's time can lie up to a millisecond below its exact i / rate, and
// the products below can round down a hair more: a count truncated without allowing for that
// loses the last frame (frame 178 of 179 at 29.97 fps is stamped 5,939 ms,
// which makes 178.99 frames). The count allows for one millisecond of the
// last frame's time and no more, so a stream that genuinely ends part-way
// through a frame period is still truncated. At 1,000 frames a second a
// millisecond is a whole frame: the slack is then a third of a frame
// period, which stretched by (i + 1) / i (twice at most) stays below one.
const double time_resolution = 0.001;

double time_slack(double frame_rate) {
    return std::fmin(time_resolution, 1.0 / (3.0 * frame_rate));
}

// Re-derives frame_count and video_duration from the frames of the last
// second. The frames after the seek are taken to be frames k, k + 1, ...;
// the last one read, frame i, closes the stream after i + 1 periods of
// T / i each. false when the reader refused the seek.
bool end_scan(wm_handle *handle) {
    uint32_t whole_second = count_truncated(handle->video.frame_rate);
    uint32_t first =
        handle->video.frame_count > whole_second ? handle->video.frame_count - whole_second : 0;
    QWORD start = units_rounded(first / handle->video.frame_rate * units_per_second);
    if (FAILED(handle->reader->SetRange(start, 0)))
        return false;
    for (uint64_t i = first;; i++) {
        INSSBuffer *sample = nullptr;
        QWORD time = 0;
        if (FAILED(next_sample(handle->reader, handle->video.video_stream, &sample, &time)))
            break;
        release_interface(sample);
        if (i == 0) {
            handle->video.frame_count = 1;
        } else {
            double periods = static_cast<double>(i + 1) / static_cast<double>(i);
            handle->video.video_duration =
                seconds_from_units(time) / static_cast<double>(i) * static_cast<double>(i + 1);
            handle->video.frame_count = count_truncated(
                (handle->video.video_duration + time_slack(handle->video.frame_rate) * periods) *
                handle->video.frame_rate);
        }
    }
    return true;
}

} // namespace

void measure_video_stream(wm_handle *handle, DWORD output) {
    if (FAILED(handle->reader->SetRange(0, 0)))
        return;
    QWORD third_time = 0;
    if (third_frame_time(handle, &third_time))
        compare_rates(handle, third_time);
    if (handle->video.frame_rate == 0)
        return;
    handle->video.frame_count =
        count_truncated(handle->video.frame_rate * handle->video.video_duration);
    if (!handle->video_always_seek && !end_scan(handle))
        return;
    // A stream shorter than one frame period has no frames to divide by;
    // its seeks then all go to the start.
    handle->video.frame_duration =
        handle->video.frame_count ? handle->video.video_duration / handle->video.frame_count : 0.0;
    if (handle->video.video_duration > 0)
        handle->video.video_output = static_cast<int32_t>(output);
}

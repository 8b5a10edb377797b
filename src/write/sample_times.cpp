#include "write/sample_times.h"

#include "lifecycle/clock.h"

uint64_t video_frame_time(uint32_t frame, double frame_rate) {
    uint64_t units = static_cast<uint64_t>(frame) * clock_units_per_second;
    double time = static_cast<double>(units) / frame_rate;
    // wm_create refused rates without a frame duration; a very slow one can
    // still run past 64 bits after enough frames, and the conversion must
    // stay defined.
    if (!(time < 18446744073709551616.0)) // 2^64
        return UINT64_MAX;
    return static_cast<uint64_t>(time);
}

uint64_t audio_frame_time(uint32_t position, uint32_t sample_rate) {
    if (sample_rate == 0)
        return 0;
    return static_cast<uint64_t>(position) * clock_units_per_second / sample_rate;
}

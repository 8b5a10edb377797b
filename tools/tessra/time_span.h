// Frames chosen by time: a start, and an end or a duration, turned into
// frame indices at the file's rate. Frame n is shown from n / rate until
// frame n + 1.
#ifndef TESSRA_TOOL_TIME_SPAN_H
#define TESSRA_TOOL_TIME_SPAN_H

#include "media.h"

#include <cstdint>

struct time_span {
    // Seconds; below 0: not given.
    double start = -1;
    double end = -1;
    double duration = -1;

    bool given() const { return start >= 0 || end >= 0 || duration >= 0; }
    bool valid() const;
};

struct frame_range {
    uint32_t first = 0;
    uint32_t last = 0; // included
};

// Reports (a usage error) and returns false when the span contradicts
// itself: an end and a duration, or an end not after the start.
bool span_valid(const char *command, const time_span &span);

// The index of the frame shown at the time.
uint64_t frame_at(double seconds, double frame_rate);

// The frames of the file the span covers; reports and returns false when
// its start (named `start_name` in the report) is past the last frame.
bool frames_in_span(const char *command, const media_file &file, const time_span &span,
                    frame_range &range, const char *start_name = "the start");

#endif

/*
 * Turns a start with an end or a duration into the first and last frame to use, by multiplying
 * seconds by the file's frame rate. A negative time means "not given" throughout. span_valid needs
 * only the options, so it can run before a file is open; frames_in_span needs the file and counts
 * on a span that passed it.
 */
#include "time_span.h"

#include <cmath>
#include <cstdio>

namespace {

// A hair of a frame, so that a time written to the millisecond at a rate
// like 29.97 still names the frame that starts then.
const double slack = 1e-6;

} // namespace

bool time_span::valid() const {
    if (end >= 0 && duration >= 0)
        return false;
    // A start not given counts as 0, so an end of 0 is refused as well.
    if (end >= 0 && end <= (start >= 0 ? start : 0))
        return false;
    return duration != 0;
}

bool span_valid(const char *command, const time_span &span) {
    if (span.valid())
        return true;
    // Repeats the tests of valid() to pick the message; what remains is an end not after the
    // start.
    if (span.end >= 0 && span.duration >= 0)
        std::fprintf(stderr, "tessra %s: give --end or --duration, not both\n", command);
    else if (span.duration == 0)
        std::fprintf(stderr, "tessra %s: --duration 0 holds no frame\n", command);
    else
        std::fprintf(stderr, "tessra %s: --end %s is not after the start %s\n", command,
                     clock_text(span.end).c_str(),
                     clock_text(span.start >= 0 ? span.start : 0).c_str());
    return false;
}

uint64_t frame_at(double seconds, double frame_rate) {
    // 0.29 s at 100 frames a second multiplies to just under 29 in binary; the slack lifts it so
    // that floor gives 29, not 28.
    double index = std::floor(seconds * frame_rate + slack);
    // Written as a negation so that NaN gives 0 too.
    if (!(index > 0))
        return 0;
    return index >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(index);
}

bool frames_in_span(const char *command, const media_file &file, const time_span &span,
                    frame_range &range, const char *start_name) {
    if (!(file.frame_rate > 0)) {
        report(command, file.path, "the file gives no frame rate to find times by");
        return false;
    }
    const double start = span.start >= 0 ? span.start : 0;
    const uint64_t first = frame_at(start, file.frame_rate);
    // Refusing an empty file here also keeps frame_count - 1 below from wrapping.
    if (file.frame_count == 0 || first >= file.frame_count) {
        report(command, file.path,
               std::string(start_name) + " " + clock_text(start) + " is past the last frame (" +
                   count_text(file.frame_count, "frame", "frames") + ", " +
                   clock_text(file.frame_count / file.frame_rate) + ")");
        return false;
    }
    uint64_t last = file.frame_count - 1;
    double end = span.end >= 0 ? span.end : span.duration >= 0 ? start + span.duration : -1;
    // An end of 2 s at 25 frames a second gives ceil(49.999999) - 1 = 49, since frame 50 starts at
    // the end itself.
    if (end >= 0) {
        // The last frame that starts before the end.
        double before = std::ceil(end * file.frame_rate - slack) - 1;
        uint64_t until = before > 0 ? static_cast<uint64_t>(before) : 0;
        if (until < last)
            last = until;
    }
    // A span shorter than the slack still yields one frame: start 1 s and duration 0.00000001 s at
    // 25 give first 25 but last 24.
    if (last < first)
        last = first;
    range.first = static_cast<uint32_t>(first);
    range.last = static_cast<uint32_t>(last);
    return true;
}

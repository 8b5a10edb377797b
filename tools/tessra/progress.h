// A progress bar with rate and time left, drawn on standard error only when
// it is a terminal: piped or redirected, the command stays quiet.
#ifndef TESSRA_TOOL_PROGRESS_H
#define TESSRA_TOOL_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <string>

struct progress {
    const char *label = "";
    const char *unit = "";
    uint64_t total = 0;
    // When set, the units are media at this many a second (sample frames),
    // shown as time done and as a multiple of real time.
    double units_per_second = 0;
    uint64_t done = 0;
    bool enabled = false;
    bool drawn = false;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last_draw;
};

void progress_begin(progress &bar, const char *label, const char *unit, uint64_t total);
// The same for media measured in units_per_second (audio in sample frames).
void progress_begin_media(progress &bar, const char *label, uint64_t total,
                          double units_per_second);

// The line drawn for done of total after elapsed seconds, at most columns
// wide (0: no limit).
std::string progress_line(const progress &bar, double elapsed, int columns);
// Records that done units of the total are finished; redraws a few times a second.
void progress_update(progress &bar, uint64_t done);
// Clears the bar's line.
void progress_end(progress &bar);

#endif

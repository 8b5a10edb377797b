/*
 * Keeps a one-line progress display on standard error. A begin function resets the bar and starts
 * its clock, progress_update records the position and redraws at a limited pace, and progress_end
 * wipes the line. progress_line only builds the text from the bar, the elapsed time and a width,
 * without touching the terminal. When standard error is no terminal, positions are recorded but
 * nothing is drawn.
 */
#include "progress.h"

#include "system.h"
#include "text.h"

#include <cstdio>
#include <string>

namespace {

using clock_type = std::chrono::steady_clock;

// Rounds to the nearest second, so 89.6 gives "1:30"; minutes do not roll over into hours, so 3700
// gives "61:40".
std::string minutes_and_seconds(double seconds) {
    long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

void draw(progress &bar, clock_type::time_point now) {
    double elapsed = std::chrono::duration<double>(now - bar.start).count();
    int columns = terminal_columns();
    // One column short of the width, so that the line never wraps.
    std::string line = progress_line(bar, elapsed, columns > 1 ? columns - 1 : 79);
    // Returns to the line's start, overwrites it and erases to the end, so a shorter line leaves
    // no tail of the one before.
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
    bar.drawn = true;
    bar.last_draw = now;
}

} // namespace

std::string progress_line(const progress &bar, double elapsed, int columns) {
    // A total of 0 counts as complete, which also avoids dividing by it.
    double fraction = bar.total ? static_cast<double>(bar.done) / bar.total : 1.0;
    if (fraction > 1.0)
        fraction = 1.0;
    double rate = elapsed > 0 ? bar.done / elapsed : 0;
    std::string left = "--:--";
    // Both counts are unsigned, so done beyond total would wrap to a huge remainder; the dashes
    // stay in that case and while the rate is 0.
    if (rate > 0 && bar.total >= bar.done)
        left = minutes_and_seconds((bar.total - bar.done) / rate);
    char counts[96], speed[64];
    // Shows positions as times and speed as a multiple of real time: 300 units in 5 seconds at 30
    // units per second is x2.0.
    if (bar.units_per_second > 0) {
        std::snprintf(counts, sizeof counts, "%s/%s",
                      clock_text(bar.done / bar.units_per_second).c_str(),
                      clock_text(bar.total / bar.units_per_second).c_str());
        std::snprintf(speed, sizeof speed, "x%.1f", rate / bar.units_per_second);
    } else {
        std::snprintf(counts, sizeof counts, "%llu/%llu", static_cast<unsigned long long>(bar.done),
                      static_cast<unsigned long long>(bar.total));
        std::snprintf(speed, sizeof speed, "%.1f %s/s", rate, bar.unit);
    }
    std::string tail = std::string(" ") + counts + " " + speed + ", " + left + " left";
    std::string head = bar.label;
    // The bar takes what the text leaves, between 10 and 40 cells; on a
    // narrower terminal it goes, then the text is cut.
    int room = columns > 0 ? columns - static_cast<int>(head.size() + tail.size()) - 3 : 30;
    std::string line = head;
    if (room >= 10) {
        int width = room > 40 ? 40 : room;
        // Truncated, so the last cell fills only when fraction reaches 1.
        int filled = static_cast<int>(fraction * width);
        line += " [" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
    }
    line += tail;
    if (columns > 0 && static_cast<int>(line.size()) > columns)
        line.resize(columns);
    return line;
}

void progress_begin_media(progress &bar, const char *label, uint64_t total,
                          double units_per_second) {
    progress_begin(bar, label, "", total);
    // Must follow progress_begin, which sets this field to 0 and so selects plain counts.
    bar.units_per_second = units_per_second;
}

void progress_begin(progress &bar, const char *label, const char *unit, uint64_t total) {
    bar.units_per_second = 0;
    bar.label = label;
    bar.unit = unit;
    bar.total = total;
    bar.done = 0;
    bar.enabled = stderr_is_terminal();
    bar.drawn = false;
    bar.start = clock_type::now();
    bar.last_draw = bar.start;
}

void progress_update(progress &bar, uint64_t done) {
    bar.done = done;
    if (!bar.enabled)
        return;
    clock_type::time_point now = clock_type::now();
    // Draws the first update, then at most one every 100 ms, and the one that reaches total
    // regardless of the time.
    if (!bar.drawn || now - bar.last_draw >= std::chrono::milliseconds(100) || done == bar.total)
        draw(bar, now);
}

void progress_end(progress &bar) {
    // Without a drawn line there is nothing to erase, and output already on the terminal's current
    // line is left alone.
    if (bar.enabled && bar.drawn) {
        std::fprintf(stderr, "\r\x1b[K");
        std::fflush(stderr);
    }
    bar.drawn = false;
}

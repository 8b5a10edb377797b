#include "progress.h"

#include "system.h"

#include <cstdio>
#include <string>

namespace {

using clock_type = std::chrono::steady_clock;

std::string minutes_and_seconds(double seconds) {
    long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

void draw(progress &bar, clock_type::time_point now) {
    const int width = 30;
    double fraction = bar.total ? static_cast<double>(bar.done) / bar.total : 1.0;
    if (fraction > 1.0)
        fraction = 1.0;
    int filled = static_cast<int>(fraction * width);
    std::string cells(filled, '#');
    cells.append(width - filled, '.');

    double elapsed = std::chrono::duration<double>(now - bar.start).count();
    double rate = elapsed > 0 ? bar.done / elapsed : 0;
    std::string left = "--:--";
    if (rate > 0 && bar.total >= bar.done)
        left = minutes_and_seconds((bar.total - bar.done) / rate);
    std::fprintf(stderr, "\r%s [%s] %llu/%llu %.1f %s/s, %s left \x1b[K", bar.label, cells.c_str(),
                 static_cast<unsigned long long>(bar.done),
                 static_cast<unsigned long long>(bar.total), rate, bar.unit, left.c_str());
    std::fflush(stderr);
    bar.drawn = true;
    bar.last_draw = now;
}

} // namespace

void progress_begin(progress &bar, const char *label, const char *unit, uint64_t total) {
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
    if (!bar.drawn || now - bar.last_draw >= std::chrono::milliseconds(100) || done == bar.total)
        draw(bar, now);
}

void progress_end(progress &bar) {
    if (bar.enabled && bar.drawn) {
        std::fprintf(stderr, "\r\x1b[K");
        std::fflush(stderr);
    }
    bar.drawn = false;
}

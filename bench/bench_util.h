// Small helpers shared by the bench programs: a monotonic clock, the peak
// resident size, number parsing that refuses junk, and the key=value lines
// through which every program reports to bench/run.
#ifndef BENCH_UTIL_H
#define BENCH_UTIL_H

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

inline double now_seconds() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

inline long peak_rss_kb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // kilobytes on Linux
}

[[noreturn]] inline void die(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::fputs("error: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::exit(1);
}

inline long long parse_integer(const char *text, long long low, long long high) {
    char *end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < low || value > high)
        die("'%s' is not a number from %lld to %lld", text, low, high);
    return value;
}

inline double parse_real(const char *text) {
    char *end = nullptr;
    double value = std::strtod(text, &end);
    if (*text == '\0' || *end != '\0' || !(value > 0))
        die("'%s' is not a positive number", text);
    return value;
}

inline void report(const char *key, double value) {
    std::printf("%s=%.9g\n", key, value);
}

// Frame indices, one per line, as bench/run writes them.
inline std::vector<uint32_t> read_indices(const char *path) {
    FILE *file = std::fopen(path, "r");
    if (file == nullptr)
        die("cannot open %s", path);
    std::vector<uint32_t> indices;
    unsigned long value = 0;
    while (std::fscanf(file, "%lu", &value) == 1)
        indices.push_back(static_cast<uint32_t>(value));
    std::fclose(file);
    if (indices.empty())
        die("no indices in %s", path);
    return indices;
}

inline FILE *open_output(const char *path) {
    FILE *file = std::fopen(path, "w");
    if (file == nullptr)
        die("cannot write %s", path);
    return file;
}

#endif

// How the command writes numbers for people: times, counts with their
// noun, sizes, bit rates and rates as ratios.
#ifndef TESSRA_TOOL_TEXT_H
#define TESSRA_TOOL_TEXT_H

#include <cstdint>
#include <string>

// "1:02.345", or "1:01:02.345" from an hour on.
std::string clock_text(double seconds);

// "1 channel", "2 channels".
std::string count_text(uint64_t count, const char *one, const char *many);

// "812 bytes", "1.5 KB", "12.3 MB", "2.1 GB" (decimal units).
std::string size_text(uint64_t bytes);

// "128 kb/s", "1.20 Mb/s".
std::string bitrate_text(uint64_t bits_per_second);

struct ratio {
    uint64_t numerator = 0;
    uint64_t denominator = 1;
};

// The simplest ratio, denominator at most 1,000,000, within a part in 10^9
// of the rate (29.97002997... gives 30000/1001); 0/1 for no rate.
ratio rate_ratio(double rate);

// "30000/1001", "25".
std::string ratio_text(const ratio &r);

#endif

// The platform's clock, shared by reading and writing: unsigned 64-bit
// counts of 100 nanoseconds.
#ifndef TESSRA_LIFECYCLE_CLOCK_H
#define TESSRA_LIFECYCLE_CLOCK_H

#include <cstdint>

constexpr uint64_t clock_units_per_second = 10000000u;

#endif

// The number rules of the reading side: counts and video start times are
// truncated toward zero, other start times rounded to the nearest whole
// number with halves away from zero. The values come from the file, the
// runtime or the detector, so a NaN, a negative or an out-of-range result is
// brought into range here rather than converted with undefined behaviour.
#ifndef TESSRA_READ_TIME_RULES_H
#define TESSRA_READ_TIME_RULES_H

#include "lifecycle/clock.h"
#include "platform/platform.h"

#include <cmath>
#include <cstdint>

// The clock as a double, for the rules below.
constexpr double units_per_second = static_cast<double>(clock_units_per_second);

inline double seconds_from_units(QWORD units) {
    return static_cast<double>(units) / units_per_second;
}

// trunc(x) as a 32-bit count: 0 for NaN and values below 1, the largest
// count for values of 2^32 and more.
inline uint32_t count_truncated(double x) {
    if (!(x >= 1.0))
        return 0;
    if (x >= 4294967296.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(x);
}

// trunc(x) as a 64-bit count: 0 for NaN and values below 1, the largest
// for values of 2^64 and more.
inline uint64_t count64_truncated(double x) {
    if (!(x >= 1.0))
        return 0;
    if (x >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(x);
}

// trunc(x) as a time in 100-ns units, with the same clamping.
inline QWORD units_truncated(double x) {
    return count64_truncated(x);
}

// x rounded half away from zero (312.5 gives 313), as a time in 100-ns
// units, with the same clamping.
inline QWORD units_rounded(double x) {
    return units_truncated(std::round(x));
}

#endif

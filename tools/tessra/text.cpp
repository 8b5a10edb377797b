/*
 * Turns numbers into short readable text, and a frame rate into a fraction. Each function depends
 * only on its arguments, and values are rounded or capped before being split into parts or units,
 * so that no field shows an impossible value such as 60 seconds.
 */
#include "text.h"

#include <cmath>
#include <cstdio>

std::string clock_text(double seconds) {
    // Written as a negation so that NaN becomes 0 as well as negative times.
    if (!(seconds > 0))
        seconds = 0;
    // Keeps the milliseconds within long long.
    if (seconds > 1e12)
        seconds = 1e12;
    // Rounding before splitting lets carries through: 59.9996 seconds become 60000 ms and read
    // "1:00.000".
    long long millis = static_cast<long long>(seconds * 1000 + 0.5);
    long long minutes = millis / 60000;
    char text[64];
    if (minutes >= 60)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", minutes / 60, minutes % 60,
                      millis / 1000 % 60, millis % 1000);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", minutes, millis / 1000 % 60,
                      millis % 1000);
    return text;
}

std::string count_text(uint64_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string size_text(uint64_t bytes) {
    if (bytes < 1000)
        return count_text(bytes, "byte", "bytes");
    const char *units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000;
    int unit = 0;
    // The limit is 999.95 because one decimal would print that as 1000.0; 999,960 bytes thus read
    // "1.0 MB". Beyond TB the number simply grows.
    while (value >= 999.95 && unit < 3) {
        value /= 1000;
        unit++;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string bitrate_text(uint64_t bits_per_second) {
    char text[32];
    if (bits_per_second >= 1000000)
        std::snprintf(text, sizeof text, "%.2f Mb/s", bits_per_second / 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f kb/s", bits_per_second / 1e3);
    return text;
}

ratio rate_ratio(double rate) {
    if (!(rate > 0) || !std::isfinite(rate) || rate > 1e9)
        return {0, 1};
    // Continued fraction convergents until one is close enough.
    uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double rest = rate;
    // The nearest whole number stands in until a convergent is accepted.
    ratio best{static_cast<uint64_t>(std::llround(rate)), 1};
    for (int step = 0; step < 40; step++) {
        double whole = std::floor(rest);
        uint64_t a = static_cast<uint64_t>(whole);
        // Each new convergent combines the last two. For 29.97002997 they run 29/1, 30/1, 989/33,
        // 2008/67, 2997/100 and on to 30000/1001.
        uint64_t p2 = a * p1 + p0, q2 = a * q1 + q0;
        // Leaves best at the previous convergent, which still has an allowed denominator.
        if (q2 > 1000000)
            break;
        best = {p2, q2};
        if (std::fabs(static_cast<double>(p2) / q2 - rate) <= 1e-9 * rate)
            break;
        double fraction = rest - whole;
        // A remainder this small is rounding noise, and its inverse would be a huge, meaningless
        // term.
        if (fraction < 1e-12)
            break;
        rest = 1 / fraction;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
    }
    return best;
}

std::string ratio_text(const ratio &r) {
    if (r.denominator == 1)
        return std::to_string(r.numerator);
    return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
}

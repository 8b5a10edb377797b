#include "read/thread_budget.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sched.h>
#include <unistd.h>

namespace ffrt {
namespace {

constexpr const char *variable = "TESSRA_THREADS";
constexpr long most_threads = 1024;
// Conversion threads at most: beyond a few, the decoder ahead is the
// slower side, and each thread holds a converter of its own.
constexpr int most_conversion_threads = 4;
// Rows a conversion thread gets at least: below that, waking it costs
// more than its share of the picture.
constexpr int rows_per_conversion_thread = 32;

int cores_allowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    long online = sysconf(_SC_NPROCESSORS_ONLN); // more CPUs than a cpu_set_t holds
    return online > 0 ? static_cast<int>(std::min(online, most_threads)) : 1;
}

// The limit TESSRA_THREADS sets, 0 for none.
long limit_set() {
    const char *text = std::getenv(variable);
    if (!text || !*text)
        return 0;
    char *end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno || *end || value < 0)
        return 0;
    return std::min(value, most_threads);
}

} // namespace

int video_thread_budget() {
    int cores = cores_allowed();
    long limit = limit_set();
    return limit > 0 ? static_cast<int>(std::min<long>(cores, limit)) : cores;
}

int conversion_threads(int budget, int height) {
    int beside_decoding = budget - 1;
    int by_rows = height / rows_per_conversion_thread;
    return std::max(1, std::min({beside_decoding, by_rows, most_conversion_threads}));
}

} // namespace ffrt

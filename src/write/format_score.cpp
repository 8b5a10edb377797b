#include "write/format_score.h"

#include <cmath>

namespace {

// Halves go up: the floor of the value plus one half.
int32_t round_half_up(double value) {
    return static_cast<int32_t>(std::floor(value + 0.5));
}

int32_t rate_term(DWORD have, DWORD want) {
    if (have == want || want == 0)
        return 100;
    // The difference is taken as a signed 32-bit value; its magnitude is
    // formed in 64 bits so that the most negative one has one too.
    int64_t difference = static_cast<int32_t>(have - want);
    int64_t d = (difference < 0 ? -difference : difference) / 8000 + 1;
    return round_half_up(100.0 / static_cast<double>(d)) - (have < want ? 1 : 0);
}

// Channels and bits per sample: the full term for an exact (or open)
// match, else full x scale / (|difference| + offset); one point less when
// the format has more than asked for.
int32_t count_term(WORD have, WORD want, int32_t full, int32_t scale, int32_t offset) {
    if (have == want || want == 0)
        return full;
    int32_t difference = have > want ? have - want : want - have;
    return round_half_up(static_cast<double>(scale) / (difference + offset)) -
           (have > want ? 1 : 0);
}

int32_t bitrate_term(DWORD have, DWORD want) {
    if (have == 0 || want == 0)
        return 0;
    double ratio =
        have > want ? static_cast<double>(have) / want : static_cast<double>(want) / have;
    return round_half_up(255.0 / ratio);
}

} // namespace

int32_t format_score(const WAVEFORMATEX &format, const WAVEFORMATEX &request) {
    int32_t terms = rate_term(format.nSamplesPerSec, request.nSamplesPerSec) +
                    count_term(format.nChannels, request.nChannels, 80, 80, 1) +
                    count_term(format.wBitsPerSample, request.wBitsPerSample, 75, 600, 8);
    return terms * 256 + bitrate_term(format.nAvgBytesPerSec, request.nAvgBytesPerSec);
}

#include "read/handover_trial.h"

namespace ffrt {
namespace {

// A round: frames by reference, then as many by copy, then the faster way
// for the rest of the round. The first frames of each way are not timed:
// the buffers the other way left in the other core's cache are still
// being taken back.
constexpr int frames_per_way = 32;
constexpr int frames_untimed = 8;
constexpr int frames_per_round = 512;

} // namespace

bool handover_trial::copies() const {
    if (frame_ < frames_per_way)
        return false;
    if (frame_ < 2 * frames_per_way)
        return true;
    return copies_chosen_;
}

void handover_trial::took(double seconds) {
    int way = frame_ / frames_per_way;
    if (way < 2 && frame_ % frames_per_way >= frames_untimed)
        spent_[way] += seconds;
    if (++frame_ == 2 * frames_per_way)
        copies_chosen_ = spent_[1] < spent_[0];
    if (frame_ == frames_per_round) {
        frame_ = 0;
        spent_[0] = spent_[1] = 0;
    }
}

} // namespace ffrt

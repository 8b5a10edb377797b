// How well one audio codec format matches the PCM and bit rate the host
// asked for.
#ifndef TESSRA_WRITE_FORMAT_SCORE_H
#define TESSRA_WRITE_FORMAT_SCORE_H

#include "platform/platform.h"

#include <cstdint>

// The score of format against request: (rate term + channel term + bits
// term) x 256 plus a bit-rate term of 0 to 255, so 65535 for a perfect
// match. A request field of 0 matches every format in that respect, and
// the bit-rate term is left out when either byte rate is 0.
int32_t format_score(const WAVEFORMATEX &format, const WAVEFORMATEX &request);

#endif

// A test tone for writing tests, and the measures that tell whether a
// decode of it is the tone that was written: frequency, level, and where
// it lies against the written samples.
#ifndef TESSRA_TESTS_FFMPEG_TONE_H
#define TESSRA_TESTS_FFMPEG_TONE_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tone {

constexpr double amplitude = 0.3; // of full scale

// Channel c sounds at 440 Hz x (c + 2) / 2: 440, 660, ...
inline double frequency(int channel) {
    return 440.0 * (channel + 2) / 2;
}

inline double sample(int channel, int64_t frame, int rate) {
    const double pi = 3.14159265358979323846;
    return amplitude * std::sin(2 * pi * frequency(channel) * static_cast<double>(frame) / rate);
}

// Interleaved 16-bit PCM of sample frames [first, first + count).
inline std::vector<int16_t> pcm(int rate, int channels, int64_t first, int64_t count) {
    std::vector<int16_t> out(static_cast<size_t>(count * channels));
    for (int64_t i = 0; i < count; i++)
        for (int c = 0; c < channels; c++)
            out[static_cast<size_t>(i * channels + c)] =
                static_cast<int16_t>(std::lround(32767 * sample(c, first + i, rate)));
    return out;
}

// Frequency by counting rising zero crossings over the samples.
inline double measured_frequency(const std::vector<double> &x, int rate) {
    int64_t first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < x.size(); i++) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            if (first < 0)
                first = static_cast<int64_t>(i);
            else
                crossings++;
            last = static_cast<int64_t>(i);
        }
    }
    if (crossings == 0)
        return 0;
    return static_cast<double>(crossings) * rate / static_cast<double>(last - first);
}

inline double rms(const std::vector<double> &x) {
    double sum = 0;
    for (double v : x)
        sum += v * v;
    return x.empty() ? 0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// The shift of `decoded` against the tone's channel that matches best,
// within `range` sample frames either way, over frames [from, to) of the
// tone.
inline int best_lag(const std::vector<double> &decoded, int channel, int rate, int64_t from,
                    int64_t to, int range) {
    int best = 0;
    double best_sum = -1e300;
    for (int lag = -range; lag <= range; lag++) {
        double sum = 0;
        for (int64_t i = from; i < to; i++) {
            int64_t at = i + lag;
            if (at >= 0 && at < static_cast<int64_t>(decoded.size()))
                sum += decoded[static_cast<size_t>(at)] * sample(channel, i, rate);
        }
        if (sum > best_sum) {
            best_sum = sum;
            best = lag;
        }
    }
    return best;
}

// Frames [from, to) of a decoded channel.
inline std::vector<double> stretch(const std::vector<double> &x, int64_t from, int64_t to) {
    std::vector<double> out;
    for (int64_t i = from; i < to && i < static_cast<int64_t>(x.size()); i++)
        out.push_back(x[static_cast<size_t>(i)]);
    return out;
}

} // namespace tone

#endif

// WMA with noise coding (a 10-minute 16 kHz mono file at 24 kb/s, some
// 19,000 packets): the decoder fills bands with noise from a generator of
// its own, whose state a fresh decoder after a seek never shares. Past its
// first 8,192 packets the read makes its decoder anew at fixed points, so
// that a seek at any distance gives the sequential read's sound exactly,
// at the cost of a few seconds of the stream. Against FFmpeg's continuous
// decode the sequential read is exact before those points and differs
// after them only in the noise: the same level in every band.
#include "media_tools.h"
#include "read/audio_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

namespace {

constexpr int rate = 16000;

struct noisy_file {
    std::string path;
    std::vector<int16_t> reference; // FFmpeg's decode
};

const noisy_file &file() {
    static const noisy_file made = [] {
        noisy_file f;
        f.path = media::scratch_path("noisy_10_minutes.wma");
        media::file_recipe recipe;
        recipe.audio = media::audio_recipe{"wmav2", rate, 1, 24000};
        recipe.seconds = 600;
        if (media::make_asf(f.path, recipe))
            f.reference = media::decode_audio(f.path, 1);
        return f;
    }();
    return made;
}

std::vector<int16_t> read_all(ffrt::audio_source &source) {
    std::vector<int16_t> sound, buffer(ffrt::audio_buffer_frames);
    int64_t frames = 0, first = 0;
    while (source.next_buffer(buffer.data(), &frames, &first) == 0)
        sound.insert(sound.end(), buffer.begin(), buffer.begin() + frames);
    return sound;
}

void fft(std::vector<std::complex<double>> &x) {
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> step = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; k++, w *= step) {
                std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
        }
    }
}

constexpr int window = 1024, bands = 16;

// The power of each of 16 equal bands over sample frames [from, from +
// length), averaged over Hann windows of 1,024.
std::vector<double> band_power(const std::vector<int16_t> &pcm, size_t from, size_t length) {
    std::vector<double> power(bands, 0.0);
    int windows = 0;
    for (size_t at = from; at + window <= from + length && at + window <= pcm.size();
         at += window, windows++) {
        std::vector<std::complex<double>> x(window);
        for (int i = 0; i < window; i++)
            x[i] = pcm[at + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / window));
        fft(x);
        for (int k = 1; k < window / 2; k++)
            power[k * bands / (window / 2)] += std::norm(x[k]);
    }
    for (double &p : power)
        p /= std::max(windows, 1);
    return power;
}

TEST(NoisyAudio, SequentialReadDiffersFromFfmpegsDecodeOnlyInTheNoisesSamples) {
    const noisy_file &f = file();
    ASSERT_GT(f.reference.size(), 599u * rate);
    std::unique_ptr<ffrt::audio_source> source;
    ASSERT_EQ(ffrt::audio_source::open(f.path, 0, -1, source), 0);
    std::vector<int16_t> sound = read_all(*source);
    ASSERT_EQ(sound.size(), f.reference.size());
    // 8,192 packets of 512 sample frames, less the decoder's skip of two
    // frames at the start: one decode, FFmpeg's, to the sample frame.
    const size_t exact = 8192 * 512 - 1024;
    size_t first_difference = 0;
    while (first_difference < sound.size() &&
           sound[first_difference] == f.reference[first_difference])
        first_difference++;
    EXPECT_GE(first_difference, exact);
    EXPECT_LT(first_difference, sound.size())
        << "the noise after the restart points is not FFmpeg's";
    // After it, each second's level in each band within 1 dB of FFmpeg's
    // (bands quieter than 70 dB below full scale aside); and below the
    // 4 kHz from which this stream codes noise, in bands louder than 40 dB
    // below full scale, what differs 50 dB or more below the sound.
    std::vector<int16_t> difference(sound.size());
    for (size_t i = 0; i < sound.size(); i++)
        difference[i] =
            static_cast<int16_t>(std::max(-32768, std::min(32767, sound[i] - f.reference[i])));
    const double floor = std::pow(10.0, -7.0) * std::pow(32768.0 * window / 4, 2);
    int compared = 0;
    for (size_t at = exact; at + rate <= sound.size(); at += rate) {
        std::vector<double> ours = band_power(sound, at, rate),
                            theirs = band_power(f.reference, at, rate),
                            differing = band_power(difference, at, rate);
        for (int b = 0; b < bands; b++) {
            if (theirs[b] < floor)
                continue;
            double db = 10 * std::log10(ours[b] / theirs[b]);
            if (b < bands / 2 && theirs[b] > floor * 1e3) {
                ASSERT_LT(differing[b], theirs[b] * 1e-5) << "band " << b << " at " << at;
            }
            ASSERT_LT(std::fabs(db), 1.0) << "band " << b << " at sample frame " << at;
            compared++;
        }
    }
    EXPECT_GT(compared, 600);
}

TEST(NoisyAudio, SeeksAtAnyDistanceGiveTheSequentialReadsSound) {
    const noisy_file &f = file();
    ASSERT_FALSE(f.reference.empty());
    std::unique_ptr<ffrt::audio_source> source;
    ASSERT_EQ(ffrt::audio_source::open(f.path, 0, -1, source), 0);
    const std::vector<int16_t> sound = read_all(*source);
    const int64_t total = static_cast<int64_t>(sound.size());
    ASSERT_GT(total, 599 * rate);
    // The packets of five seconds: what a seek past the first 8,192 packets
    // may decode; before them one decode from the first packet.
    const uint64_t five_seconds = 5 * rate / 512;
    std::vector<int16_t> buffer(ffrt::audio_buffer_frames);
    uint64_t state = 12;
    for (int i = 0; i < 400; i++) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        int64_t target = static_cast<int64_t>((state >> 17) % static_cast<uint64_t>(total));
        uint64_t before = ffrt::audio_seek_packets();
        source->move(target);
        int64_t frames = 0, first = -1;
        ASSERT_EQ(source->next_buffer(buffer.data(), &frames, &first), 0) << target;
        uint64_t decoded = ffrt::audio_seek_packets() - before;
        ASSERT_EQ(first, target);
        for (int64_t k = 0; k < frames; k++)
            ASSERT_EQ(buffer[k], sound[static_cast<size_t>(target + k)])
                << "sample frame " << target + k << " after a seek to " << target;
        if (target > 8300 * 512)
            EXPECT_LE(decoded, five_seconds) << "a seek to " << target;
        else
            EXPECT_LE(decoded, 8192u + five_seconds) << "a seek to " << target;
    }
}

} // namespace

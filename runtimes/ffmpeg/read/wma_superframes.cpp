#include "read/wma_superframes.h"

#include "read/wma_bits.h"

namespace ffrt {

namespace {

// The decoder's limits: the largest superframe it keeps, and the bits its
// bit reader takes at once.
constexpr int max_superframe_bytes = 32768;
constexpr int max_read_bits = 25;

int frame_len_bits(int sample_rate, int version) {
    if (sample_rate <= 16000)
        return 9;
    if (sample_rate <= 22050 || (sample_rate <= 32000 && version == 1))
        return 10;
    return 11;
}

// Whether the decoder codes noise, as it decides from the rates (v2's
// sample rates taken to the nearest standard one below).
bool noise_coding(const wma_stream &s, float bps) {
    int rate = s.sample_rate;
    if (s.version == 2) {
        for (int standard : {44100, 22050, 16000, 11025, 8000})
            if (rate >= standard) {
                rate = standard;
                break;
            }
    }
    float bps1 = s.channels == 2 ? static_cast<float>(bps * 1.6) : bps;
    if (rate == 44100)
        return !(bps1 >= 0.61);
    if (rate == 22050)
        return !(bps1 >= 1.16);
    if (rate == 8000)
        return !(bps > 0.75);
    return true;
}

} // namespace

wma_coding wma_coding_of(const wma_stream &s) {
    wma_coding c;
    if (s.sample_rate <= 0 || s.sample_rate > 50000 || s.channels <= 0 || s.channels > 2 ||
        s.bit_rate <= 0 || s.bit_rate > INT32_MAX || s.block_align <= 0 ||
        (s.version != 1 && s.version != 2))
        return c;
    unsigned flags2 = 0;
    size_t at = s.version == 1 ? 2 : 4;
    if (s.extradata.size() >= at + 2)
        flags2 = s.extradata[at] | s.extradata[at + 1] << 8;
    c.frame_len = 1 << frame_len_bits(s.sample_rate, s.version);
    c.bit_reservoir = (flags2 & 0x0002) != 0;
    // As the decoder computes it, in float.
    float bps = static_cast<float>(s.bit_rate) / static_cast<float>(s.channels * s.sample_rate);
    int bytes = static_cast<int>(bps * c.frame_len / 8.0 + 0.5);
    c.byte_offset_bits = floor_log2(bytes > 0 ? static_cast<unsigned>(bytes) : 0) + 2;
    if (c.byte_offset_bits + 3 > max_read_bits)
        return c;
    c.block_align = s.block_align;
    c.noise = noise_coding(s, bps);
    c.valid = true;
    return c;
}

wma_superframes::wma_superframes(const wma_coding &c) : coding_(c), skip_(2 * c.frame_len) {}

void wma_superframes::give(int samples, bool timed, std::vector<wma_frame> &out) {
    if (samples <= skip_) {
        skip_ -= samples;
        return;
    }
    out.push_back(wma_frame{samples - skip_, timed, skip_});
    skip_ = 0;
}

bool wma_superframes::packet(const uint8_t *data, size_t size, std::vector<wma_frame> &out) {
    out.clear();
    const size_t block = static_cast<size_t>(coding_.block_align);
    for (size_t at = 0; at < size; at += block) {
        // Only the first superframe of a packet has the packet's time; the
        // flush at the end has the last packet's when it took it whole.
        bool first = at == 0;
        flush_timed_ = first;
        if (size - at < block)
            return false; // too short a superframe: the rest is dropped
        if (!coding_.bit_reservoir) {
            give(coding_.frame_len, first, out);
            continue;
        }
        byte_bits superframe{data + at};
        bit_reader<byte_bits> bits{superframe, block * 8};
        bits.take(4); // the superframe's index
        int frames = static_cast<int>(bits.take(4)) - (reservoir_ ? 0 : 1);
        if (frames <= 0) {
            if (frames < 0 || bits.left() <= 8)
                return false;
            // Nothing finished: all of it goes into the reservoir.
            reservoir_ = true;
            continue;
        }
        unsigned bit_offset = bits.take(coding_.byte_offset_bits + 3);
        if (bit_offset > bits.left()) {
            reservoir_ = false;
            return false;
        }
        size_t pos = bit_offset + 8 + coding_.byte_offset_bits + 3;
        if (pos >= static_cast<size_t>(max_superframe_bytes) * 8 || pos > block * 8)
            return false;
        give(frames * coding_.frame_len, first, out);
        reservoir_ = true;
    }
    return true;
}

void wma_superframes::flush(std::vector<wma_frame> &out) {
    out.clear();
    if (ended_)
        return;
    ended_ = true;
    give(coding_.frame_len, flush_timed_, out);
}

} // namespace ffrt

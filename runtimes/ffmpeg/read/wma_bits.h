// Bits of a WMA bitstream as FFmpeg's decoders read them: most significant
// first, and zeros past the end (a decoder reads whatever follows), with a
// note that a read went there. The superframe and frame-header walks share
// it.
#ifndef TESSRA_FFMPEG_READ_WMA_BITS_H
#define TESSRA_FFMPEG_READ_WMA_BITS_H

#include <cstddef>
#include <cstdint>

namespace ffrt {

inline int floor_log2(unsigned v) {
    int n = 0;
    while (v > 1) {
        v >>= 1;
        n++;
    }
    return n;
}

inline unsigned bit_of(const uint8_t *data, size_t at) {
    return (data[at >> 3] >> (7 - (at & 7))) & 1;
}

// Bits held in one byte string.
struct byte_bits {
    const uint8_t *data;
    unsigned bit(size_t k) const { return bit_of(data, k); }
};

// Reads `size` bits of `bits` in order.
template <class Bits> struct bit_reader {
    const Bits &bits;
    size_t size; // in bits
    size_t at = 0;
    bool over = false;

    size_t left() const { return at < size ? size - at : 0; }
    unsigned take(int count) {
        unsigned v = 0;
        for (int i = 0; i < count; i++, at++) {
            if (at >= size)
                over = true;
            v = v << 1 | (at < size ? bits.bit(at) : 0);
        }
        return v;
    }
};

} // namespace ffrt

#endif

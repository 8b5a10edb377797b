// The fuzzer's bytes as a stream of choices. Reads run from the front; once
// the bytes are used up every read gives zero, so any input is a complete
// script and a shorter one is a simpler one.
#ifndef TESSRA_FUZZ_FUZZ_INPUT_H
#define TESSRA_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct fuzz_input {
    const uint8_t *data;
    size_t size;
    size_t pos;
};

inline fuzz_input fuzz_input_of(const uint8_t *data, size_t size) {
    return fuzz_input{data, size, 0};
}

inline bool fuzz_empty(const fuzz_input &in) {
    return in.pos >= in.size;
}

inline uint64_t fuzz_bits(fuzz_input &in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; i++) {
        uint64_t byte = in.pos < in.size ? in.data[in.pos++] : 0;
        value |= byte << (8 * i);
    }
    return value;
}

inline uint8_t fuzz_u8(fuzz_input &in) {
    return static_cast<uint8_t>(fuzz_bits(in, 1));
}
inline uint16_t fuzz_u16(fuzz_input &in) {
    return static_cast<uint16_t>(fuzz_bits(in, 2));
}
inline uint32_t fuzz_u32(fuzz_input &in) {
    return static_cast<uint32_t>(fuzz_bits(in, 4));
}
inline uint64_t fuzz_u64(fuzz_input &in) {
    return fuzz_bits(in, 8);
}
inline bool fuzz_bool(fuzz_input &in) {
    return fuzz_u8(in) & 1;
}

// A choice among `count` (at least 1) alternatives.
inline uint32_t fuzz_pick(fuzz_input &in, uint32_t count) {
    return count <= 256 ? fuzz_u8(in) % count : fuzz_u32(in) % count;
}

// A whole number in [low, high].
inline int64_t fuzz_range(fuzz_input &in, int64_t low, int64_t high) {
    uint64_t span = static_cast<uint64_t>(high - low) + 1;
    uint64_t value = span <= 256 ? fuzz_u8(in) : span <= 65536 ? fuzz_u16(in) : fuzz_u32(in);
    return low + static_cast<int64_t>(span ? value % span : value);
}

inline double fuzz_double_bits(fuzz_input &in) {
    uint64_t bits = fuzz_u64(in);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Up to `max` bytes, the length taken from the input first.
inline std::vector<uint8_t> fuzz_bytes(fuzz_input &in, size_t max) {
    size_t length = static_cast<size_t>(fuzz_range(in, 0, static_cast<int64_t>(max)));
    std::vector<uint8_t> bytes;
    while (bytes.size() < length && in.pos < in.size)
        bytes.push_back(in.data[in.pos++]);
    return bytes;
}

inline std::string fuzz_text(fuzz_input &in, size_t max) {
    std::vector<uint8_t> bytes = fuzz_bytes(in, max);
    return std::string(bytes.begin(), bytes.end());
}

#endif

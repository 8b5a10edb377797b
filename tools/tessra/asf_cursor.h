// Bounded little-endian reads over bytes of an ASF file, shared by the
// header's parser and the packet walker.
#ifndef TESSRA_TOOL_ASF_CURSOR_H
#define TESSRA_TOOL_ASF_CURSOR_H

#include <cstddef>
#include <cstdint>
#include <cstring>

using guid = uint8_t[16];

// Bounded little-endian reads: a read past the end yields zeros and
// clears ok, and every later read does nothing.
struct cursor {
    const uint8_t *at;
    size_t left;
    bool ok = true;

    cursor(const uint8_t *data, size_t size) : at(data), left(size) {}

    bool take(void *out, size_t bytes) {
        if (!ok || bytes > left) {
            ok = false;
            left = 0;
            std::memset(out, 0, bytes);
            return false;
        }
        std::memcpy(out, at, bytes);
        at += bytes;
        left -= bytes;
        return true;
    }
    uint64_t number(size_t bytes) {
        uint8_t raw[8] = {};
        take(raw, bytes);
        uint64_t value = 0;
        for (size_t i = bytes; i-- > 0;)
            value = value << 8 | raw[i];
        return value;
    }
    uint16_t u16() { return static_cast<uint16_t>(number(2)); }
    uint32_t u32() { return static_cast<uint32_t>(number(4)); }
    uint64_t u64() { return number(8); }
    bool skip(uint64_t bytes) {
        if (!ok || bytes > left) {
            ok = false;
            left = 0;
            return false;
        }
        at += bytes;
        left -= static_cast<size_t>(bytes);
        return true;
    }
    bool is(const guid &id) const { return left >= 16 && std::memcmp(at, id, 16) == 0; }
};

// A field whose width a two-bit length type gives: none, 1, 2 or 4 bytes.
inline uint32_t sized_field(cursor &c, unsigned type) {
    return type == 0 ? 0 : static_cast<uint32_t>(c.number(type == 3 ? 4 : type));
}

#endif

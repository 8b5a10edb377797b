// Bounded little-endian reads over bytes of an ASF file: a read past the
// end yields zeros and clears ok, and every later read does nothing, so a
// parser reads its fields in order and checks ok once.
#ifndef TESSRA_ASF_CURSOR_H
#define TESSRA_ASF_CURSOR_H

#include "asf/guids.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace asf {

struct cursor {
    const uint8_t *at;
    size_t left;
    bool ok = true;

    cursor(const uint8_t *data, size_t size) : at(data), left(size) {}

    bool take(void *out, size_t bytes) {
        if (!ok || bytes > left) {
            fail();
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
    uint8_t u8() { return static_cast<uint8_t>(number(1)); }
    uint16_t u16() { return static_cast<uint16_t>(number(2)); }
    uint32_t u32() { return static_cast<uint32_t>(number(4)); }
    uint64_t u64() { return number(8); }
    bool skip(uint64_t bytes) {
        if (!ok || bytes > left) {
            fail();
            return false;
        }
        at += bytes;
        left -= static_cast<size_t>(bytes);
        return true;
    }
    // The next `bytes` as a cursor of their own, moving past them.
    cursor part(uint64_t bytes) {
        const uint8_t *start = at;
        return skip(bytes) ? cursor(start, static_cast<size_t>(bytes)) : cursor(nullptr, 0, false);
    }
    bool is(const guid &id) const { return left >= 16 && same_guid(at, id); }

  private:
    cursor(const uint8_t *data, size_t size, bool good) : at(data), left(size), ok(good) {}
    void fail() {
        ok = false;
        left = 0;
    }
};

// A field whose width a two-bit length type gives: none, 1, 2 or 4 bytes.
inline uint32_t sized_field(cursor &c, unsigned type) {
    return type == 0 ? 0 : static_cast<uint32_t>(c.number(type == 3 ? 4 : type));
}

} // namespace asf

#endif

/* A fast 64-bit hash of picture rows, shared by every bench program so that
 * a frame from tessra, from FFMS2 and from the ffmpeg command can be
 * compared by their hashes alone. Not cryptographic: it only has to tell
 * two different decodes apart. */
#ifndef BENCH_FRAME_HASH_H
#define BENCH_FRAME_HASH_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define FRAME_HASH_SEED 0x9e3779b97f4a7c15ULL

static inline uint64_t frame_hash_mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

/* Folds len bytes into h; feeding the rows of a picture one after another
 * gives the same hash as feeding the packed picture at once, as long as
 * every row but the last is a multiple of 8 bytes long. */
static inline uint64_t frame_hash_update(uint64_t h, const void *data, size_t len) {
    const unsigned char *p = (const unsigned char *)data;
    while (len >= 8) {
        uint64_t w;
        memcpy(&w, p, 8);
        h = (h ^ w) * 0x100000001b3ULL;
        h ^= h >> 29;
        p += 8;
        len -= 8;
    }
    if (len > 0) {
        uint64_t w = 0;
        memcpy(&w, p, len);
        h = (h ^ w ^ ((uint64_t)len << 56)) * 0x100000001b3ULL;
    }
    return h;
}

static inline uint64_t frame_hash_final(uint64_t h) {
    return frame_hash_mix(h);
}

/* The same hash over a stream of bytes however it is cut into pieces:
 * whole 8-byte words as they come, the rest held for the next piece or the
 * end. A stream of sound is hashed so by every side that reads it. */
typedef struct {
    uint64_t h;
    unsigned char held[8];
    size_t count;
} stream_hash;

static inline void stream_hash_start(stream_hash *s) {
    s->h = FRAME_HASH_SEED;
    s->count = 0;
}

static inline void stream_hash_update(stream_hash *s, const void *data, size_t len) {
    const unsigned char *p = (const unsigned char *)data;
    while (len > 0 && s->count > 0) {
        s->held[s->count++] = *p++;
        len--;
        if (s->count == 8) {
            s->h = frame_hash_update(s->h, s->held, 8);
            s->count = 0;
        }
    }
    size_t whole = len & ~(size_t)7;
    s->h = frame_hash_update(s->h, p, whole);
    memcpy(s->held, p + whole, len - whole);
    s->count = len - whole;
}

static inline uint64_t stream_hash_final(const stream_hash *s) {
    return frame_hash_final(frame_hash_update(s->h, s->held, s->count));
}

#endif

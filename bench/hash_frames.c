/* hash_frames FRAME_BYTES: reads packed raw frames of FRAME_BYTES bytes from
 * standard input (the ffmpeg command's rawvideo output) and prints one
 * frame hash per line, in frame order. A short last frame is an error.
 *
 * hash_frames --sound BLOCK_BYTES OFFSET: reads the ffmpeg command's s16le
 * output, sample frames of BLOCK_BYTES, and prints the stream hash and the
 * count of the sound as a reader's clock has it: OFFSET sample frames of
 * silence first, or with OFFSET < 0 the first -OFFSET sample frames cut. */
#include "frame_hash.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int hash_sound(const char *block_text, const char *offset_text) {
    char *end = NULL;
    long long block = strtoll(block_text, &end, 10);
    if (*block_text == '\0' || *end != '\0' || block <= 0 || block > 64) {
        fprintf(stderr, "hash_frames: bad sample frame size '%s'\n", block_text);
        return 2;
    }
    long long offset = strtoll(offset_text, &end, 10);
    if (*offset_text == '\0' || *end != '\0' || offset < -(1LL << 40) || offset > (1LL << 40)) {
        fprintf(stderr, "hash_frames: bad offset '%s'\n", offset_text);
        return 2;
    }
    static unsigned char chunk[1 << 20];
    stream_hash hash;
    stream_hash_start(&hash);
    unsigned long long bytes = 0;
    memset(chunk, 0, sizeof chunk);
    for (long long silence = offset > 0 ? offset * block : 0; silence > 0;) {
        size_t n = silence < (long long)sizeof chunk ? (size_t)silence : sizeof chunk;
        stream_hash_update(&hash, chunk, n);
        bytes += n;
        silence -= (long long)n;
    }
    unsigned long long skip = offset < 0 ? (unsigned long long)(-offset * block) : 0;
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, stdin)) > 0) {
        size_t from = 0;
        if (skip > 0) {
            from = skip < got ? (size_t)skip : got;
            skip -= from;
        }
        stream_hash_update(&hash, chunk + from, got - from);
        bytes += got - from;
    }
    if (ferror(stdin)) {
        fprintf(stderr, "hash_frames: read error\n");
        return 1;
    }
    printf("%016llx %llu\n", (unsigned long long)stream_hash_final(&hash),
           bytes / (unsigned long long)block);
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 4 && strcmp(argv[1], "--sound") == 0)
        return hash_sound(argv[2], argv[3]);
    if (argc != 2) {
        fprintf(stderr, "usage: hash_frames FRAME_BYTES < frames\n"
                        "       hash_frames --sound BLOCK_BYTES OFFSET < s16le\n");
        return 2;
    }
    char *end = NULL;
    unsigned long long frame_bytes = strtoull(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0' || frame_bytes == 0 || frame_bytes > (1ULL << 30)) {
        fprintf(stderr, "hash_frames: bad frame size '%s'\n", argv[1]);
        return 2;
    }
    unsigned char *frame = malloc(frame_bytes);
    if (frame == NULL) {
        fprintf(stderr, "hash_frames: out of memory\n");
        return 1;
    }
    unsigned long long frames = 0;
    for (;;) {
        size_t got = fread(frame, 1, frame_bytes, stdin);
        if (got == 0)
            break;
        if (got != frame_bytes) {
            fprintf(stderr, "hash_frames: frame %llu is %zu bytes short\n", frames,
                    (size_t)(frame_bytes - got));
            free(frame);
            return 1;
        }
        uint64_t h = frame_hash_final(frame_hash_update(FRAME_HASH_SEED, frame, frame_bytes));
        printf("%016llx\n", (unsigned long long)h);
        ++frames;
    }
    free(frame);
    if (ferror(stdin)) {
        fprintf(stderr, "hash_frames: read error\n");
        return 1;
    }
    return 0;
}

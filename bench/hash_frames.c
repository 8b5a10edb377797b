/* hash_frames FRAME_BYTES: reads packed raw frames of FRAME_BYTES bytes from
 * standard input (the ffmpeg command's rawvideo output) and prints one
 * frame hash per line, in frame order. A short last frame is an error. */
#include "frame_hash.h"

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: hash_frames FRAME_BYTES < frames\n");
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

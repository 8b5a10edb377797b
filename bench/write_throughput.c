/* Write throughput of libtessra.so: encodes and muxes FRAMES frames of
 * WIDTHxHEIGHT BGR at 25 fps with the video codec FOURCC at BITRATE bits
 * per second, as a host does it (wm_create, wm_video_write, wm_close),
 * and prints the frames per second of the writing alone. The frames are
 * made before the clock starts, and also written to RAW (bottom-up BGR24,
 * back to back) so that the ffmpeg command can encode the very same ones.
 *   write_throughput OUT.wmv RAW FOURCC WIDTH HEIGHT FRAMES BITRATE */
#define _POSIX_C_SOURCE 199309L
#include "tessra.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { distinct = 50 }; /* frames cycled through */

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

static void picture(unsigned char *dib, int width, int height, int k) {
    for (int y = 0; y < height; y++) {
        unsigned char *row = dib + (size_t)(height - 1 - y) * width * 3;
        for (int x = 0; x < width; x++) {
            row[x * 3] = (unsigned char)(128 + 90 * sin((x + 6 * k) / 11.0));
            row[x * 3 + 1] = (unsigned char)(128 + 90 * cos((y - 4 * k) / 9.0));
            row[x * 3 + 2] = (unsigned char)(128 + 90 * sin((x + y + 9 * k) / 15.0));
        }
    }
}

int main(int argc, char **argv) {
    if (argc != 8) {
        fprintf(stderr, "usage: write_throughput OUT.wmv RAW FOURCC WIDTH HEIGHT FRAMES BITRATE\n");
        return 2;
    }
    const char *fourcc = argv[3];
    unsigned codec = (unsigned)fourcc[0] | (unsigned)fourcc[1] << 8 | (unsigned)fourcc[2] << 16 |
                     (unsigned)fourcc[3] << 24;
    int width = atoi(argv[4]), height = atoi(argv[5]), frames = atoi(argv[6]);
    unsigned bitrate = (unsigned)strtoul(argv[7], NULL, 10);
    size_t frame_bytes = (size_t)width * height * 3;
    unsigned char *dibs = malloc(frame_bytes * distinct);
    FILE *raw = fopen(argv[2], "wb");
    if (!dibs || !raw)
        return 1;
    for (int k = 0; k < distinct; k++)
        picture(dibs + frame_bytes * k, width, height, k);
    for (int k = 0; k < frames; k++)
        fwrite(dibs + frame_bytes * (k % distinct), 1, frame_bytes, raw);
    fclose(raw);

    double start = now();
    const char *error = NULL;
    wm_handle *h = wm_create(argv[1], &error, codec, width, height, 24, 25.0, bitrate, 0, 0, 0, 0, 0);
    if (!h) {
        fprintf(stderr, "wm_create: %s\n", error ? error : "(no message)");
        return 1;
    }
    int failed = 0;
    for (int k = 0; k < frames; k++)
        failed += !wm_video_write(h, dibs + frame_bytes * (k % distinct));
    int closed = wm_close(h);
    double seconds = now() - start;
    printf("%s %dx%d %d frames: %.1f fps (%.3f s)%s\n", fourcc, width, height, frames,
           frames / seconds, seconds, failed || !closed ? " FAILED" : "");
    free(dibs);
    return failed || !closed;
}

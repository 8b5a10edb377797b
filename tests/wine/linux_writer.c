/* Writes a WMV2 + WMA v2 file through libtessra.so on Linux, where the
 * FFmpeg runtime does the work, for the Wine run to read back with Wine's
 * runtime. 320x240 at 25 fps, 4 s: a picture that changes strongly from
 * frame to frame (the frame number as bars, a moving square) over moving
 * gradients, and a 440 Hz tone.
 *   linux_writer PATH */
#include "tessra.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

enum { width = 320, height = 240, frames = 100, rate = 44100 };

static void picture(unsigned char *dib, int k) {
    for (int y = 0; y < height; y++) {
        /* Row y of the picture is row height - 1 - y of the bottom-up DIB. */
        unsigned char *row = dib + (size_t)(height - 1 - y) * width * 3;
        for (int x = 0; x < width; x++) {
            unsigned char b = (unsigned char)(128 + 90 * sin((x + 8 * k) / 10.0));
            unsigned char g = (unsigned char)(128 + 90 * cos((y - 5 * k) / 8.0));
            unsigned char r = (unsigned char)(128 + 90 * sin((x + y + 12 * k) / 14.0));
            if (y < 24) /* frame number, bit 7 first, in bars of 40 pixels */
                b = g = r = ((k >> (7 - x / 40)) & 1) ? 235 : 16;
            int sx = (k * 7) % (width - 32), sy = 40 + (k * 3) % (height - 72);
            if (x >= sx && x < sx + 32 && y >= sy && y < sy + 32)
                b = g = r = 235;
            row[x * 3] = b;
            row[x * 3 + 1] = g;
            row[x * 3 + 2] = r;
        }
    }
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: linux_writer PATH\n");
        return 2;
    }
    const char *error = NULL;
    wm_handle *h = wm_create(argv[1], &error, 0x32564D57 /* WMV2 */, width, height, 24, 25.0,
                             2000000, 0x0161, rate, 2, 16, 128000);
    if (!h) {
        fprintf(stderr, "wm_create: %s\n", error ? error : "(no message)");
        return 1;
    }
    wm_set_title(h, "Written on Linux");
    static unsigned char dib[width * height * 3];
    static short pcm[rate / 25 * 2];
    int failed = 0;
    for (int k = 0; k < frames; k++) {
        picture(dib, k);
        failed += !wm_video_write(h, dib);
        for (int i = 0; i < rate / 25; i++) {
            double t = (double)(k * (rate / 25) + i) / rate;
            pcm[2 * i] = pcm[2 * i + 1] = (short)(9830 * sin(2 * 3.14159265358979 * 440 * t));
        }
        failed += !wm_audio_write(h, pcm, rate / 25);
    }
    int closed = wm_close(h);
    printf("wrote %d frames, %d writes failed, close %d\n", frames, failed, closed);
    return failed == 0 && closed == 1 ? 0 : 1;
}

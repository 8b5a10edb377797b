/* A small host built against the installed package: opens the file it is
 * given and prints what the library reports, or the library's message. */
#include <tessra.h>

#include <stdio.h>

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "no-such-file.wmv";
    const char *error = NULL;
    wm_handle *handle = wm_open(path, &error);
    if (!handle) {
        printf("open failed: %s\n", error ? error : "(no message)");
    } else {
        int32_t width = 0, height = 0, bits = 0;
        uint32_t frames = 0;
        double rate = 0;
        wm_video_info(handle, &width, &height, &bits, &frames, &rate);
        printf("video %dx%d %d bits, %u frames at %g fps\n", (int)width, (int)height, (int)bits,
               (unsigned)frames, rate);
        printf("close %d\n", (int)wm_close(handle));
    }
    printf("close of no handle %d\n", (int)wm_close(NULL));
    return 0;
}

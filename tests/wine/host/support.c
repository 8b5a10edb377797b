/*
 * Gives the scenarios a clock, guarded buffers, file writing and a printed description of an
 * opened media file. A guarded buffer is made, then filled with the sentinel before the library
 * writes to it, because the later check compares the guard zone with that value. The describing
 * open loads its result slots with marker values first, so a slot the library leaves alone shows
 * in the output.
 */
#include "support.h"

#include "exports.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

double now_ms(void) {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return (double)count.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

int guarded_make(struct guarded *buffer, size_t size) {
    buffer->size = size;
    /* Data and guard share one block, so a size of 0 still allocates 256 bytes. */
    buffer->bytes = malloc(size + guard_bytes);
    return buffer->bytes != NULL;
}

void guarded_fill(struct guarded *buffer) {
    memset(buffer->bytes, sentinel, buffer->size + guard_bytes);
}

int guarded_intact(const struct guarded *buffer) {
    for (size_t i = 0; i < guard_bytes; i++)
        if (buffer->bytes[buffer->size + i] != sentinel)
            return 0;
    return 1;
}

void guarded_free(struct guarded *buffer) {
    free(buffer->bytes);
    buffer->bytes = NULL;
}

wm_handle *open_and_describe(const char *file) {
    const char *error = (const char *)(uintptr_t)0xdeadbeef;
    wm_handle *handle = tessra.wm_open(file, &error);
    if (handle && error)
        printf("open handle-with-message %s\n", error);
    else if (handle)
        printf("open handle\n");
    else if (error == (const char *)(uintptr_t)0xdeadbeef)
        printf("open error-slot-untouched\n");
    else if (error)
        printf("open error %s\n", error);
    else
        printf("open null-without-message\n");
    if (!handle)
        return NULL;

    int32_t width = -7, height = -7, bits = -7;
    uint32_t count = 0xdeadbeef;
    double rate = -7.0;
    tessra.wm_video_info(handle, &width, &height, &bits, &count, &rate);
    printf("video %ld %ld %ld %lu %.6f\n", (long)width, (long)height, (long)bits,
           (unsigned long)count, rate);

    wm_wave_format format;
    /* A 16-bit field left unwritten prints as 43947, which is 0xABAB. */
    memset(&format, sentinel, sizeof format);
    uint32_t samples = 0xdeadbeef;
    tessra.wm_audio_info(handle, &format, &samples);
    printf("audio %u %u %lu %lu %u %u %u %lu\n", format.wFormatTag, format.nChannels,
           (unsigned long)format.nSamplesPerSec, (unsigned long)format.nAvgBytesPerSec,
           format.nBlockAlign, format.wBitsPerSample, format.cbSize, (unsigned long)samples);
    return handle;
}

size_t frame_bytes(wm_handle *handle) {
    int32_t width, height, bits;
    uint32_t count;
    double rate;
    tessra.wm_video_info(handle, &width, &height, &bits, &count, &rate);
    if (width <= 0 || height == 0 || bits <= 0)
        return 0;
    /* Depth rounds up to whole bytes and rows carry no padding: 320 by -240 at 24 bits gives 320 *
       240 * 3 = 230400. */
    return (size_t)width * (size_t)(height < 0 ? -height : height) * (size_t)((bits + 7) / 8);
}

int append_file(const char *path, const void *bytes, size_t size) {
    FILE *file = fopen(path, "ab");
    if (!file)
        return 0;
    size_t written = fwrite(bytes, 1, size, file);
    /* fclose stands first so that the file is closed even after a short write; buffered bytes may
       fail to reach it only here. */
    return fclose(file) == 0 && written == size;
}

int truncate_file(const char *path) {
    FILE *file = fopen(path, "wb");
    return file && fclose(file) == 0;
}

/* Reading and writing both streams of a Windows Media file through
 * tessra.h, minding what the calls leave to the host:
 *
 *   - wm_video_read gives rows top row first, wm_video_write takes them
 *     bottom row first: a frame read is turned over before it is written;
 *   - wm_audio_read returns -1 when the stream ends before a request is
 *     met, so the last request asks for what remains;
 *   - one position serves both streams: after a video seek the audio is
 *     sought too before it is read again.
 *
 * read_write DIR writes DIR/source.wmv (a picture bright at the top and
 * dark at the bottom, and a tone), copies it into DIR/copy.wmv, and checks
 * both. Exit status 0 when every check holds. */
#include "tessra.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define FOURCC_WMV2 0x32564D57u
#define TAG_WMA2 0x0161u
#define WIDTH 64
#define HEIGHT 48
#define RATE 25
#define SAMPLE_RATE 22050
#define CHANNELS 2
#define SECONDS 4

static int failures = 0;

static void check(int holds, const char *what) {
    if (!holds) {
        fprintf(stderr, "read_write: %s\n", what);
        failures++;
    }
}

/* Sample frames that belong to video frames [0, frame): the audio a host
 * writes beside each frame. */
static uint32_t samples_until(uint32_t frame, uint32_t sample_rate, double frame_rate) {
    return (uint32_t)floor(frame * (double)sample_rate / frame_rate);
}

/* The mean of one row of a BGR frame. */
static double row_mean(const uint8_t *frame, int width, int row) {
    double sum = 0;
    for (int i = 0; i < width * 3; i++)
        sum += frame[(size_t)row * (size_t)width * 3 + (size_t)i];
    return sum / (width * 3);
}

/* A file of SECONDS: rows bright at the top, dark at the bottom, handed
 * over as a bitmap is, bottom row first; and a 440 Hz tone. */
static int write_source(const char *path) {
    const char *error = NULL;
    wm_handle *h = wm_create(path, &error, FOURCC_WMV2, WIDTH, HEIGHT, 24, RATE, 0, TAG_WMA2,
                             SAMPLE_RATE, CHANNELS, 16, 0);
    if (!h) {
        fprintf(stderr, "read_write: %s: %s\n", path, error ? error : "no COM");
        return 0;
    }
    wm_set_title(h, "read_write example");
    static uint8_t frame[WIDTH * HEIGHT * 3];
    static int16_t pcm[SAMPLE_RATE * CHANNELS];
    uint32_t written = 0;
    for (uint32_t k = 0; k < RATE * SECONDS; k++) {
        for (int row = 0; row < HEIGHT; row++) /* row 0 of the bitmap is the bottom row */
            memset(frame + row * WIDTH * 3, row < HEIGHT / 2 ? 16 : 235, WIDTH * 3);
        check(wm_video_write(h, frame) == 1, "a frame was refused");
        uint32_t until = samples_until(k + 1, SAMPLE_RATE, RATE);
        for (uint32_t i = written; i < until; i++)
            for (int c = 0; c < CHANNELS; c++)
                pcm[(i - written) * CHANNELS + c] =
                    (int16_t)(8000 * sin(2 * 3.14159265358979 * 440 * i / SAMPLE_RATE));
        check(wm_audio_write(h, pcm, (int32_t)(until - written)) == 1, "PCM was refused");
        written = until;
    }
    /* wm_close finishes the file; 0 means it could not (a full disk). */
    return wm_close(h) == 1;
}

/* Reads `path` through and copies it into `copy` (when not NULL): every
 * frame turned over for the writer, the audio beside each frame. Checks
 * what it reads; the frame and sample frame counts go to the caller. */
static int read_through(const char *path, const char *copy, uint32_t *frames, uint32_t *samples) {
    const char *error = NULL;
    wm_handle *in = wm_open(path, &error);
    if (!in) {
        fprintf(stderr, "read_write: %s: %s\n", path, error ? error : "no COM");
        return 0;
    }
    int32_t width = 0, height = 0, bits = 0;
    uint32_t frame_count = 0, sample_count = 0;
    double frame_rate = 0;
    wm_wave_format format;
    wm_video_info(in, &width, &height, &bits, &frame_count, &frame_rate);
    wm_audio_info(in, &format, &sample_count);
    const size_t row = (size_t)width * (size_t)((bits + 7) / 8);
    const size_t frame_size = row * (size_t)height;
    const uint32_t block_align = format.nBlockAlign;
    uint8_t *frame = malloc(frame_size), *turned = malloc(frame_size);
    uint8_t *pcm = malloc(4096 * (size_t)block_align);
    wm_handle *out = NULL;
    if (copy && frame && turned && pcm) {
        out = wm_create(copy, &error, FOURCC_WMV2, width, height, bits, frame_rate, 0, TAG_WMA2,
                        format.nSamplesPerSec, format.nChannels, format.wBitsPerSample, 0);
        check(out != NULL, error ? error : "the copy was not created");
    }
    uint32_t read = 0;
    for (uint32_t k = 0; frame && k < frame_count; k++) {
        check(wm_video_read(in, frame) == 1, "a frame was not read");
        if (k == frame_count / 2) { /* top row first */
            check(row_mean(frame, width, 0) > 200, "the top row is not bright");
            check(row_mean(frame, width, height - 1) < 50, "the bottom row is not dark");
        }
        if (out) { /* the writer takes the bottom row first */
            for (int32_t r = 0; r < height; r++)
                memcpy(turned + (size_t)r * row, frame + (size_t)(height - 1 - r) * row, row);
            check(wm_video_write(out, turned) == 1, "the copy refused a frame");
        }
        /* The audio up to this frame's end, or to the stream's end: never
         * more than remains, which would give -1. */
        uint32_t until = samples_until(k + 1, format.nSamplesPerSec, frame_rate);
        if (k + 1 == frame_count || until > sample_count)
            until = sample_count;
        while (pcm && read < until) {
            int32_t want = (int32_t)(until - read < 4096 ? until - read : 4096);
            if (wm_audio_read(in, pcm, want) != want) {
                check(0, "the audio ended before its sample count");
                until = read;
                break;
            }
            if (out)
                check(wm_audio_write(out, pcm, want) == 1, "the copy refused PCM");
            read += (uint32_t)want;
        }
    }
    check(read == sample_count, "not every sample frame was read");

    /* A video seek moves the audio as well: seek it too, then read on. */
    if (frame && pcm && frame_count > RATE) {
        uint32_t at = frame_count / 2;
        check(wm_video_seek(in, at) == 1, "the video seek failed");
        check(wm_video_read(in, frame) == 1, "no frame after the seek");
        uint32_t sample = samples_until(at, format.nSamplesPerSec, frame_rate);
        check(wm_audio_seek(in, sample) == 1, "the audio seek failed");
        check(wm_audio_read(in, pcm, 1000) == 1000, "no audio after the seek");
    }
    /* Past the last frame: frames of zeros, still counted as read. */
    if (frame) {
        memset(frame, 1, frame_size);
        check(wm_video_seek(in, frame_count) == 1 && wm_video_read(in, frame) == 1 &&
                  frame[0] == 0 && frame[frame_size - 1] == 0,
              "no zero frame past the end");
    }
    free(frame);
    free(turned);
    free(pcm);
    wm_close(in);
    *frames = frame_count;
    *samples = sample_count;
    return out ? wm_close(out) == 1 : 1;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: read_write DIR\n");
        return 2;
    }
    char source[4096], copy[4096];
    snprintf(source, sizeof source, "%s/source.wmv", argv[1]);
    snprintf(copy, sizeof copy, "%s/copy.wmv", argv[1]);
    uint32_t frames = 0, samples = 0, copy_frames = 0, copy_samples = 0;
    if (!write_source(source) || !read_through(source, copy, &frames, &samples) ||
        !read_through(copy, NULL, &copy_frames, &copy_samples))
        return 1;
    check(frames == RATE * SECONDS, "the source lost frames");
    check(samples >= SAMPLE_RATE * SECONDS, "the source lost sound");
    check(copy_frames == frames, "the copy lost frames");
    check(copy_samples >= samples, "the copy lost sound");
    printf("%s: %u frames, %u sample frames; %s: %u frames, %u sample frames\n", source, frames,
           samples, copy, copy_frames, copy_samples);
    return failures ? 1 : 0;
}

/* Compares the frames a host dumped (wm_video_read output, top row first)
 * with FFmpeg's decode of the same file to bgr24, and tells for each dumped
 * frame which FFmpeg frame it matches best.
 *
 *   compare REF.bgr24 DUMP.raw WIDTH HEIGHT BITS [EXPECTED_INDEX...]
 *
 * Without indices, dumped frame j is expected to be FFmpeg's frame j. One
 * line per dumped frame:
 *   frame J expected E best B psnr P expected-psnr Q zero Z packed-best C packed-psnr R
 * where P is the PSNR (dB) against the best FFmpeg frame B, Q against frame
 * E, Z is 1 for an all-zero frame, and C / R the same search against what a
 * packed-row copy of a 4-byte-aligned bottom-up image would give (equal to
 * the plain search when rows are a multiple of 4 bytes long), leaving out
 * the bytes that such a copy takes from the padding. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct frames {
    unsigned char *bytes;
    long count;
};

static int load(const char *path, size_t frame_size, struct frames *out) {
    FILE *file = fopen(path, "rb");
    if (!file)
        return 0;
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    out->bytes = malloc(size > 0 ? (size_t)size : 1);
    out->count = (long)((size_t)size / frame_size);
    size_t got = out->bytes ? fread(out->bytes, 1, (size_t)size, file) : 0;
    fclose(file);
    return out->bytes && got == (size_t)size;
}

/* PSNR over the blue, green and red bytes of every pixel; with a mask,
 * over the bytes it marks only. */
static double psnr(const unsigned char *bgr, const unsigned char *frame, long pixels,
                   int bytes_per_pixel, const unsigned char *mask) {
    double sum = 0;
    long counted = 0;
    for (long i = 0; i < pixels; i++)
        for (int c = 0; c < 3; c++) {
            if (mask && !mask[i * 3 + c])
                continue;
            double d = (double)bgr[i * 3 + c] - (double)frame[i * bytes_per_pixel + c];
            sum += d * d;
            counted++;
        }
    double mse = counted ? sum / (double)counted : 0;
    return mse == 0 ? 99.0 : 10 * log10(255.0 * 255.0 / mse);
}

/* What a copy of rows packed back to back makes of the bottom-up image
 * whose rows are padded to 4 bytes: each delivered row starts `row` bytes
 * after the next lower one in the padded image. The mask marks the bytes
 * that come from pixels; the others come from the padding, whose content
 * the runtime leaves undefined. */
static void packed_copy_model(const unsigned char *top_down, unsigned char *out,
                              unsigned char *mask, long width, long height) {
    long row = width * 3, padded = (row + 3) & ~3L;
    unsigned char *bottom_up = calloc((size_t)(padded * height), 1);
    unsigned char *pixel = calloc((size_t)(padded * height), 1);
    for (long y = 0; y < height; y++) {
        memcpy(bottom_up + (height - 1 - y) * padded, top_down + y * row, (size_t)row);
        memset(pixel + (height - 1 - y) * padded, 1, (size_t)row);
    }
    for (long i = 0; i < height; i++) {
        memcpy(out + i * row, bottom_up + (height - 1 - i) * row, (size_t)row);
        memcpy(mask + i * row, pixel + (height - 1 - i) * row, (size_t)row);
    }
    free(bottom_up);
    free(pixel);
}

int main(int argc, char **argv) {
    if (argc < 6) {
        fprintf(stderr, "usage: compare REF.bgr24 DUMP.raw WIDTH HEIGHT BITS [INDEX...]\n");
        return 2;
    }
    long width = atol(argv[3]), height = atol(argv[4]);
    int bytes_per_pixel = (atoi(argv[5]) + 7) / 8;
    if (width <= 0 || height <= 0 || bytes_per_pixel < 3) {
        fprintf(stderr, "compare: frames of %ldx%ld with %d bytes per pixel are not bgr\n", width,
                height, bytes_per_pixel);
        return 2;
    }
    long pixels = width * height;
    struct frames reference, dump;
    if (!load(argv[1], (size_t)pixels * 3, &reference) ||
        !load(argv[2], (size_t)pixels * bytes_per_pixel, &dump)) {
        fprintf(stderr, "compare: cannot read %s or %s\n", argv[1], argv[2]);
        return 2;
    }
    unsigned char *models = malloc((size_t)(reference.count * pixels * 3) + 1);
    unsigned char *mask = malloc((size_t)(pixels * 3));
    if (!models || !mask) {
        fprintf(stderr, "compare: out of memory\n");
        return 2;
    }
    for (long k = 0; k < reference.count; k++)
        packed_copy_model(reference.bytes + k * pixels * 3, models + k * pixels * 3, mask, width,
                          height);

    for (long j = 0; j < dump.count; j++) {
        const unsigned char *frame = dump.bytes + j * pixels * bytes_per_pixel;
        long expected = 6 + j < argc ? atol(argv[6 + j]) : j;
        int zero = 1;
        for (long i = 0; zero && i < pixels * bytes_per_pixel; i++)
            zero = frame[i] == 0;
        long best = -1, packed_best = -1;
        double best_psnr = -1, packed_psnr = -1, expected_psnr = -1;
        for (long k = 0; k < reference.count; k++) {
            double p = psnr(reference.bytes + k * pixels * 3, frame, pixels, bytes_per_pixel, NULL);
            double q = psnr(models + k * pixels * 3, frame, pixels, bytes_per_pixel, mask);
            if (p > best_psnr)
                best_psnr = p, best = k;
            if (q > packed_psnr)
                packed_psnr = q, packed_best = k;
            if (k == expected)
                expected_psnr = p;
        }
        printf("frame %ld expected %ld best %ld psnr %.2f expected-psnr %.2f zero %d "
               "packed-best %ld packed-psnr %.2f\n",
               j, expected, best, best_psnr, expected_psnr, zero, packed_best, packed_psnr);
    }
    free(models);
    free(mask);
    return 0;
}

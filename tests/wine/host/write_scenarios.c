/* Scenarios of the writing side and the codec catalogue. */
#include "exports.h"
#include "scenarios.h"
#include "support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* A FOURCC written as four letters ("WMV2"), or a number. */
static uint32_t parse_code(const char *text) {
    /* The first letter goes into the lowest byte, so "WMV2" becomes 0x32564D57. Digits sort below
       'A', so a four-digit number falls through to the parse below. */
    if (strlen(text) == 4 && text[0] >= 'A')
        return (uint32_t)(unsigned char)text[0] | (uint32_t)(unsigned char)text[1] << 8 |
               (uint32_t)(unsigned char)text[2] << 16 | (uint32_t)(unsigned char)text[3] << 24;
    /* Base 0 lets the prefix choose: "0x161" is 353, but "0161" is octal and gives 113. Text
       without digits gives 0. */
    return (uint32_t)strtoul(text, NULL, 0);
}

/* Each turn writes one picture and then the samples that last as long, so both streams advance
   together. A width or rate of 0 leaves that stream out. The handle stays open for the caller to
   close. */
static void write_samples(wm_handle *handle, int32_t width, int32_t height, int32_t bits,
                          uint32_t rate, uint32_t channels, uint32_t sample_bits, double fps,
                          unsigned long frames) {
    size_t frame_size = (size_t)width * (size_t)height * (size_t)((bits + 7) / 8);
    /* Samples per channel for one frame, fraction dropped: 44100 at 25 fps gives 1764, at 24 fps
       1837. Without a frame rate a block lasts 1/25 second. */
    uint32_t per_frame = fps > 0 ? (uint32_t)(rate / fps) : rate / 25;
    size_t pcm_size = (size_t)per_frame * channels * (sample_bits / 8);
    /* calloc may return NULL for 0 bytes, which the loop condition would take for a failed
       allocation, so an absent stream still gets one byte. */
    unsigned char *frame = calloc(frame_size ? frame_size : 1, 1);
    unsigned char *pcm = calloc(pcm_size ? pcm_size : 1, 1);
    for (unsigned long i = 0; frame && pcm && i < frames; i++) {
        if (width) {
            /* The grey level rises by 8 a frame and returns to 0 at frame 32, so neighbouring
               frames differ. */
            memset(frame, (int)(i * 8 & 0xff), frame_size);
            printf("video-write %lu %ld\n", i, (long)tessra.wm_video_write(handle, frame));
        }
        if (rate)
            printf("audio-write %lu %ld\n", i,
                   (long)tessra.wm_audio_write(handle, pcm, (int32_t)per_frame));
    }
    free(frame);
    free(pcm);
}

int scenario_create(int argc, char **argv) {
    /* In order: file, video codec, width, height, depth, fps, video bit rate, audio codec, sample
       rate, channels, sample depth, audio bit rate, frame count. */
    if (argc != 13)
        return exit_usage;
    if (!NEED(wm_create) || !NEED(wm_close) || !NEED(wm_video_write) || !NEED(wm_audio_write) ||
        !NEED(wm_set_title))
        return exit_missing;
    /* "-" stands for a missing file name. */
    const char *file = strcmp(argv[0], "-") == 0 ? NULL : argv[0];
    uint32_t video_codec = parse_code(argv[1]);
    int32_t width = (int32_t)strtol(argv[2], NULL, 10);
    int32_t height = (int32_t)strtol(argv[3], NULL, 10);
    int32_t bits = (int32_t)strtol(argv[4], NULL, 10);
    double fps = strtod(argv[5], NULL);
    uint32_t video_bitrate = (uint32_t)strtoul(argv[6], NULL, 0);
    uint32_t audio_codec = parse_code(argv[7]);
    uint32_t rate = (uint32_t)strtoul(argv[8], NULL, 10);
    uint32_t channels = (uint32_t)strtoul(argv[9], NULL, 10);
    uint32_t sample_bits = (uint32_t)strtoul(argv[10], NULL, 10);
    uint32_t audio_bitrate = (uint32_t)strtoul(argv[11], NULL, 0);
    unsigned long frames = strtoul(argv[12], NULL, 10);

    /* A file left from an earlier run would otherwise be reported below as the result of this one. */
    if (file)
        DeleteFileA(file);
    const char *error = (const char *)(uintptr_t)0xdeadbeef;
    wm_handle *handle =
        tessra.wm_create(file, &error, video_codec, width, height, bits, fps, video_bitrate,
                         audio_codec, rate, channels, sample_bits, audio_bitrate);
    /* On success the slot may still hold the marker address, so only its being non-null is
       printed, not its text. */
    if (handle)
        printf("create handle%s\n", error ? " with-message" : "");
    else if (error == (const char *)(uintptr_t)0xdeadbeef)
        printf("create error-slot-untouched\n");
    else
        printf("create error %s\n", error ? error : "(none)");
    if (handle) {
        printf("set-title %ld\n", (long)tessra.wm_set_title(handle, "made under Wine"));
        write_samples(handle, width, height, bits, rate, channels, sample_bits, fps, frames);
        printf("close %ld\n", (long)tessra.wm_close(handle));
    }
    /* Runs after a failed creation too, to show whether it left a file behind. After a success the
       handle is already closed, so the size includes what closing wrote. */
    if (file) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExA(file, GetFileExInfoStandard, &data))
            printf("file-size %lu\n", (unsigned long)data.nFileSizeLow);
        else
            printf("file-missing\n");
    }
    return exit_ok;
}

int scenario_codecs(int argc, char **argv) {
    (void)argv;
    if (argc != 0)
        return exit_usage;
    if (!NEED(wm_codecs_video_init) || !NEED(wm_codecs_video_get_name) ||
        !NEED(wm_codecs_video_get_codec_id) || !NEED(wm_codecs_video_get_bpp) ||
        !NEED(wm_codecs_audio_init) || !NEED(wm_codecs_audio_get_name) ||
        !NEED(wm_codecs_audio_get_codec_id))
        return exit_missing;
    /* The count bounds the indexes given to the getters, so a result of 0 or below skips the loop. */
    int32_t video = tessra.wm_codecs_video_init();
    printf("video-codecs %ld\n", (long)video);
    for (int32_t i = 0; i < video; i++)
        printf("video-codec %ld 0x%08lx %lu %s\n", (long)i,
               (unsigned long)tessra.wm_codecs_video_get_codec_id(i),
               (unsigned long)tessra.wm_codecs_video_get_bpp(i),
               tessra.wm_codecs_video_get_name(i));
    /* Built once per process: a second call gives the same count. */
    printf("video-codecs-again %ld\n", (long)tessra.wm_codecs_video_init());
    int32_t audio = tessra.wm_codecs_audio_init();
    printf("audio-codecs %ld\n", (long)audio);
    for (int32_t i = 0; i < audio; i++)
        printf("audio-codec %ld %lu %s\n", (long)i,
               (unsigned long)tessra.wm_codecs_audio_get_codec_id(i),
               tessra.wm_codecs_audio_get_name(i));
    printf("audio-codecs-again %ld\n", (long)tessra.wm_codecs_audio_init());
    return exit_ok;
}

/* Counts the probe's files ("wm_*.tmp") in the temporary directory. */
static int count_probe_files(void) {
    char pattern[MAX_PATH + 16];
    DWORD length = GetTempPathA(MAX_PATH, pattern);
    /* 0 means the call failed and a larger length that the path did not fit; -1 keeps both apart
       from a count of 0. */
    if (length == 0 || length > MAX_PATH)
        return -1;
    /* The path ends in a backslash, and the 16 spare bytes hold the eight characters and the
       terminator. */
    strcat(pattern, "wm_*.tmp");
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    /* FindFirstFileA has already delivered the first match, so it is counted before the next is
       asked for. */
    do
        count++;
    while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

int scenario_encoder(int argc, char **argv) {
    (void)argv;
    if (argc != 0)
        return exit_usage;
    if (!NEED(wm_encoder_installed))
        return exit_missing;
    /* Files already present are counted first, so only a difference between the two numbers points
       to the probe. */
    int before = count_probe_files();
    int32_t result = tessra.wm_encoder_installed();
    printf("encoder %ld\n", (long)result);
    printf("encoder-files %d %d\n", before, count_probe_files());
    /* The probe leaves no handle open: a second one answers the same. */
    printf("encoder-again %ld\n", (long)tessra.wm_encoder_installed());
    return exit_ok;
}

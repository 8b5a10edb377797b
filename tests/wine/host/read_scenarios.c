/* Scenarios on files opened for reading. */
#include "exports.h"
#include "scenarios.h"
#include "support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int need_reading(void) {
    /* The single & makes every check run, so each missing export gets its own line; && would stop
       at the first. */
    return NEED(wm_open) & NEED(wm_close) & NEED(wm_video_info) & NEED(wm_audio_info);
}

static int close_and_report(wm_handle *handle) {
    /* The result of the close is only printed; it does not change the exit code. */
    printf("close %ld\n", (long)tessra.wm_close(handle));
    return exit_ok;
}

int scenario_open(int argc, char **argv) {
    if (argc != 1)
        return exit_usage;
    if (!need_reading())
        return exit_missing;
    wm_handle *handle = open_and_describe(argv[0]);
    /* A file that does not open still ends in exit_ok, because here the refusal is itself an
       outcome to report. The scenarios that go on to read return exit_failed. */
    return handle ? close_and_report(handle) : exit_ok;
}

/* Reads one frame into the guarded buffer, dumps it and prints the "read"
 * line with the call's result, its time and whether it kept to the frame. */
static void read_and_dump(wm_handle *handle, struct guarded *frame, const char *out,
                          const char *label, unsigned long index) {
    /* Filled again before each read, so that the guard check below speaks of this call alone. */
    guarded_fill(frame);
    double start = now_ms();
    int32_t result = tessra.wm_video_read(handle, frame->bytes);
    /* Taken before the guard check and the file write, so that only the read is timed. */
    double elapsed = now_ms() - start;
    printf("%s %lu %ld %.3f %s\n", label, index, (long)result, elapsed,
           guarded_intact(frame) ? "guard-ok" : "guard-overwritten");
    /* Other results add nothing to the dump, so a frame's place there can differ from its read
       number: after results 1, 0, 1 the third read is the second frame in the file. */
    if (result == 1)
        append_file(out, frame->bytes, frame->size);
}

int scenario_frames(int argc, char **argv) {
    if (argc != 3)
        return exit_usage;
    if (!need_reading() || !NEED(wm_video_read))
        return exit_missing;
    wm_handle *handle = open_and_describe(argv[0]);
    if (!handle)
        return exit_failed;
    struct guarded frame;
    /* The dump is emptied first because read_and_dump appends; otherwise frames of an earlier run
       would stay in front. */
    if (!truncate_file(argv[1]) || !guarded_make(&frame, frame_bytes(handle))) {
        tessra.wm_close(handle);
        return exit_failed;
    }
    unsigned long count = strtoul(argv[2], NULL, 10);
    for (unsigned long i = 0; i < count; i++)
        read_and_dump(handle, &frame, argv[1], "read", i);

    /* A null buffer is refused without moving on. */
    printf("read-null %ld\n", (long)tessra.wm_video_read(handle, NULL));
    guarded_free(&frame);
    return close_and_report(handle);
}

int scenario_seeks(int argc, char **argv) {
    if (argc < 3)
        return exit_usage;
    if (!need_reading() || !NEED(wm_video_read) || !NEED(wm_video_seek))
        return exit_missing;
    wm_handle *handle = open_and_describe(argv[0]);
    if (!handle)
        return exit_failed;
    struct guarded frame;
    if (!truncate_file(argv[1]) || !guarded_make(&frame, frame_bytes(handle))) {
        tessra.wm_close(handle);
        return exit_failed;
    }
    /* The indices follow the input and the dump, so argc 4 means two seeks. They are taken in the
       order given and may repeat or go backwards. */
    for (int i = 2; i < argc; i++) {
        unsigned long index = strtoul(argv[i], NULL, 10);
        double start = now_ms();
        /* The read follows whatever the seek returned, so the output also shows what a read gives
           after a refused seek. */
        int32_t result = tessra.wm_video_seek(handle, (uint32_t)index);
        printf("seek %lu %ld %.3f\n", index, (long)result, now_ms() - start);
        read_and_dump(handle, &frame, argv[1], "seek-read", index);
    }
    guarded_free(&frame);
    return close_and_report(handle);
}

int scenario_audio(int argc, char **argv) {
    if (argc != 4 && argc != 5)
        return exit_usage;
    if (!need_reading() || !NEED(wm_audio_read) || !NEED(wm_audio_seek))
        return exit_missing;
    wm_handle *handle = open_and_describe(argv[0]);
    if (!handle)
        return exit_failed;
    wm_wave_format format;
    uint32_t samples;
    tessra.wm_audio_info(handle, &format, &samples);
    unsigned long chunks = strtoul(argv[2], NULL, 10);
    long frames = strtol(argv[3], NULL, 10);
    struct guarded pcm;
    /* A block alignment of 0 counts as 1, which keeps the buffer size from becoming zero. For
       16-bit stereo the block is 4 bytes, so 1024 frames need 4096 bytes. */
    size_t block = format.nBlockAlign ? format.nBlockAlign : 1;
    if (!truncate_file(argv[1]) || !guarded_make(&pcm, (size_t)frames * block)) {
        tessra.wm_close(handle);
        return exit_failed;
    }
    /* The start position is optional. The seek's result is printed but not acted on, and the reads
       go ahead either way. */
    if (argc == 5) {
        unsigned long to = strtoul(argv[4], NULL, 10);
        printf("audio-seek %lu %ld\n", to, (long)tessra.wm_audio_seek(handle, (uint32_t)to));
    }
    unsigned long total = 0;
    for (unsigned long i = 0; i < chunks; i++) {
        guarded_fill(&pcm);
        int32_t result = tessra.wm_audio_read(handle, pcm.bytes, (int32_t)frames);
        /* Stays 1 only while each byte still holds the sentinel from guarded_fill, which tells a
           read that wrote nothing from one that wrote data without counting it. */
        int untouched = 1;
        for (size_t b = 0; b < pcm.size; b++)
            untouched &= pcm.bytes[b] == sentinel;
        printf("audio-read %lu %ld %s %s\n", i, (long)result,
               guarded_intact(&pcm) ? "guard-ok" : "guard-overwritten",
               untouched ? "untouched" : "written");
        /* The result counts sample frames, not bytes: 1000 frames of 4 bytes append 4000 bytes.
           After a short read only the delivered part is dumped, not the sentinel behind it. */
        if (result > 0) {
            append_file(argv[1], pcm.bytes, (size_t)result * block);
            total += (unsigned long)result;
        }
        /* Only an error ends the loop. A result of 0 does not, so the remaining chunks show what
           repeated reads at the end return. */
        if (result < 0)
            break;
    }
    printf("audio-total %lu\n", total);
    /* Asked after the total is printed, so this call cannot affect it. */
    printf("audio-read-zero %ld\n", (long)tessra.wm_audio_read(handle, pcm.bytes, 0));
    guarded_free(&pcm);
    return close_and_report(handle);
}

/* Two handles on one file at once, then a third after both are closed:
 * the last close gives COM back, and the next open must set it up again.
 * The frames read are dumped in the order read: first, second, second
 * again, third. */
int scenario_reopen(int argc, char **argv) {
    if (argc != 2)
        return exit_usage;
    if (!need_reading() || !NEED(wm_video_read))
        return exit_missing;
    /* Both handles are opened before either is read, so that they are alive together. */
    wm_handle *first = open_and_describe(argv[0]);
    wm_handle *second = open_and_describe(argv[0]);
    struct guarded frame = {NULL, 0};
    if (!first || !second || !truncate_file(argv[1]) || !guarded_make(&frame, frame_bytes(first))) {
        tessra.wm_close(first);
        tessra.wm_close(second);
        return exit_failed;
    }
    read_and_dump(first, &frame, argv[1], "reopen-read first", 0);
    read_and_dump(second, &frame, argv[1], "reopen-read second", 0);
    printf("reopen-close first %ld\n", (long)tessra.wm_close(first));
    /* Reads the second handle once the first is gone: closing one must not take away what the
       other still uses. */
    read_and_dump(second, &frame, argv[1], "reopen-read second", 1);
    printf("reopen-close second %ld\n", (long)tessra.wm_close(second));
    wm_handle *third = open_and_describe(argv[0]);
    /* The buffer sized for the first handle fits this one too, since both open the same file. */
    if (third) {
        read_and_dump(third, &frame, argv[1], "reopen-read third", 0);
        printf("reopen-close third %ld\n", (long)tessra.wm_close(third));
    }
    printf("close-null %ld\n", (long)tessra.wm_close(NULL));
    guarded_free(&frame);
    return exit_ok;
}

/* WM_CALL is part of the type so that calls through the table use the convention of the exports. */
typedef int32_t(WM_CALL *attribute_getter)(wm_handle *, char *);

int scenario_attributes(int argc, char **argv) {
    if (argc != 1)
        return exit_usage;
    if (!need_reading())
        return exit_missing;
    /* Built on each call rather than as a static table, because the pointers in tessra are known
       only after exports_load has run. */
    const struct {
        const char *name;
        attribute_getter get;
    } attributes[] = {
        {"title", tessra.wm_get_title},         {"author", tessra.wm_get_author},
        {"copyright", tessra.wm_get_copyright}, {"description", tessra.wm_get_description},
        {"genre", tessra.wm_get_genre},         {"year", tessra.wm_get_year},
    };
    /* All getters are checked before the file is opened, so leaving here has no handle to close. */
    for (size_t i = 0; i < sizeof attributes / sizeof attributes[0]; i++)
        if (!exports_need((const void *)attributes[i].get, attributes[i].name))
            return exit_missing;
    wm_handle *handle = open_and_describe(argv[0]);
    if (!handle)
        return exit_failed;
    for (size_t i = 0; i < sizeof attributes / sizeof attributes[0]; i++) {
        /* Each attribute gets a buffer of its own, so text from one getter cannot pass for the
           next one's. */
        struct guarded text;
        if (!guarded_make(&text, 256))
            break;
        guarded_fill(&text);
        int32_t result = attributes[i].get(handle, (char *)text.bytes);
        /* The text must end inside the 256 bytes it was given. */
        const unsigned char *end = memchr(text.bytes, 0, 256);
        /* Without a terminator an empty string is printed, as %s would read on past the buffer. */
        printf("attribute %s %ld %s %s\n", attributes[i].name, (long)result,
               end && guarded_intact(&text) ? "terminated" : "unterminated",
               end ? (const char *)text.bytes : "");
        guarded_free(&text);
    }
    return close_and_report(handle);
}

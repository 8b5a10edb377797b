/* Small helpers the scenarios share. */
#ifndef WINE_HOST_SUPPORT_H
#define WINE_HOST_SUPPORT_H

#include "tessra.h"

#include <stddef.h>

/* Milliseconds since an arbitrary start, from the performance counter. */
double now_ms(void);

/* A caller's buffer with a guard zone behind it: the library must never
 * write past the size it was asked to fill. */
struct guarded {
    unsigned char *bytes;
    size_t size;
};
enum { guard_bytes = 256, sentinel = 0xAB };

int guarded_make(struct guarded *buffer, size_t size);
/* Fills the buffer and its guard with the sentinel. */
void guarded_fill(struct guarded *buffer);
/* 1 when the guard zone still holds only sentinel bytes. */
int guarded_intact(const struct guarded *buffer);
void guarded_free(struct guarded *buffer);

/* Opens FILE with wm_open and prints the "open", "video" and "audio" lines.
 * Returns the handle or NULL. */
wm_handle *open_and_describe(const char *file);

/* Bytes of one frame as wm_video_read writes it, from wm_video_info. */
size_t frame_bytes(wm_handle *handle);

/* Appends bytes to a file; returns 1 on success. */
int append_file(const char *path, const void *bytes, size_t size);
/* Creates or empties a file; returns 1 on success. */
int truncate_file(const char *path);

#endif

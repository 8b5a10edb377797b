/* The public header must compile as C: this file is built by the C
 * compiler and linked into the frame tests, which call it. */
#include "tessra.h"

#include <stddef.h>

int c_wave_format_size(void) {
    return (int)sizeof(wm_wave_format);
}

int c_wave_format_cb_size_offset(void) {
    return (int)offsetof(wm_wave_format, cbSize);
}

/* Taking the addresses proves the declarations are usable from C. */
int c_close_null_handle(void) {
    int32_t (*close_fn)(wm_handle *) = wm_close;
    return (int)close_fn(NULL);
}

// The six attribute reads: one shared operation, each with its own name.
#include "metadata/read_text_attribute.h"
#include "tessra.h"

// No size is passed, so the buffer must have room for attribute_text_bytes (256): at most 255
// bytes of text and the terminator. Neither pointer may be null, since the shared read uses both
// at once.
int32_t WM_CALL wm_get_title(wm_handle *handle, char *buffer) {
    return read_text_attribute(handle, buffer, WTEXT("Title"));
}

int32_t WM_CALL wm_get_author(wm_handle *handle, char *buffer) {
    return read_text_attribute(handle, buffer, WTEXT("Author"));
}

int32_t WM_CALL wm_get_copyright(wm_handle *handle, char *buffer) {
    return read_text_attribute(handle, buffer, WTEXT("Copyright"));
}

int32_t WM_CALL wm_get_description(wm_handle *handle, char *buffer) {
    return read_text_attribute(handle, buffer, WTEXT("Description"));
}

// Genre and year carry the WM/ prefix, matching the names that text_attributes pairs with their
// fields.
int32_t WM_CALL wm_get_genre(wm_handle *handle, char *buffer) {
    return read_text_attribute(handle, buffer, WTEXT("WM/Genre"));
}

int32_t WM_CALL wm_get_year(wm_handle *handle, char *buffer) {
    return read_text_attribute(handle, buffer, WTEXT("WM/Year"));
}

// The six attribute stores, alike but for the field they fill.
#include "metadata/store_text.h"
#include "tessra.h"

// The handle must not be null, as its field is passed by reference. The result counts the
// terminator: "abc" gives 4 and an empty text 1.
int32_t WM_CALL wm_set_title(wm_handle *handle, const char *text) {
    return store_text(handle, handle->title, text);
}

int32_t WM_CALL wm_set_author(wm_handle *handle, const char *text) {
    return store_text(handle, handle->author, text);
}

int32_t WM_CALL wm_set_copyright(wm_handle *handle, const char *text) {
    return store_text(handle, handle->copyright, text);
}

int32_t WM_CALL wm_set_description(wm_handle *handle, const char *text) {
    return store_text(handle, handle->description, text);
}

int32_t WM_CALL wm_set_genre(wm_handle *handle, const char *text) {
    return store_text(handle, handle->genre, text);
}

// The year is kept as text and not parsed; like the other fields it takes up to 255 units before
// the terminator.
int32_t WM_CALL wm_set_year(wm_handle *handle, const char *text) {
    return store_text(handle, handle->year, text);
}

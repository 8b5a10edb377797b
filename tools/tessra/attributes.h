// The six text attributes, as a table of their names and the library's
// read and store calls.
#ifndef TESSRA_TOOL_ATTRIBUTES_H
#define TESSRA_TOOL_ATTRIBUTES_H

#include "tessra.h"

#include <cstddef>

struct text_attribute {
    const char *name; // as the command shows it: "title", ...
    int32_t(WM_CALL *get)(wm_handle *, char *);
    int32_t(WM_CALL *set)(wm_handle *, const char *);
};

extern const text_attribute text_attributes[6];
const size_t text_attribute_count = 6;

// The size of the buffer a read call fills.
const size_t text_attribute_buffer = 256;

#endif

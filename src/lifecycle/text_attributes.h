// The six text attributes of a file's header, in the order in which
// writing adds them, with the handle field that holds each.
#ifndef TESSRA_LIFECYCLE_TEXT_ATTRIBUTES_H
#define TESSRA_LIFECYCLE_TEXT_ATTRIBUTES_H

#include "lifecycle/wm_handle.h"

struct text_attribute {
    const WCHAR *name;
    WCHAR (wm_handle::*field)[text_units];
};

enum { text_attribute_count = 6 };
extern const text_attribute text_attributes[text_attribute_count];

#endif

// Storing one text for a new file's header in its handle field.
#ifndef TESSRA_METADATA_STORE_TEXT_H
#define TESSRA_METADATA_STORE_TEXT_H

#include "lifecycle/wm_handle.h"

#include <cstdint>

// Converts the ANSI `text` into `field` and marks the handle's texts as
// set. The whole field is written on success: the text, its terminator
// and zeros after it, since writing hands all 256 units to the file. A
// text that does not fit with its terminator, or a null one, leaves the
// field as it was. Returns the units stored, the terminator included, or 0.
int32_t store_text(wm_handle *handle, WCHAR (&field)[text_units], const char *text);

#endif

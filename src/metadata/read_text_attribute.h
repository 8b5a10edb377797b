// Reading one text attribute of an open file's header.
#ifndef TESSRA_METADATA_READ_TEXT_ATTRIBUTE_H
#define TESSRA_METADATA_READ_TEXT_ATTRIBUTE_H

#include "lifecycle/wm_handle.h"

#include <cstdint>

enum { attribute_text_bytes = 256 };

// Reads the file-level attribute `name` from the handle's reader into
// `buffer` (attribute_text_bytes bytes) in the ANSI code page. 1 when it
// was read (a value too long for the buffer is cut), else 0 with an empty
// text. The buffer is zero-terminated whatever happens, and the value is
// never read past its reported length. A handle without a reader gives 0.
int32_t read_text_attribute(wm_handle *handle, char *buffer, const WCHAR *name);

#endif

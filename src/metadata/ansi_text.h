// UTF-16 texts from the runtime turned into the host's ANSI code page,
// into fixed fields of the library or the caller.
#ifndef TESSRA_METADATA_ANSI_TEXT_H
#define TESSRA_METADATA_ANSI_TEXT_H

#include "platform/platform.h"

#include <cstdint>

// Converts the text at `text` (at most `units` UTF-16 units, ending at the
// first zero unit if there is one within them) into `out`, which has room
// for `out_bytes` bytes (at least 1), composite characters precomposed.
// Nothing past `units` is read, and `out` is always left zero-terminated:
// a text that does not fit is cut to the longest run of whole characters
// that does. 1 when the whole text was converted, 0 when it was cut.
int32_t utf16_to_ansi(const WCHAR *text, int32_t units, char *out, int32_t out_bytes);

#endif

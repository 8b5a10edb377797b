// The one implementation of a BSTR on systems without the SDK: the UTF-16
// text with its terminator, preceded by its length in bytes (terminator not
// counted) in 32 bits, in one block of the C heap. The platform layer's own
// SysAllocString and every runtime's build on it.
#ifndef TESSRA_WMSDK_BSTR_H
#define TESSRA_WMSDK_BSTR_H

#include "wmsdk.h"

namespace wmsdk {

// A copy of `text`; null for a null text, for a text whose length in bytes
// does not fit the 32-bit prefix, and when memory runs out.
BSTR bstr_alloc(const OLECHAR *text);
// Frees a BSTR of bstr_alloc; null is ignored.
void bstr_free(BSTR text);

} // namespace wmsdk

#endif

// Media-type blocks as the runtime hands them out: a WM_MEDIA_TYPE followed
// by its format record, in one heap block of the size the runtime reports.
#ifndef TESSRA_WRITE_MEDIA_TYPE_BLOCK_H
#define TESSRA_WRITE_MEDIA_TYPE_BLOCK_H

#include "platform/platform.h"

// Asks props for its media type: a size query, a heap_alloc block of that
// size, and a second query into it. *block holds null or the caller's
// previous block, which is freed after the size query; it then receives
// the new block (null when the allocation failed; the caller frees it with
// heap_free, also after a failure) and *size its size. A failed size query
// leaves both as they were. E_OUTOFMEMORY when the allocation fails.
HRESULT media_type_fetch(IWMMediaProps *props, WM_MEDIA_TYPE **block, DWORD *size);

// 1 when the first byte of the block's format type is that of format_type;
// 0 also when the block is too small to hold a WM_MEDIA_TYPE. The codec
// searches tell format types apart by that one byte.
int32_t media_type_has_format(const WM_MEDIA_TYPE *block, DWORD size, const GUID &format_type);

// The needed bytes of the format record behind pbFormat when they lie
// wholly inside the block, else null; cbFormat is not consulted. The
// block's size and pointers come from the runtime, so nothing is read
// outside it.
BYTE *media_type_format(WM_MEDIA_TYPE *block, DWORD size, DWORD needed);

#endif

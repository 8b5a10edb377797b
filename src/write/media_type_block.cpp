#include "write/media_type_block.h"

#include <cstdint>

HRESULT media_type_fetch(IWMMediaProps *props, WM_MEDIA_TYPE **block, DWORD *size) {
    DWORD needed = 0;
    HRESULT hr = props->GetMediaType(nullptr, &needed);
    if (FAILED(hr))
        return hr;
    // A block held from an earlier format goes only once the new size is
    // known; until then it stays with its size.
    heap_free(*block);
    *block = static_cast<WM_MEDIA_TYPE *>(heap_alloc(needed));
    *size = needed;
    if (!*block)
        return E_OUTOFMEMORY;
    DWORD filled = needed;
    return props->GetMediaType(*block, &filled);
}

int32_t media_type_has_format(const WM_MEDIA_TYPE *block, DWORD size, const GUID &format_type) {
    if (!block || size < sizeof(WM_MEDIA_TYPE))
        return 0;
    const BYTE *have = reinterpret_cast<const BYTE *>(&block->formattype);
    const BYTE *want = reinterpret_cast<const BYTE *>(&format_type);
    return have[0] == want[0];
}

BYTE *media_type_format(WM_MEDIA_TYPE *block, DWORD size, DWORD needed) {
    // cbFormat plays no part: the block is the bound, and a record inside it
    // is read however short cbFormat claims it is.
    if (!block || size < sizeof(WM_MEDIA_TYPE) || !block->pbFormat)
        return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(block);
    uintptr_t format = reinterpret_cast<uintptr_t>(block->pbFormat);
    if (format < start || format - start > size || size - (format - start) < needed)
        return nullptr;
    return block->pbFormat;
}

#include "read/output_media_type.h"

#include <cstdint>

bool output_media_type_fetch(IWMOutputMediaProps *props, output_media_type *type) {
    type->block = nullptr;
    type->size = 0;
    // The size query's result is not looked at: the fetch into the block
    // decides. A size the query did not give stays 0, and the fetch into
    // an empty block then fails.
    DWORD size = 0;
    props->GetMediaType(nullptr, &size);
    type->block = static_cast<WM_MEDIA_TYPE *>(heap_alloc(size));
    type->size = size;
    DWORD filled = size;
    HRESULT hr = type->block ? props->GetMediaType(type->block, &filled) : E_OUTOFMEMORY;
    props->Release();
    // A block too small for the record it must start with is not read.
    if (SUCCEEDED(hr) && size < sizeof(WM_MEDIA_TYPE))
        hr = E_UNEXPECTED;
    if (FAILED(hr))
        output_media_type_free(type);
    return SUCCEEDED(hr);
}

void output_media_type_free(output_media_type *type) {
    heap_free(type->block);
    type->block = nullptr;
    type->size = 0;
}

const BYTE *output_media_type_format(const output_media_type *type, DWORD needed) {
    const WM_MEDIA_TYPE *block = type->block;
    if (!block || !block->pbFormat)
        return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(block);
    uintptr_t format = reinterpret_cast<uintptr_t>(block->pbFormat);
    if (format < start || format - start > type->size || type->size - (format - start) < needed)
        return nullptr;
    return block->pbFormat;
}

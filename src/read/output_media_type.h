// The media type of a reader output: one heap block of the size the runtime
// reports, a WM_MEDIA_TYPE followed by its format record.
#ifndef TESSRA_READ_OUTPUT_MEDIA_TYPE_H
#define TESSRA_READ_OUTPUT_MEDIA_TYPE_H

#include "platform/platform.h"

struct output_media_type {
    WM_MEDIA_TYPE *block; // heap block, freed with output_media_type_free
    DWORD size;
};

// Fetches the media type of `props` by a size query and a second call into
// a block of that size; releases `props` whatever the outcome. Only the
// second call's result counts. false when it failed, the block could not be
// allocated or is too small to hold a WM_MEDIA_TYPE; *type then holds no
// block.
bool output_media_type_fetch(IWMOutputMediaProps *props, output_media_type *type);

void output_media_type_free(output_media_type *type);

// The `needed` bytes of the format record behind pbFormat when they lie
// wholly inside the block, else null. The block's size and pointers come
// from the runtime, so nothing outside the block is ever read; cbFormat
// is not consulted, as the block is the bound.
const BYTE *output_media_type_format(const output_media_type *type, DWORD needed);

#endif

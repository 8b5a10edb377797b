// Beginning to write a new file, with the stored text attributes.
#ifndef TESSRA_WRITE_START_WRITING_H
#define TESSRA_WRITE_START_WRITING_H

#include "lifecycle/wm_handle.h"

// 1 when writing has begun, now or before; 0 when it could not begin yet,
// in which case the next call tries again from the start, attributes
// included.
int32_t start_writing(wm_handle *handle);

#endif

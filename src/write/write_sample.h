// Handing bytes to the writer as one sample of one input.
#ifndef TESSRA_WRITE_WRITE_SAMPLE_H
#define TESSRA_WRITE_WRITE_SAMPLE_H

#include "lifecycle/wm_handle.h"

// Copies length bytes from data into a new writer sample and writes it to
// input at sample_time (100-ns units). 1 when the writer took it, else 0.
int32_t write_sample(wm_handle *handle, const void *data, uint32_t length, uint16_t input,
                     uint64_t sample_time);

#endif

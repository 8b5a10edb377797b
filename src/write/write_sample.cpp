#include "write/write_sample.h"

#include <cstring>

namespace {

// The writer allocated the buffer for `length` bytes, so the length it
// reports with the memory is not needed; the buffer takes its length once
// the bytes are in.
HRESULT fill_sample(INSSBuffer *sample, const void *data, uint32_t length) {
    BYTE *memory = nullptr;
    DWORD reported = 0;
    HRESULT hr = sample->GetBufferAndLength(&memory, &reported);
    if (FAILED(hr))
        return hr;
    if (length != 0) {
        if (!memory)
            return E_FAIL;
        std::memcpy(memory, data, length);
    }
    return sample->SetLength(length);
}

} // namespace

int32_t write_sample(wm_handle *handle, const void *data, uint32_t length, uint16_t input,
                     uint64_t sample_time) {
    INSSBuffer *sample = nullptr;
    HRESULT hr = handle->writer->AllocateSample(length, &sample);
    if (FAILED(hr))
        return 0;
    hr = fill_sample(sample, data, length);
    if (SUCCEEDED(hr))
        hr = handle->writer->WriteSample(input, sample_time, 0, sample);
    release_interface(sample);
    return SUCCEEDED(hr) ? 1 : 0;
}

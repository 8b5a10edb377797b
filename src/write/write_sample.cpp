#include "write_sample.h"

#include <cstring>

namespace {

HRESULT fill_sample(INSSBuffer *sample, const void *data, uint32_t length) {
    // The length is set before the memory is asked for, so that the length
    // reported with it tells how much the buffer really holds; the runtime
    // refuses a length beyond the sample it allocated.
    HRESULT hr = sample->SetLength(length);
    if (FAILED(hr))
        return hr;
    BYTE *memory = nullptr;
    DWORD room = 0;
    hr = sample->GetBufferAndLength(&memory, &room);
    if (FAILED(hr))
        return hr;
    if (length == 0)
        return S_OK;
    if (!memory || room < length)
        return E_FAIL;
    std::memcpy(memory, data, length);
    return S_OK;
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

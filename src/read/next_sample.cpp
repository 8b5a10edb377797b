/*
 * Narrows the reader's GetNextSample to one HRESULT, a sample and its time.
 */
#include "read/next_sample.h"

HRESULT next_sample(IWMSyncReader *reader, WORD stream, INSSBuffer **sample, QWORD *time) {
    *sample = nullptr;
    *time = 0;
    QWORD duration = 0;
    DWORD flags = 0;
    DWORD output = 0;
    WORD stream_number = 0;
    HRESULT hr =
        reader->GetNextSample(stream, sample, time, &duration, &flags, &output, &stream_number);
    if (FAILED(hr)) {
        // Callers may stop on failure without releasing, so a sample set by a failed call is
        // released here.
        release_interface(*sample);
        return hr;
    }
    if (!*sample)
        return E_POINTER;
    return hr;
}

#include "read/measure.h"

#include "read/next_sample.h"
#include "read/time_rules.h"

namespace {

// The byte length of a decoded buffer; 0 when the runtime cannot say.
DWORD sample_length(INSSBuffer *sample) {
    BYTE *data = nullptr;
    DWORD length = 0;
    if (FAILED(sample->GetBufferAndLength(&data, &length)))
        return 0;
    return length;
}

} // namespace

void measure_audio_stream(wm_handle *handle, DWORD output) {
    const double rate = handle->audio.sample_rate;
    handle->audio.sample_count = count_truncated(rate * handle->audio.audio_duration);
    // Without a sample rate no sample frame has a time: nothing to read.
    if (handle->audio.sample_rate == 0)
        return;
    // Counted in 64 bits, so that a stream beyond 2^32 sample frames ends
    // at the largest count instead of wrapping. Its scan, too, starts one
    // second before the end the duration gives, not one second before the
    // largest count: a damaged header claiming days of audio must not make
    // the open read through all of them.
    const uint64_t whole = count64_truncated(rate * handle->audio.audio_duration);
    uint64_t frames = whole > handle->audio.sample_rate ? whole - handle->audio.sample_rate : 0;
    QWORD start = units_rounded(static_cast<double>(frames) / rate * units_per_second);
    if (FAILED(handle->reader->SetRange(start, 0)))
        return;
    for (;;) {
        INSSBuffer *sample = nullptr;
        QWORD time = 0;
        if (FAILED(next_sample(handle->reader, handle->audio.audio_stream, &sample, &time)))
            break;
        DWORD length = sample_length(sample);
        release_interface(sample);
        frames += length / handle->audio.block_align; // a partial sample frame is dropped
        handle->audio.sample_count =
            frames > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(frames);
        handle->audio.audio_duration = static_cast<double>(frames) / rate;
    }
    if (handle->audio.audio_duration > 0)
        handle->audio.audio_output = static_cast<int32_t>(output);
}

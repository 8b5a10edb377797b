#include "lifecycle/wm_handle.h"
#include "read/next_sample.h"
#include "read/time_rules.h"
#include "tessra.h"

#include <cstdint>
#include <cstring>

namespace {

// Makes room in the carry buffer for a decoded buffer of `length` bytes.
// The runtime's largest output size bounds every buffer; one that exceeds
// it grows the carry to its length rather than overflow it. Only called
// while the carry is empty, so nothing held is lost.
bool carry_room(wm_handle *handle, DWORD length) {
    if (length <= handle->audio.audio_buffer_size)
        return true;
    BYTE *grown = static_cast<BYTE *>(heap_alloc(length));
    if (!grown)
        return false;
    heap_free(handle->audio_buffer);
    handle->audio_buffer = grown;
    handle->audio.audio_buffer_size = length;
    return true;
}

// Copies the next decoded buffer whole into the carry buffer; its length,
// or -1 when there is none (the end of the stream included).
int64_t fetch_into_carry(wm_handle *handle) {
    INSSBuffer *sample = nullptr;
    QWORD time = 0;
    if (FAILED(next_sample(handle->reader, handle->audio.audio_stream, &sample, &time)))
        return -1;
    BYTE *data = nullptr;
    DWORD length = 0;
    HRESULT hr = sample->GetBufferAndLength(&data, &length);
    // The carry's positions are 32-bit signed; a longer buffer is no buffer.
    bool usable =
        SUCCEEDED(hr) && length <= INT32_MAX && (data || length == 0) && carry_room(handle, length);
    if (usable && length)
        std::memcpy(handle->audio_buffer, data, length);
    sample->Release();
    if (!usable)
        return -1;
    handle->audio_buffer_len = static_cast<int32_t>(length);
    return length;
}

} // namespace

void WM_CALL wm_audio_info(wm_handle *handle, wm_wave_format *format, uint32_t *sample_count) {
    static_assert(sizeof(wm_wave_format) == sizeof(WAVEFORMATEX), "the same 18-byte record");
    std::memcpy(format, &handle->audio.wave_format, sizeof(WAVEFORMATEX));
    *sample_count = handle->audio.sample_count;
}

int32_t WM_CALL wm_audio_read(wm_handle *handle, void *buffer, int32_t frames) {
    // A writer handle holds no reader; it must not get a carry buffer either.
    if (!buffer || handle->audio.audio_output == -1 || !handle->reader)
        return 0;
    // A request whose byte count does not fit the carry's 32-bit positions.
    int64_t wanted = static_cast<int64_t>(frames) * handle->audio.block_align;
    if (wanted > INT32_MAX)
        return 0;
    if (!handle->audio_buffer) {
        // Allocated once per handle, at the largest size the output hands out.
        DWORD size = handle->audio.audio_buffer_size ? handle->audio.audio_buffer_size : 1;
        handle->audio_buffer = static_cast<BYTE *>(heap_alloc(size));
        if (!handle->audio_buffer)
            return 0;
    }
    if (frames <= 0)
        return 0;
    BYTE *out = static_cast<BYTE *>(buffer);
    int64_t delivered = 0;
    if (handle->audio_buffer_pos > 0) {
        int64_t available = handle->audio_buffer_len - handle->audio_buffer_pos;
        const BYTE *unread = handle->audio_buffer + handle->audio_buffer_pos;
        if (wanted <= available) {
            std::memcpy(out, unread, static_cast<size_t>(wanted));
            if (wanted == available)
                handle->audio_buffer_pos = 0;
            else
                handle->audio_buffer_pos += static_cast<int32_t>(wanted);
            handle->audio_position += static_cast<uint32_t>(frames);
            return frames;
        }
        std::memcpy(out, unread, static_cast<size_t>(available));
        handle->audio_buffer_pos = 0;
        delivered = available;
    }
    while (delivered < wanted) {
        int64_t length = fetch_into_carry(handle);
        // The bytes copied so far stay in the buffer but are not counted.
        if (length < 0)
            return -1;
        int64_t take = length;
        if (delivered + length > wanted) {
            take = wanted - delivered;
            handle->audio_buffer_pos = static_cast<int32_t>(take); // the rest waits
        }
        std::memcpy(out + delivered, handle->audio_buffer, static_cast<size_t>(take));
        delivered += take;
    }
    handle->audio_position += static_cast<uint32_t>(delivered / handle->audio.block_align);
    return static_cast<int32_t>(delivered / handle->audio.block_align);
}

int32_t WM_CALL wm_audio_seek(wm_handle *handle, uint32_t sample) {
    // A writer handle holds no reader, and its audio_position counts frames written.
    if (!handle->reader)
        return 0;
    if (sample == handle->audio_position && !handle->audio_resync)
        return 1;
    // Rounded to the nearest unit; a file without a sample rate starts at 0.
    QWORD start = 0;
    if (handle->audio.sample_rate != 0)
        start = units_rounded(static_cast<double>(sample) /
                              static_cast<double>(handle->audio.sample_rate) * units_per_second);
    HRESULT hr = handle->reader->SetRange(start, 0);
    // The one reader serves both streams: the video position is stale now.
    handle->audio_position = sample;
    handle->video_resync = 1;
    handle->audio_resync = 0;
    handle->audio_buffer_pos = 0;
    return SUCCEEDED(hr) ? 1 : 0;
}

#include "lifecycle/wm_handle.h"
#include "read/next_sample.h"
#include "read/time_rules.h"
#include "read/video_frame_copy.h"
#include "tessra.h"

#include <cstring>

void WM_CALL wm_video_info(wm_handle *handle, int32_t *width, int32_t *height,
                           int32_t *bits_per_pixel, uint32_t *frame_count, double *frame_rate) {
    *width = handle->video.width;
    *height = handle->video.height;
    *bits_per_pixel = handle->video.bits_per_pixel;
    *frame_count = handle->video.frame_count;
    *frame_rate = handle->video.frame_rate;
}

int32_t WM_CALL wm_video_seek(wm_handle *handle, uint32_t frame) {
    // A writer handle holds no reader, and its video_frame counts frames written.
    if (!handle->reader)
        return 0;
    if (frame == handle->video_frame && !handle->video_resync && !handle->video_always_seek)
        return 1;
    // Truncated, not rounded: the time must not pass the frame's own start.
    QWORD start = units_truncated(static_cast<double>(frame) * handle->video.frame_duration *
                                  units_per_second);
    HRESULT hr = handle->reader->SetRange(start, 0);
    // The one reader serves both streams: the audio position is stale now.
    handle->video_frame = frame;
    handle->audio_resync = 1;
    handle->video_resync = 0;
    return SUCCEEDED(hr) ? 1 : 0;
}

int32_t WM_CALL wm_video_read(wm_handle *handle, void *buffer) {
    if (!buffer || handle->video.video_output == -1 || !handle->reader)
        return 0;
    video_frame_layout layout;
    if (!video_frame_layout_of(handle, &layout))
        return 0;
    if (handle->video_always_seek && !wm_video_seek(handle, handle->video_frame))
        return 0;
    BYTE *frame = static_cast<BYTE *>(buffer);
    INSSBuffer *sample = nullptr;
    QWORD time = 0;
    if (SUCCEEDED(next_sample(handle->reader, handle->video.video_stream, &sample, &time))) {
        BYTE *data = nullptr;
        DWORD length = 0;
        HRESULT hr = sample->GetBufferAndLength(&data, &length);
        if (SUCCEEDED(hr))
            video_frame_copy(layout, data, length, frame);
        sample->Release();
        if (SUCCEEDED(hr)) {
            handle->video_frame++;
            return 1;
        }
    }
    // No frame to give (past the end of the stream, above all): an all-zero
    // one, counted as read.
    std::memset(frame, 0, layout.frame_bytes);
    handle->video_frame++;
    return 1;
}

#include "lifecycle/wm_handle.h"
#include "tessra.h"
#include "write/sample_times.h"
#include "write/start_writing.h"
#include "write/write_sample.h"

int32_t WM_CALL wm_video_write(wm_handle *handle, const void *frame) {
    // A reader handle, or a file made without video, has no stream to take
    // the frame.
    if (!handle->writer || !handle->write.has_video)
        return 0;
    start_writing(handle); // a refused begin shows in the write itself
    if (!write_sample(handle, frame, handle->write.video_frame_size, handle->video.video_stream,
                      handle->write.video_time))
        return 0;
    handle->video_frame++;
    handle->write.video_time = video_frame_time(handle->video_frame, handle->video.frame_rate);
    return 1;
}

int32_t WM_CALL wm_audio_write(wm_handle *handle, const void *pcm, int32_t frames) {
    // A negative count is no count of sample frames; taken as unsigned it
    // would hand over up to 4 GiB from the host's buffer.
    if (!handle->writer || !handle->write.has_audio || frames < 0)
        return 0;
    uint32_t count = static_cast<uint32_t>(frames);
    uint64_t length = static_cast<uint64_t>(count) * handle->audio.block_align;
    // A byte count past 32 bits would hand over only its low part.
    if (length > UINT32_MAX)
        return 0;
    start_writing(handle);
    if (!write_sample(handle, pcm, static_cast<uint32_t>(length), handle->audio.audio_stream,
                      handle->write.audio_time))
        return 0;
    handle->audio_position += count;
    handle->write.audio_time = audio_frame_time(handle->audio_position, handle->audio.sample_rate);
    return 1;
}

/*
 * Copies the fields of one kind of stream out of a handle into a plain value, and back again. A
 * caller takes the copy before trying a stream and puts it back to undo the attempt. The video
 * pair and the audio pair share no field, and the copies hold no pointers, so they need no
 * freeing.
 */
#include "stream_values.h"

video_values video_values_of(const wm_handle *handle) {
    // Filled by position: the order must match the members of video_values, since two swapped
    // neighbours of one type, such as width and height, would still compile.
    return {handle->width,           handle->height,         handle->bits_per_pixel,
            handle->bytes_per_pixel, handle->video_stream,   handle->frame_rate,
            handle->video_duration,  handle->frame_duration, handle->frame_count,
            handle->video_output};
}

void put_video_values(wm_handle *handle, const video_values &v) {
    handle->width = v.width;
    handle->height = v.height;
    handle->bits_per_pixel = v.bits_per_pixel;
    handle->bytes_per_pixel = v.bytes_per_pixel;
    handle->video_stream = v.video_stream;
    handle->frame_rate = v.frame_rate;
    handle->video_duration = v.video_duration;
    handle->frame_duration = v.frame_duration;
    handle->frame_count = v.frame_count;
    handle->video_output = v.video_output;
}

audio_values audio_values_of(const wm_handle *handle) {
    // Also by position, in the order of audio_values.
    return {handle->audio_buffer_size, handle->wave_format,     handle->channels,
            handle->sample_rate,       handle->bits_per_sample, handle->block_align,
            handle->audio_stream,      handle->audio_duration,  handle->sample_count,
            handle->audio_output};
}

void put_audio_values(wm_handle *handle, const audio_values &a) {
    handle->audio_buffer_size = a.audio_buffer_size;
    handle->wave_format = a.wave_format;
    handle->channels = a.channels;
    handle->sample_rate = a.sample_rate;
    handle->bits_per_sample = a.bits_per_sample;
    handle->block_align = a.block_align;
    handle->audio_stream = a.audio_stream;
    handle->audio_duration = a.audio_duration;
    handle->sample_count = a.sample_count;
    handle->audio_output = a.audio_output;
}

// The fields that the acceptance and the measurement of one stream write,
// per kind, taken from a reader handle and put back into it.
#ifndef TESSRA_READ_STREAM_VALUES_H
#define TESSRA_READ_STREAM_VALUES_H

#include "../lifecycle/wm_handle.h"

struct video_values {
    int32_t width, height, bits_per_pixel, bytes_per_pixel;
    uint16_t video_stream;
    double frame_rate, video_duration, frame_duration;
    uint32_t frame_count;
    int32_t video_output;
};

struct audio_values {
    uint32_t audio_buffer_size;
    WAVEFORMATEX wave_format;
    uint32_t channels, sample_rate, bits_per_sample, block_align;
    uint16_t audio_stream;
    double audio_duration;
    uint32_t sample_count;
    int32_t audio_output;
};

video_values video_values_of(const wm_handle *handle);
void put_video_values(wm_handle *handle, const video_values &values);

audio_values audio_values_of(const wm_handle *handle);
void put_audio_values(wm_handle *handle, const audio_values &values);

#endif

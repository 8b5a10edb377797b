// The video step of wm_create: finding the codec format for the requested
// FOURCC and adding it, fitted to the requested frames, to the profile.
#ifndef TESSRA_WRITE_VIDEO_STREAM_H
#define TESSRA_WRITE_VIDEO_STREAM_H

#include "lifecycle/wm_handle.h"

// Bytes of one raw frame: width x height x whole bytes per pixel, in
// unsigned 32-bit arithmetic.
uint32_t video_frame_size(int32_t width, int32_t height, int32_t bits_per_pixel);

// The frame duration in 100-ns units for frame_rate frames per second,
// truncated toward zero, into *duration. 0 when the rate is not a
// meaningful one (zero, negative, infinite, not a number, or so small that
// the count would not fit 64 bits); *duration is then left alone.
int32_t video_frame_duration(double frame_rate, int64_t *duration);

// Adds the video stream from the handle's stored request and the
// requested bit rate (0: 1,000,000); 1 on success (has_video is then 1),
// 0 on failure, with every object of the step released either way.
int32_t add_video_stream(wm_handle *handle, uint32_t video_bitrate);

#endif

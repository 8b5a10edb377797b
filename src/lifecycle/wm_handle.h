// The per-file record behind every wm_handle, for both modes: a reader
// handle (wm_open) holds the synchronous reader, a writer handle
// (wm_create) the writer and its profile. Zero-filled when made.
#ifndef TESSRA_FRAME_WM_HANDLE_H
#define TESSRA_FRAME_WM_HANDLE_H

#include "../platform/platform.h"

#include <cstdint>

enum { connection_units = 1024, text_units = 256 };

struct wm_handle {
    IWMWriter *writer;
    IWMSyncReader *reader;
    int32_t seekable;
    int32_t writing_started;
    uint32_t video_codec;
    int32_t width;
    int32_t height;
    int32_t bits_per_pixel;
    int32_t bytes_per_pixel;
    uint32_t video_frame;
    double frame_rate;
    double video_duration;
    double frame_duration;
    uint32_t frame_count;
    uint32_t video_frame_size;
    uint32_t video_bitrate;
    uint64_t video_time;
    WCHAR video_connection[connection_units];
    int32_t has_video;
    uint16_t video_stream;
    int32_t video_output;
    IWMProfile *profile;
    int32_t video_resync;
    int32_t video_always_seek;
    uint32_t audio_codec;
    uint32_t sample_count;
    uint32_t sample_rate;
    uint32_t channels;
    uint32_t bits_per_sample;
    double audio_duration;
    WAVEFORMATEX wave_format;
    uint32_t block_align;
    uint32_t audio_position;
    uint64_t audio_time;
    WCHAR audio_connection[connection_units];
    int32_t has_audio;
    uint16_t audio_stream;
    int32_t audio_output;
    int32_t audio_resync;
    BYTE *audio_buffer;
    uint32_t audio_buffer_size;
    int32_t audio_buffer_pos;
    int32_t audio_buffer_len;
    int32_t metadata_set;
    WCHAR title[text_units];
    WCHAR author[text_units];
    WCHAR copyright[text_units];
    WCHAR description[text_units];
    WCHAR genre[text_units];
    WCHAR year[text_units];
};

// Allocates a zero-filled record from the process heap, or null.
wm_handle *handle_allocate();

// Gives back everything the handle owns and frees the record, without
// touching open_handles or COM. 1, or 0 when EndWriting failed.
int32_t handle_release(wm_handle *handle);

#endif

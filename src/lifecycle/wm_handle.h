// The per-file record behind every wm_handle, for both modes: a reader
// handle (wm_open) holds the synchronous reader, a writer handle
// (wm_create) the writer and its profile. Zero-filled when made.
//
// The video and audio records hold what both modes describe a stream by
// (a reader's measured stream, a writer's requested one), so the info
// calls answer for either; the writer's own fields are a record of their
// own, and the reading positions stay beside the reader.
#ifndef TESSRA_LIFECYCLE_WM_HANDLE_H
#define TESSRA_LIFECYCLE_WM_HANDLE_H

#include "platform/platform.h"

#include <cstdint>

enum { connection_units = 1024, text_units = 256 };

// The video stream: what accepting and measuring a reader's stream stores,
// or what a writer was asked for (width 0: no video stream).
struct video_values {
    int32_t width, height, bits_per_pixel, bytes_per_pixel;
    uint16_t video_stream;
    double frame_rate, video_duration, frame_duration;
    uint32_t frame_count;
    int32_t video_output;
};

// The audio stream: what accepting and measuring a reader's stream stores,
// or what a writer was asked for (sample rate 0: no audio stream).
struct audio_values {
    uint32_t audio_buffer_size;
    WAVEFORMATEX wave_format;
    uint32_t channels, sample_rate, bits_per_sample, block_align;
    uint16_t audio_stream;
    double audio_duration;
    uint32_t sample_count;
    int32_t audio_output;
};

// What only a writer handle uses.
struct write_fields {
    int32_t writing_started;
    uint32_t video_codec;
    uint32_t video_frame_size;
    uint32_t video_bitrate;
    uint64_t video_time;
    WCHAR video_connection[connection_units];
    int32_t has_video;
    IWMProfile *profile; // owned
    uint32_t audio_codec;
    uint64_t audio_time;
    WCHAR audio_connection[connection_units];
    int32_t has_audio;
};

struct wm_handle {
    IWMWriter *writer;     // owned; non-null makes a writer handle
    IWMSyncReader *reader; // owned; non-null makes a reader handle
    int32_t seekable;
    video_values video;
    audio_values audio;
    // Reading: the next frame and sample frame, and the resync marks (the
    // reader serves both streams from one position). Writing: the counts
    // written so far.
    uint32_t video_frame;
    int32_t video_resync;
    int32_t video_always_seek;
    uint32_t audio_position;
    int32_t audio_resync;
    BYTE *audio_buffer; // owned: a reader's carry buffer of decoded audio
    int32_t audio_buffer_pos;
    int32_t audio_buffer_len;
    write_fields write;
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

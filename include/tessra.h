/* tessra: reading and writing Windows Media files (ASF with WMV video and
 * WMA audio) through the platform's Windows Media runtime.
 *
 * Every call is plain C. A file is addressed through the opaque wm_handle
 * that wm_open (reading) or wm_create (writing) returns; wm_close disposes
 * of it. Calls are expected one at a time, on the thread that made the
 * first of them. Error messages are static English texts: the caller never
 * frees them. Texts are zero-terminated in the system ANSI code page. */
#ifndef TESSRA_H
#define TESSRA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define WM_CALL __cdecl
#define WM_API
#elif defined(__GNUC__)
#define WM_CALL
#define WM_API __attribute__((visibility("default")))
#else
#define WM_CALL
#define WM_API
#endif

/* The per-file record; its contents are the library's own. */
typedef struct wm_handle wm_handle;

/* The 18-byte audio format record, packed as the Windows headers pack it. */
#pragma pack(push, 1)
typedef struct wm_wave_format {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
} wm_wave_format;
#pragma pack(pop)

#if defined(__cplusplus)
static_assert(sizeof(wm_wave_format) == 18, "wm_wave_format is 18 bytes");
#else
typedef char wm_wave_format_is_18_bytes[sizeof(wm_wave_format) == 18 ? 1 : -1];
#endif

/* ---- lifecycle ---------------------------------------------------------- */

/* Opens a file for reading. Returns a reader handle, or NULL; *error gets
 * NULL on success (and when COM cannot be initialised), else a static
 * message. error must not be NULL. */
WM_API wm_handle *WM_CALL wm_open(const char *filename, const char **error);

/* Creates a file for writing with at most one video stream (width 0: none)
 * and at most one audio stream (sample_rate 0: none). Returns a writer
 * handle, or NULL with a static message in *error (NULL on success and when
 * COM cannot be initialised). error must not be NULL. */
WM_API wm_handle *WM_CALL wm_create(const char *filename, const char **error, uint32_t video_codec,
                                    int32_t width, int32_t height, int32_t bits_per_pixel,
                                    double frame_rate, uint32_t video_bitrate, uint32_t audio_codec,
                                    uint32_t sample_rate, uint32_t channels,
                                    uint32_t bits_per_sample, uint32_t audio_bitrate);

/* Closes a handle of either kind; the handle is gone afterwards. Returns 1,
 * or 0 when finishing the file being written failed. NULL returns 1. */
WM_API int32_t WM_CALL wm_close(wm_handle *handle);

/* ---- video reading ------------------------------------------------------ */

/* Writes the frame size, bits per pixel, frame count and frame rate. */
WM_API void WM_CALL wm_video_info(wm_handle *handle, int32_t *width, int32_t *height,
                                  int32_t *bits_per_pixel, uint32_t *frame_count,
                                  double *frame_rate);

/* Moves to a frame index. Returns 1, or 0 when the runtime refused. */
WM_API int32_t WM_CALL wm_video_seek(wm_handle *handle, uint32_t frame);

/* Decodes the next frame, top row first, into buffer (height x width x
 * bytes per pixel bytes). Returns 1 when a frame was written (all zero past
 * the end of the stream), 0 when nothing was written. */
WM_API int32_t WM_CALL wm_video_read(wm_handle *handle, void *buffer);

/* ---- audio reading ------------------------------------------------------ */

/* Copies the audio output format and writes the length in sample frames. */
WM_API void WM_CALL wm_audio_info(wm_handle *handle, wm_wave_format *format,
                                  uint32_t *sample_count);

/* Reads frames sample frames into buffer (frames x block align bytes).
 * Returns frames, 0 when nothing was asked or can be given, or -1 when the
 * stream ended or the runtime failed before the request was met. */
WM_API int32_t WM_CALL wm_audio_read(wm_handle *handle, void *buffer, int32_t frames);

/* Moves to a sample frame index. Returns 1, or 0 when the runtime refused. */
WM_API int32_t WM_CALL wm_audio_seek(wm_handle *handle, uint32_t sample);

/* ---- writing ------------------------------------------------------------ */

/* Writes one raw frame of the size given at creation. Returns 1 or 0. */
WM_API int32_t WM_CALL wm_video_write(wm_handle *handle, const void *frame);

/* Writes frames sample frames of PCM. Returns 1 or 0. */
WM_API int32_t WM_CALL wm_audio_write(wm_handle *handle, const void *pcm, int32_t frames);

/* ---- metadata ----------------------------------------------------------- */

/* Each reads one text attribute into buffer (256 bytes, always left
 * zero-terminated). Returns 1, or 0 with an empty text. */
WM_API int32_t WM_CALL wm_get_title(wm_handle *handle, char *buffer);
WM_API int32_t WM_CALL wm_get_author(wm_handle *handle, char *buffer);
WM_API int32_t WM_CALL wm_get_copyright(wm_handle *handle, char *buffer);
WM_API int32_t WM_CALL wm_get_description(wm_handle *handle, char *buffer);
WM_API int32_t WM_CALL wm_get_genre(wm_handle *handle, char *buffer);
WM_API int32_t WM_CALL wm_get_year(wm_handle *handle, char *buffer);

/* Each stores one text attribute for a new file; it reaches the file when
 * writing begins. Returns the UTF-16 units stored, the terminator included,
 * or 0 when the text does not fit 255 units or is NULL. */
WM_API int32_t WM_CALL wm_set_title(wm_handle *handle, const char *text);
WM_API int32_t WM_CALL wm_set_author(wm_handle *handle, const char *text);
WM_API int32_t WM_CALL wm_set_copyright(wm_handle *handle, const char *text);
WM_API int32_t WM_CALL wm_set_description(wm_handle *handle, const char *text);
WM_API int32_t WM_CALL wm_set_genre(wm_handle *handle, const char *text);
WM_API int32_t WM_CALL wm_set_year(wm_handle *handle, const char *text);

/* ---- codec catalogue ---------------------------------------------------- */

/* Builds the video codec list once per process. Returns its entry count,
 * or 0 on failure. */
WM_API int32_t WM_CALL wm_codecs_video_init(void);
/* The entry's name (owned by the library, valid for the process), or NULL
 * for an index outside the list. */
WM_API const char *WM_CALL wm_codecs_video_get_name(int32_t index);
/* The entry's FOURCC, or 0 for an index outside the list. */
WM_API uint32_t WM_CALL wm_codecs_video_get_codec_id(int32_t index);
/* The entry's bits per pixel, or 0 for an index outside the list. */
WM_API uint32_t WM_CALL wm_codecs_video_get_bpp(int32_t index);

/* Builds the audio codec list once per process. Returns its entry count,
 * or 0 on failure. */
WM_API int32_t WM_CALL wm_codecs_audio_init(void);
/* The entry's name (owned by the library), or NULL outside the list. */
WM_API const char *WM_CALL wm_codecs_audio_get_name(int32_t index);
/* The entry's format tag, or 0 for an index outside the list. */
WM_API uint32_t WM_CALL wm_codecs_audio_get_codec_id(int32_t index);

/* ---- encoder probe ------------------------------------------------------ */

/* Returns 1 when a trial file could be created with the encoder, else 0.
 * Leaves no handle open and no file behind. */
WM_API int32_t WM_CALL wm_encoder_installed(void);

#ifdef __cplusplus
}
#endif

#endif /* TESSRA_H */

/* tessra: reading and writing Windows Media files (ASF with WMV video and
 * WMA audio) through the platform's Windows Media runtime.
 *
 * Every call is plain C. A file is addressed through the opaque wm_handle
 * that wm_open (reading) or wm_create (writing) returns; the caller owns it
 * until it passes it to wm_close, once, and never uses it after that.
 * Reading calls take reader handles, writing and wm_set_ calls writer
 * handles; nothing checks which kind a handle is.
 *
 * Threads: the library makes no threads and takes no locks. Make every
 * call from one thread, the one that made the first call (it initialises
 * COM there), one call at a time.
 *
 * Memory: buffers are the caller's, of the sizes given below; the library
 * keeps no pointer to them after a call returns. Error messages and codec
 * names are static texts of the library: never free or change them.
 * Texts are zero-terminated in the system ANSI code page.
 *
 * Pictures: wm_video_read gives rows top row first, wm_video_write takes
 * them bottom row first (as a Windows bitmap holds them); both are BGR
 * (24 bits a pixel, the bits wm_video_info gives) with rows packed, no
 * padding. A frame read and written back unchanged turns the picture
 * upside down: reverse its rows first.
 *
 * One position serves both streams of a reader handle. Reading them in
 * turn, each from where it stands, is fine; but a seek of one stream moves
 * the other too, so call the other's seek (even to the index it stood at)
 * before reading it again. examples/read_write.c reads and writes both
 * streams so. */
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

/* Opens a file for reading, positioned at frame 0 and sample frame 0.
 * Returns a reader handle, or NULL; *error gets NULL on success (and when
 * COM cannot be initialised), else a static message such as "Could not
 * open file" or "File not supported". error must not be NULL. */
WM_API wm_handle *WM_CALL wm_open(const char *filename, const char **error);

/* Creates a file for writing with at most one video stream (width 0: none;
 * video_codec a FOURCC such as 'WMV2'; bits_per_pixel 24 for BGR or 32 for
 * BGRX; video_bitrate 0: 1,000,000) and at most one audio stream
 * (sample_rate 0: none; audio_codec a format tag such as 0x161;
 * audio_bitrate 0: 128,000). The audio gets the codec's format nearest to
 * the request; the PCM the host writes stays as requested. Returns a writer
 * handle, or NULL with a static message in *error (NULL on success and when
 * COM cannot be initialised). error must not be NULL. The file is written
 * from the first write on and finished by wm_close. */
WM_API wm_handle *WM_CALL wm_create(const char *filename, const char **error, uint32_t video_codec,
                                    int32_t width, int32_t height, int32_t bits_per_pixel,
                                    double frame_rate, uint32_t video_bitrate, uint32_t audio_codec,
                                    uint32_t sample_rate, uint32_t channels,
                                    uint32_t bits_per_sample, uint32_t audio_bitrate);

/* Closes a handle of either kind and frees it, whatever the result. Returns
 * 1, or 0 when finishing the file being written failed (a full disk, say:
 * the file is incomplete). NULL returns 1. */
WM_API int32_t WM_CALL wm_close(wm_handle *handle);

/* ---- video reading ------------------------------------------------------ */

/* Writes the frame size, bits per pixel, frame count and frame rate (a
 * count of 0 when the file has no video it can read). A frame is height x
 * width x ((bits_per_pixel + 7) / 8) bytes. */
WM_API void WM_CALL wm_video_info(wm_handle *handle, int32_t *width, int32_t *height,
                                  int32_t *bits_per_pixel, uint32_t *frame_count,
                                  double *frame_rate);

/* Moves to a frame index; the next wm_video_read gives that frame. Returns
 * 1, or 0 when the runtime refused (the index is taken either way). The
 * audio moves too: wm_audio_seek before the next wm_audio_read. An index at
 * or past the frame count is taken, and the reads from there give frames of
 * zeros. A seek to the current index costs nothing unless an audio seek
 * came between. */
WM_API int32_t WM_CALL wm_video_seek(wm_handle *handle, uint32_t frame);

/* Decodes the next frame into buffer (height x width x bytes per pixel
 * bytes): BGR, top row first, rows packed. Returns 1 when a frame was
 * written and moves to the next index; past the end of the stream the frame
 * is all zeros and still returns 1, so stop at the frame count. Returns 0,
 * writing nothing, for a NULL buffer or a file without video it can read. */
WM_API int32_t WM_CALL wm_video_read(wm_handle *handle, void *buffer);

/* ---- audio reading ------------------------------------------------------ */

/* Copies the format of the PCM that wm_audio_read gives (16-bit PCM on
 * the FFmpeg runtime; a sample frame is nBlockAlign bytes, one sample per
 * channel, interleaved) and writes the length in sample frames (0 when the
 * file has no audio it can read). */
WM_API void WM_CALL wm_audio_info(wm_handle *handle, wm_wave_format *format,
                                  uint32_t *sample_count);

/* Reads frames sample frames into buffer (frames x nBlockAlign bytes) and
 * moves on by as many. Returns frames; 0 when frames is 0 or less, buffer
 * is NULL or the file has no audio it can read; -1 when the stream ended
 * (or the runtime failed) before the request was met: the sample frames up
 * to the end are then in the buffer, but not counted, the position stays
 * and the stream stands at its end. So a loop
 * `while (wm_audio_read(h, b, 4096) > 0)` loses the last partial buffer:
 * ask for min(4096, sample count - sample frames read) instead. */
WM_API int32_t WM_CALL wm_audio_read(wm_handle *handle, void *buffer, int32_t frames);

/* Moves to a sample frame index; the next wm_audio_read starts there.
 * Returns 1, or 0 when the runtime refused (the index is taken either
 * way). The video moves too: wm_video_seek before the next wm_video_read.
 * An index past the end is taken, and the reads from there return -1. A
 * seek to the current index does nothing unless a video seek came between,
 * also after a read that returned -1: seek elsewhere first to read again
 * from there. */
WM_API int32_t WM_CALL wm_audio_seek(wm_handle *handle, uint32_t sample);

/* ---- writing ------------------------------------------------------------ */

/* Writes one frame of the size given at creation: height rows of width x
 * ((bits_per_pixel + 7) / 8) bytes, BGR, bottom row first (a frame from
 * wm_video_read has its rows reversed first). Frame k is stamped k /
 * frame_rate seconds. Returns 1, or 0 when it was refused (the next frame
 * then takes its time). */
WM_API int32_t WM_CALL wm_video_write(wm_handle *handle, const void *frame);

/* Writes frames sample frames of interleaved PCM in the format given at
 * creation (8 bits unsigned, more bits signed little-endian): frames x
 * channels x (bits_per_sample / 8) bytes. Their time follows from the
 * sample frames written before. Returns 1, or 0 when they were refused (not
 * counted). */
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
 * writing begins, so set it before the first write (a text set later is
 * not written). Returns the UTF-16 units stored, the terminator included,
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

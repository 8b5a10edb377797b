// Media types as records, and as the blocks a runtime hands out: the
// two-call GetMediaType protocol (size, then a caller's block holding the
// WM_MEDIA_TYPE followed by its format bytes) and the detector's
// AM_MEDIA_TYPE with a separately allocated format block.
#ifndef TESSRA_RUNTIMES_COMMON_MEDIA_TYPE_H
#define TESSRA_RUNTIMES_COMMON_MEDIA_TYPE_H

#include "wmsdk/wmsdk.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace wmrt {

// A WM_MEDIA_TYPE with its format bytes.
struct media_type {
    GUID majortype = {};
    GUID subtype = {};
    BOOL fixed_size_samples = TRUE;
    BOOL temporal_compression = FALSE;
    ULONG sample_size = 0;
    GUID formattype = {};
    std::vector<BYTE> format;
    // cbFormat as reported, when it must differ from format.size() (a
    // runtime that lies about its format's length).
    std::optional<ULONG> declared_cb_format;
};

// Uncompressed subtypes, and the subtype of a FOURCC or format tag (the
// tag in the first field of the base media subtype).
extern const GUID MEDIASUBTYPE_RGB24;
extern const GUID MEDIASUBTYPE_PCM;
GUID subtype_of(DWORD tag);

// Video: a VIDEOINFOHEADER of the given geometry, majortype
// WMMEDIATYPE_Video, formattype WMFORMAT_VideoInfo. biSizeImage is
// width * height * bit_count / 8 for BI_RGB (0 otherwise).
media_type video_type(LONG width, LONG height, WORD bit_count, DWORD compression = BI_RGB,
                      REFERENCE_TIME avg_time_per_frame = 0, DWORD bit_rate = 0);
// Audio: a WAVEFORMATEX (18 bytes) followed by extra bytes (cbSize =
// extra.size()), majortype WMMEDIATYPE_Audio, formattype
// WMFORMAT_WaveFormatEx. block_align 0 means channels * bits / 8;
// avg_bytes_per_sec 0 means rate * block_align.
media_type audio_type(DWORD sample_rate, WORD channels, WORD bits,
                      WORD format_tag = WAVE_FORMAT_PCM, std::vector<BYTE> extra = {},
                      WORD block_align = 0, DWORD avg_bytes_per_sec = 0);
// Anything else: the given identifiers and raw format bytes.
media_type other_type(const GUID &majortype, const GUID &formattype, std::vector<BYTE> format);

// The records inside a media type's format bytes (zeros where the format
// is shorter than the record).
VIDEOINFOHEADER video_info(const media_type &type);
WAVEFORMATEX wave_format(const media_type &type);
// Writes a record into a media type's format bytes (growing them if needed).
void set_video_info(media_type &type, const VIDEOINFOHEADER &info);
void set_wave_format(media_type &type, const WAVEFORMATEX &format);

// Size of the block GetMediaType hands out for `type`.
DWORD media_type_size(const media_type &type);
// The two-call GetMediaType protocol over `type`: with no block, the size;
// with a block of at least that size, the type and its format bytes, with
// pbFormat pointing right after the WM_MEDIA_TYPE (null without format
// bytes); ASF_E_BUFFERTOOSMALL for a smaller block.
HRESULT get_media_type(const media_type &type, WM_MEDIA_TYPE *block, DWORD *size);
// Reads a caller's WM_MEDIA_TYPE and its format bytes.
HRESULT read_media_type(const WM_MEDIA_TYPE *block, media_type &type);
// Fills a detector's AM_MEDIA_TYPE; the format block comes from
// `allocate` (CoTaskMemAlloc), which the caller frees with CoTaskMemFree.
// E_OUTOFMEMORY (and a zeroed record) when the allocation fails.
HRESULT fill_am_media_type(const media_type &type, AM_MEDIA_TYPE *out,
                           void *(*allocate)(size_t size));

} // namespace wmrt

#endif

/*
 * Builds the media types of video, audio and other streams and converts them to and from the
 * Windows structures. A type keeps its format block as plain bytes; read_record and write_record
 * copy the fixed header at its front out and in, whatever the block's length. get_media_type lays
 * a type out as one contiguous block and read_media_type takes such a structure back in, while
 * fill_am_media_type puts the format in memory of its own.
 */
#include "media_type.h"

#include "wmsdk/results.h"

#include <algorithm>
#include <cstring>

namespace wmrt {

const GUID MEDIASUBTYPE_RGB24 = {
    0xe436eb7d, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const GUID MEDIASUBTYPE_PCM = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The tag replaces the first 32 bits of the PCM identifier and the rest is shared: tag 0x1234
// gives 00001234-0000-0010-8000-00AA00389B71. A change to the PCM constant would therefore change
// every subtype made here.
GUID subtype_of(DWORD tag) {
    GUID guid = MEDIASUBTYPE_PCM;
    guid.Data1 = tag;
    return guid;
}

namespace {

// A block shorter than the record leaves the remaining fields zero, and a longer one is cut: 10
// bytes read as the 18-byte WAVEFORMATEX leave its last 8 bytes zero. Copying also avoids any
// demand on the alignment of the bytes.
template <typename T> T read_record(const std::vector<BYTE> &bytes) {
    T record;
    std::memset(&record, 0, sizeof record);
    if (!bytes.empty()) // an empty vector may give no pointer at all
        std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
    return record;
}

// Only ever grows the block, so bytes that follow the record, such as a codec's extra data,
// survive an update through set_video_info or set_wave_format.
template <typename T> void write_record(std::vector<BYTE> &bytes, const T &record) {
    if (bytes.size() < sizeof record)
        bytes.resize(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
}

} // namespace

// BI_RGB marks uncompressed video and decides the subtype, both flags and the image size. For any
// other compression the image size, and with it the sample size, stays 0.
media_type video_type(LONG width, LONG height, WORD bit_count, DWORD compression,
                      REFERENCE_TIME avg_time_per_frame, DWORD bit_rate) {
    media_type type;
    type.majortype = WMMEDIATYPE_Video;
    type.subtype = compression == BI_RGB ? MEDIASUBTYPE_RGB24 : subtype_of(compression);
    type.formattype = WMFORMAT_VideoInfo;
    type.fixed_size_samples = compression == BI_RGB;
    type.temporal_compression = compression != BI_RGB;
    // Any geometry is allowed, extreme ones included: the arithmetic is
    // done wide, and the image size wraps as a DWORD would.
    int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    VIDEOINFOHEADER info;
    std::memset(&info, 0, sizeof info);
    // The rectangle takes the row count without its sign. The lowest 32-bit height gives
    // 2147483648 rows, one more than a LONG holds, hence the limit.
    info.rcSource = {0, 0, width, static_cast<LONG>(std::min<int64_t>(rows, INT32_MAX))};
    info.rcTarget = info.rcSource;
    info.dwBitRate = bit_rate;
    info.AvgTimePerFrame = avg_time_per_frame;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bit_count;
    info.bmiHeader.biCompression = compression;
    if (compression == BI_RGB) {
        // Unsigned operands make an extreme product wrap instead of overflowing, which would be
        // undefined for signed ones. 320 x 240 at 24 bits is 1843200 bits, so 230400 bytes.
        uint64_t bits = static_cast<uint64_t>(static_cast<int64_t>(width)) *
                        static_cast<uint64_t>(rows) * bit_count;
        info.bmiHeader.biSizeImage = static_cast<DWORD>(bits / 8);
    }
    type.sample_size = info.bmiHeader.biSizeImage;
    write_record(type.format, info);
    return type;
}

media_type audio_type(DWORD sample_rate, WORD channels, WORD bits, WORD format_tag,
                      std::vector<BYTE> extra, WORD block_align, DWORD avg_bytes_per_sec) {
    media_type type;
    type.majortype = WMMEDIATYPE_Audio;
    type.subtype = format_tag == WAVE_FORMAT_PCM ? MEDIASUBTYPE_PCM : subtype_of(format_tag);
    type.formattype = WMFORMAT_WaveFormatEx;
    WAVEFORMATEX format;
    std::memset(&format, 0, sizeof format);
    format.wFormatTag = format_tag;
    format.nChannels = channels;
    format.nSamplesPerSec = sample_rate;
    format.wBitsPerSample = bits;
    // A block_align or avg_bytes_per_sec of 0 asks for the value to be worked out: 2 channels of
    // 16 bits give 4 bytes, and at 44100 Hz 176400 bytes per second. The rate uses the block align
    // just set, so this order matters.
    format.nBlockAlign =
        block_align ? block_align : static_cast<WORD>(static_cast<DWORD>(channels) * bits / 8);
    format.nAvgBytesPerSec =
        avg_bytes_per_sec ? avg_bytes_per_sec : sample_rate * format.nBlockAlign;
    format.cbSize = static_cast<WORD>(extra.size());
    type.sample_size = format.nBlockAlign;
    // The header has to be written before the extra bytes are appended, since they belong directly
    // behind it and cbSize counts them.
    write_record(type.format, format);
    type.format.insert(type.format.end(), extra.begin(), extra.end());
    return type;
}

media_type other_type(const GUID &majortype, const GUID &formattype, std::vector<BYTE> format) {
    media_type type;
    type.majortype = majortype;
    type.formattype = formattype;
    type.format = std::move(format);
    return type;
}

VIDEOINFOHEADER video_info(const media_type &type) {
    return read_record<VIDEOINFOHEADER>(type.format);
}

WAVEFORMATEX wave_format(const media_type &type) {
    return read_record<WAVEFORMATEX>(type.format);
}

void set_video_info(media_type &type, const VIDEOINFOHEADER &info) {
    write_record(type.format, info);
}

void set_wave_format(media_type &type, const WAVEFORMATEX &format) {
    write_record(type.format, format);
}

DWORD media_type_size(const media_type &type) {
    return static_cast<DWORD>(sizeof(WM_MEDIA_TYPE) + type.format.size());
}

// Follows the usual two-call pattern: a null block only asks for the size, and the second call
// passes a buffer of that size. A buffer that is too small is left untouched, and *size then tells
// what is needed.
HRESULT get_media_type(const media_type &type, WM_MEDIA_TYPE *block, DWORD *size) {
    if (!size)
        return E_POINTER;
    DWORD needed = media_type_size(type);
    if (!block) {
        *size = needed;
        return S_OK;
    }
    if (*size < needed) {
        *size = needed;
        return ASF_E_BUFFERTOOSMALL;
    }
    std::memset(block, 0, sizeof *block);
    block->majortype = type.majortype;
    block->subtype = type.subtype;
    block->bFixedSizeSamples = type.fixed_size_samples;
    block->bTemporalCompression = type.temporal_compression;
    block->lSampleSize = type.sample_size;
    block->formattype = type.formattype;
    block->pUnk = nullptr;
    // A declared_cb_format, when set, replaces only the count the caller sees; the size check and
    // the copy go by the real length of the format.
    block->cbFormat = type.declared_cb_format.value_or(static_cast<ULONG>(type.format.size()));
    BYTE *format = reinterpret_cast<BYTE *>(block) + sizeof(WM_MEDIA_TYPE);
    // Points into the caller's own block, right behind the structure, so the pointer holds only as
    // long as that buffer stays where it is.
    block->pbFormat = type.format.empty() ? nullptr : format;
    if (!type.format.empty())
        std::memcpy(format, type.format.data(), type.format.size());
    *size = needed;
    return S_OK;
}

HRESULT read_media_type(const WM_MEDIA_TYPE *block, media_type &type) {
    if (!block)
        return E_POINTER;
    // A count without a pointer is refused; a pointer with a count of 0 is accepted and gives an
    // empty format.
    if (block->cbFormat && !block->pbFormat)
        return E_INVALIDARG;
    // Filled apart and moved over at the end, so a refused block leaves the caller's type as it
    // was. The format bytes are copied, so the block need not outlive the call.
    media_type read;
    read.majortype = block->majortype;
    read.subtype = block->subtype;
    read.fixed_size_samples = block->bFixedSizeSamples;
    read.temporal_compression = block->bTemporalCompression;
    read.sample_size = block->lSampleSize;
    read.formattype = block->formattype;
    if (block->cbFormat)
        read.format.assign(block->pbFormat, block->pbFormat + block->cbFormat);
    type = std::move(read);
    return S_OK;
}

// allocate is called only for a format that is not empty, and the caller then owns pbFormat and
// must free it to match. Clearing out first means that a failed allocation leaves a zeroed
// structure with no pointer to free.
HRESULT fill_am_media_type(const media_type &type, AM_MEDIA_TYPE *out,
                           void *(*allocate)(size_t size)) {
    if (!out)
        return E_POINTER;
    std::memset(out, 0, sizeof *out);
    BYTE *format = nullptr;
    if (!type.format.empty()) {
        format = static_cast<BYTE *>(allocate(type.format.size()));
        if (!format)
            return E_OUTOFMEMORY;
        std::memcpy(format, type.format.data(), type.format.size());
    }
    out->majortype = type.majortype;
    out->subtype = type.subtype;
    out->bFixedSizeSamples = type.fixed_size_samples;
    out->bTemporalCompression = type.temporal_compression;
    out->lSampleSize = type.sample_size;
    out->formattype = type.formattype;
    out->cbFormat = static_cast<ULONG>(type.format.size());
    out->pbFormat = format;
    return S_OK;
}

} // namespace wmrt

// Media types as records and as the runtime's blocks, and the helpers that
// build sample timelines.
#include "internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sim {
namespace {

// Uncompressed video and PCM subtypes, as the runtime names them.
const GUID subtype_rgb24 = {
    0xe436eb7d, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const GUID subtype_pcm = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The subtype of a FOURCC or format tag: the tag in the first field of the
// base media subtype.
GUID subtype_of(DWORD tag) {
    GUID guid = subtype_pcm;
    guid.Data1 = tag;
    return guid;
}

template <typename T> T read_record(const std::vector<BYTE> &bytes) {
    T record;
    std::memset(&record, 0, sizeof record);
    if (!bytes.empty()) // an empty vector may give no pointer at all
        std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
    return record;
}

template <typename T> void write_record(std::vector<BYTE> &bytes, const T &record) {
    if (bytes.size() < sizeof record)
        bytes.resize(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
}

} // namespace

media_type video_type(LONG width, LONG height, WORD bit_count, DWORD compression,
                      REFERENCE_TIME avg_time_per_frame, DWORD bit_rate) {
    media_type type;
    type.majortype = WMMEDIATYPE_Video;
    type.subtype = compression == BI_RGB ? subtype_rgb24 : subtype_of(compression);
    type.formattype = WMFORMAT_VideoInfo;
    type.fixed_size_samples = compression == BI_RGB;
    type.temporal_compression = compression != BI_RGB;
    // Any geometry is allowed, extreme ones included: the arithmetic is
    // done wide, and the image size wraps as a DWORD would.
    int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    VIDEOINFOHEADER info;
    std::memset(&info, 0, sizeof info);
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
    type.subtype = format_tag == WAVE_FORMAT_PCM ? subtype_pcm : subtype_of(format_tag);
    type.formattype = WMFORMAT_WaveFormatEx;
    WAVEFORMATEX format;
    std::memset(&format, 0, sizeof format);
    format.wFormatTag = format_tag;
    format.nChannels = channels;
    format.nSamplesPerSec = sample_rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = block_align ? block_align : static_cast<WORD>(static_cast<DWORD>(channels) * bits / 8);
    format.nAvgBytesPerSec =
        avg_bytes_per_sec ? avg_bytes_per_sec : sample_rate * format.nBlockAlign;
    format.cbSize = static_cast<WORD>(extra.size());
    type.sample_size = format.nBlockAlign;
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

BYTE pattern_byte(uint32_t index, uint32_t offset) {
    uint32_t h = index * 0x9E3779B1u + offset * 0x85EBCA77u + 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<BYTE>(h >> 24);
}

std::vector<BYTE> pattern_bytes(uint32_t index, size_t length) {
    std::vector<BYTE> bytes(length);
    for (size_t i = 0; i < length; i++)
        bytes[i] = pattern_byte(index, static_cast<uint32_t>(i));
    return bytes;
}

std::vector<sample> video_frames(uint32_t count, double fps, DWORD frame_bytes, uint32_t first) {
    std::vector<sample> frames;
    for (uint32_t i = first; i < first + count; i++) {
        sample s;
        s.time = detail::round_units(i * 1e7 / fps);
        s.duration = detail::round_units((i + 1) * 1e7 / fps) - s.time;
        s.flags = 0;
        s.data = pattern_bytes(i, frame_bytes);
        frames.push_back(std::move(s));
    }
    return frames;
}

std::vector<sample> audio_buffers(const std::vector<DWORD> &lengths, DWORD sample_rate,
                                  WORD block_align) {
    std::vector<sample> buffers;
    uint64_t frames_before = 0;
    for (size_t i = 0; i < lengths.size(); i++) {
        uint64_t frames = block_align ? lengths[i] / block_align : 0;
        sample s;
        s.time = sample_rate ? detail::round_units(frames_before * 1e7 / sample_rate) : 0;
        QWORD end =
            sample_rate ? detail::round_units((frames_before + frames) * 1e7 / sample_rate) : 0;
        s.duration = end - s.time;
        s.data = pattern_bytes(static_cast<uint32_t>(i), lengths[i]);
        buffers.push_back(std::move(s));
        frames_before += frames;
    }
    return buffers;
}

std::vector<sample> audio_buffers(uint32_t count, DWORD length, DWORD sample_rate,
                                  WORD block_align) {
    return audio_buffers(std::vector<DWORD>(count, length), sample_rate, block_align);
}

detector_stream detector_video(double frame_rate, double length) {
    detector_stream d;
    d.majortype = MEDIATYPE_Video;
    d.frame_rate = frame_rate;
    d.length = length;
    return d;
}

detector_stream detector_audio(double length) {
    detector_stream d;
    d.majortype = MEDIATYPE_Audio;
    d.length = length;
    return d;
}

} // namespace sim

namespace sim::detail {

QWORD round_units(double value) {
    // Times out of range (a rate of 0 or near it) are pinned, not undefined.
    if (!(value > 0))
        return 0;
    if (value >= 18446744073709551615.0)
        return UINT64_MAX;
    return static_cast<QWORD>(std::floor(value + 0.5));
}

DWORD media_type_size(const media_type &type) {
    return static_cast<DWORD>(sizeof(WM_MEDIA_TYPE) + type.format.size());
}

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
    block->cbFormat = type.declared_cb_format.value_or(static_cast<ULONG>(type.format.size()));
    BYTE *format = reinterpret_cast<BYTE *>(block) + sizeof(WM_MEDIA_TYPE);
    block->pbFormat = type.format.empty() ? nullptr : format;
    if (!type.format.empty())
        std::memcpy(format, type.format.data(), type.format.size());
    *size = needed;
    return S_OK;
}

HRESULT read_media_type(const WM_MEDIA_TYPE *block, media_type &type) {
    if (!block)
        return E_POINTER;
    if (block->cbFormat && !block->pbFormat)
        return E_INVALIDARG;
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

} // namespace sim::detail

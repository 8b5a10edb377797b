/*
 * Builds trace lines and writes them to stderr. A call_line opens with channel, object and method,
 * collects arguments, result and outputs in its own buffer, and is written by its destructor;
 * write_channel_line and write_note format a whole line at once. Both ways end in write_line,
 * which replaces control characters and writes under one mutex. The constructor opens a
 * parenthesis that result() closes, so arguments are added before result() and outputs after it.
 * On a channel that is off, a call_line stays empty and writes nothing.
 */
#include "trace/trace_line.h"

#include "clock.h"
#include "media_type.h"
#include "wmsdk/results.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace ffrt {
namespace trace {
namespace {

// Keeps lines from different threads whole. It is held only for the write and flush, not while a
// line is being formatted.
std::mutex writing;

// Control characters would break the one line a call is; they are written
// as '?'.
void write_line(char *line, size_t length) {
    // The cast matters: where char is signed, UTF-8 bytes from 0x80 up would be negative and be
    // taken for control characters.
    for (size_t i = 0; i < length; i++)
        if (static_cast<unsigned char>(line[i]) < 0x20 || line[i] == 0x7f)
            line[i] = '?';
    // Added after the loop, which would have turned it into '?'. The caller must leave one
    // writable byte at line[length].
    line[length] = '\n';
    std::lock_guard<std::mutex> lock(writing);
    std::fwrite(line, 1, length + 1, stderr);
    std::fflush(stderr);
}

void write_formatted(const char *prefix, const char *format, va_list arguments) {
    char line[2048];
    int head = std::snprintf(line, sizeof line, "%s", prefix);
    // With a 20-byte prefix, vsnprintf gets 2027 bytes and writes at most 2026 characters and a
    // zero. The text then ends by 2046, where write_line puts the newline.
    int body =
        std::vsnprintf(line + head, sizeof line - 1 - static_cast<size_t>(head), format, arguments);
    // vsnprintf returns the length the whole text would have had, perhaps more than was stored, so
    // the sum is cut back below. A negative return leaves only the prefix.
    size_t length = static_cast<size_t>(head) + (body > 0 ? static_cast<size_t>(body) : 0);
    if (length > sizeof line - 2)
        length = sizeof line - 2;
    write_line(line, length);
}

struct result_name {
    HRESULT result;
    const char *name;
};
// Searched from the top by result(), where the first match wins. A code not listed here is still
// traced, as a number.
const result_name result_names[] = {
    {S_OK, "S_OK"},
    {S_FALSE, "S_FALSE"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
    {E_FAIL, "E_FAIL"},
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
    {NS_E_NO_MORE_SAMPLES, "NS_E_NO_MORE_SAMPLES"},
    {wmrt::ASF_E_NOTFOUND, "ASF_E_NOTFOUND"},
    {wmrt::ASF_E_BUFFERTOOSMALL, "ASF_E_BUFFERTOOSMALL"},
    {wmrt::NS_E_FILE_NOT_FOUND, "NS_E_FILE_NOT_FOUND"},
    {wmrt::NS_E_FILE_OPEN_FAILED, "NS_E_FILE_OPEN_FAILED"},
    {wmrt::NS_E_INVALID_REQUEST, "NS_E_INVALID_REQUEST"},
    {wmrt::NS_E_INVALID_STREAM, "NS_E_INVALID_STREAM"},
    {wmrt::NS_E_UNRECOGNIZED_STREAM_TYPE, "NS_E_UNRECOGNIZED_STREAM_TYPE"},
    {wmrt::NS_E_INVALID_INPUT_FORMAT, "NS_E_INVALID_INPUT_FORMAT"},
    {wmrt::NS_E_INVALID_DATA, "NS_E_INVALID_DATA"},
    {wmrt::CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED"},
    {wmrt::CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
    {wmrt::E_ACCESSDENIED_RESULT, "E_ACCESSDENIED"},
    {wmrt::E_PATH_NOT_FOUND, "E_PATH_NOT_FOUND"},
    {wmrt::E_DISK_FULL, "E_DISK_FULL"},
};

// Holds a reference, not a copy, so a table entry must name a constant that lives as long as the
// program.
struct guid_name {
    const GUID &guid;
    const char *name;
};
// Media types before the interfaces: WMMEDIATYPE_Video is MEDIATYPE_Video.
const guid_name guid_names[] = {
    {WMMEDIATYPE_Video, "WMMEDIATYPE_Video"},
    {WMMEDIATYPE_Audio, "WMMEDIATYPE_Audio"},
    {wmrt::MEDIASUBTYPE_RGB24, "RGB24"},
    {wmrt::MEDIASUBTYPE_PCM, "PCM"},
    {WMFORMAT_VideoInfo, "WMFORMAT_VideoInfo"},
    {WMFORMAT_WaveFormatEx, "WMFORMAT_WaveFormatEx"},
    {IID_IUnknown, "IID_IUnknown"},
    {IID_INSSBuffer, "IID_INSSBuffer"},
    {IID_IWMMediaProps, "IID_IWMMediaProps"},
    {IID_IWMVideoMediaProps, "IID_IWMVideoMediaProps"},
    {IID_IWMOutputMediaProps, "IID_IWMOutputMediaProps"},
    {IID_IWMInputMediaProps, "IID_IWMInputMediaProps"},
    {IID_IWMStreamConfig, "IID_IWMStreamConfig"},
    {IID_IWMProfile, "IID_IWMProfile"},
    {IID_IWMProfileManager, "IID_IWMProfileManager"},
    {IID_IWMCodecInfo, "IID_IWMCodecInfo"},
    {IID_IWMCodecInfo2, "IID_IWMCodecInfo2"},
    {IID_IWMHeaderInfo, "IID_IWMHeaderInfo"},
    {IID_IWMHeaderInfo3, "IID_IWMHeaderInfo3"},
    {IID_IWMSyncReader, "IID_IWMSyncReader"},
    {IID_IWMWriter, "IID_IWMWriter"},
    {IID_IMediaDet, "IID_IMediaDet"},
    {CLSID_MediaDet, "CLSID_MediaDet"},
};

// A subtype made from a FOURCC or format tag, as the runtime makes them.
bool is_tag_subtype(const GUID &guid) {
    // Rebuilds a subtype from Data1 alone; the two are equal only if all the other fields have the
    // standard pattern.
    GUID base = wmrt::subtype_of(guid.Data1);
    return base == guid;
}

bool printable_fourcc(uint32_t code) {
    for (int i = 0; i < 4; i++) {
        // The lowest byte is the first character: 0x34363248 gives H, 2, 6, 4. A small format tag
        // such as 0x0055 has zero bytes and fails the test.
        unsigned char c = static_cast<unsigned char>(code >> (8 * i));
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

} // namespace

void write_channel_line(channel where, const char *format, ...) {
    // Checked first, so a disabled channel costs no formatting.
    if (!enabled(where))
        return;
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "tessra:trace:%s: ", channel_name(where));
    va_list arguments;
    va_start(arguments, format);
    write_formatted(prefix, format, arguments);
    va_end(arguments);
}

// Belongs to no channel, so it is written without asking whether one is on.
void write_note(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    write_formatted("tessra:trace: ", format, arguments);
    va_end(arguments);
}

// The state of the channel is read once and kept in on_, so a line is either complete or absent
// even if the channel's state changes meanwhile. A null object or interface just leaves its part
// out.
call_line::call_line(channel where, const void *object, const char *interface, const char *method)
    : on_(enabled(where)) {
    if (!on_)
        return;
    add("tessra:trace:%s: ", channel_name(where));
    if (object)
        add("%p ", object);
    if (interface)
        add("%s::", interface);
    add("%s(", method);
}

call_line::~call_line() {
    if (on_)
        write_line(buffer_, used_);
}

void call_line::append(const char *piece, size_t length) {
    // One byte stays free for the line's end.
    size_t room = sizeof buffer_ - 1 - used_;
    // Text beyond the buffer is dropped without notice. used_ therefore never passes sizeof
    // buffer_ - 1, and write_line has its byte for the newline.
    if (length > room)
        length = room;
    std::memcpy(buffer_ + used_, piece, length);
    used_ += length;
}

call_line &call_line::add(const char *format, ...) {
    if (!on_)
        return *this;
    char piece[512];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(piece, sizeof piece, format, arguments);
    va_end(arguments);
    // One piece holds at most 511 characters; a longer one is cut to that, and a formatting error
    // adds nothing. Long strings go through text(), which appends directly and avoids this limit.
    if (length > 0)
        append(piece, static_cast<size_t>(length) < sizeof piece ? static_cast<size_t>(length)
                                                                 : sizeof piece - 1);
    return *this;
}

call_line &call_line::text(const WCHAR *text) {
    return this->text(text, SIZE_MAX);
}

// `most` counts UTF-16 units, and reading stops there or at a zero, whichever comes first. The
// limit is tested before text[i], so a buffer without a terminator is not overrun.
call_line &call_line::text(const WCHAR *text, size_t most) {
    if (!on_)
        return *this;
    if (!text)
        return add("null");
    append("\"", 1);
    // UTF-16 into UTF-8; a quote or backslash escaped, an unpaired
    // surrogate as U+FFFD, long texts cut.
    for (size_t i = 0; i < most && text[i] && used_ < sizeof buffer_ - 16; i++) {
        uint32_t code = text[i];
        // D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra i++ skips the
        // second half. A pair split by `most` counts as unpaired.
        if (code >= 0xd800 && code < 0xdc00 && i + 1 < most && text[i + 1] >= 0xdc00 &&
            text[i + 1] < 0xe000) {
            code = 0x10000 + ((code - 0xd800) << 10) + (text[i + 1] - 0xdc00u);
            i++;
        } else if (code >= 0xd800 && code < 0xe000) {
            code = 0xfffd;
        }
        char bytes[4];
        size_t length;
        if (code == '"' || code == '\\') {
            bytes[0] = '\\';
            bytes[1] = static_cast<char>(code);
            length = 2;
        } else if (code < 0x80) {
            bytes[0] = static_cast<char>(code);
            length = 1;
        } else if (code < 0x800) {
            bytes[0] = static_cast<char>(0xc0 | (code >> 6));
            bytes[1] = static_cast<char>(0x80 | (code & 0x3f));
            length = 2;
        } else if (code < 0x10000) {
            bytes[0] = static_cast<char>(0xe0 | (code >> 12));
            bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            bytes[2] = static_cast<char>(0x80 | (code & 0x3f));
            length = 3;
        } else {
            bytes[0] = static_cast<char>(0xf0 | (code >> 18));
            bytes[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            bytes[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            bytes[3] = static_cast<char>(0x80 | (code & 0x3f));
            length = 4;
        }
        append(bytes, length);
    }
    append("\"", 1);
    return *this;
}

// The clock's units in a second, for times shown as seconds too.
constexpr QWORD per_second = static_cast<QWORD>(clock_rate);

call_line &call_line::time(QWORD time) {
    // Seven decimals suit a clock of 10,000,000 units a second, where 15000000 reads "15000000
    // (1.5000000 s)".
    return add("%" PRIu64 " (%" PRIu64 ".%07" PRIu64 " s)", time, time / per_second,
               time % per_second);
}

call_line &call_line::signed_time(LONGLONG time) {
    if (time >= 0)
        return this->time(static_cast<QWORD>(time));
    // Negating as unsigned also works for the lowest LONGLONG, whose magnitude no LONGLONG can
    // hold. The minus sign is written by the format, since half a second below zero has 0 whole
    // seconds and would lose it.
    QWORD magnitude = 0 - static_cast<QWORD>(time);
    return add("%" PRId64 " (-%" PRIu64 ".%07" PRIu64 " s)", time, magnitude / per_second,
               magnitude % per_second);
}

call_line &call_line::guid(const GUID &guid) {
    if (!on_)
        return *this;
    // The table comes before the tag test, so a GUID that passes both is shown by its name.
    for (const guid_name &known : guid_names)
        if (known.guid == guid)
            return add("%s", known.name);
    if (is_tag_subtype(guid)) {
        if (printable_fourcc(guid.Data1))
            return add("%c%c%c%c", static_cast<char>(guid.Data1),
                       static_cast<char>(guid.Data1 >> 8), static_cast<char>(guid.Data1 >> 16),
                       static_cast<char>(guid.Data1 >> 24));
        return add("tag 0x%04" PRIx32, guid.Data1);
    }
    return add("{%08" PRIx32 "-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid.Data1,
               guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
               guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
}

call_line &call_line::media_type(const WM_MEDIA_TYPE *type) {
    if (!on_)
        return *this;
    if (!type)
        return add("null");
    guid(type->majortype).add(" ").guid(type->subtype).add(" ").guid(type->formattype);
    const BYTE *format = type->pbFormat;
    // The format block is read as a structure only if its type says so and it is long enough;
    // otherwise the line gives just the GUIDs and sizes.
    if (format && type->formattype == WMFORMAT_VideoInfo &&
        type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        VIDEOINFOHEADER video;
        // Copied out because pbFormat is a plain byte pointer with no promise of alignment. Bytes
        // after the header are ignored.
        std::memcpy(&video, format, sizeof video);
        add(" %" PRId32 "x%" PRId32 " %u bits, frame time ", video.bmiHeader.biWidth,
            video.bmiHeader.biHeight, video.bmiHeader.biBitCount);
        signed_time(video.AvgTimePerFrame);
        add(", %" PRIu32 " bit/s", video.dwBitRate);
    } else if (format && type->formattype == WMFORMAT_WaveFormatEx &&
               type->cbFormat >= sizeof(WAVEFORMATEX)) {
        WAVEFORMATEX wave;
        std::memcpy(&wave, format, sizeof wave);
        add(" tag 0x%04x, %" PRIu32 " Hz, %u channels, %u bits, block %u, %" PRIu32 " bytes/s",
            wave.wFormatTag, wave.nSamplesPerSec, wave.nChannels, wave.wBitsPerSample,
            wave.nBlockAlign, wave.nAvgBytesPerSec);
    }
    return add(", sample size %" PRIu32 ", format %" PRIu32 " bytes", type->lSampleSize,
               type->cbFormat);
}

call_line &call_line::result(HRESULT result) {
    if (!on_)
        return *this;
    for (const result_name &known : result_names)
        if (known.result == result)
            return add(") -> %s", known.name);
    // The cast keeps a failure code, negative as an HRESULT, at its usual eight hex digits.
    return add(") -> 0x%08" PRIx32, static_cast<uint32_t>(result));
}

} // namespace trace
} // namespace ffrt

/*
 * Turns fuzz input into the state and answers of the simulated runtime. Control runs from
 * script_runtime through choose_file and choose_stream to the media types and timelines, each
 * result shaping the next; script_failures then picks the calls that fail. Most draws give
 * plausible values so that the library gets past its first checks, and the rest give extremes or
 * raw input. All draws come from one shared input, so adding, removing or reordering one changes
 * what a saved input scripts. The results are stored in the sim, which must be reset and given its
 * default codecs before script_runtime runs.
 */
#include "sim_script.h"

#include "sim.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Every operation the sim can be made to fail, by the name it logs.
const char *const operations[] = {
    "LoadLibraryA",
    "GetProcAddress",
    "CoInitialize",
    "CoCreateInstance",
    "SysAllocString",
    "HeapAlloc",
    "GetTempPathA",
    "_unlink",
    "WMCreateSyncReader",
    "WMCreateWriter",
    "WMCreateProfileManager",
    "IMediaDet::QueryInterface(IMediaDet)",
    "IMediaDet::put_Filename",
    "IMediaDet::get_OutputStreams",
    "IMediaDet::put_CurrentStream",
    "IMediaDet::get_StreamMediaType",
    "IMediaDet::get_FrameRate",
    "IMediaDet::get_StreamLength",
    "IUnknown::QueryInterface(IUnknown)",
    "IWMSyncReader::QueryInterface(IWMHeaderInfo)",
    "IWMSyncReader::QueryInterface(IWMProfile)",
    "IWMSyncReader::Open",
    "IWMSyncReader::Close",
    "IWMSyncReader::SetRange",
    "IWMSyncReader::GetNextSample",
    "IWMSyncReader::SetStreamsSelected",
    "IWMSyncReader::SetReadStreamSamples",
    "IWMSyncReader::GetOutputProps",
    "IWMSyncReader::GetOutputNumberForStream",
    "IWMSyncReader::GetMaxOutputSampleSize",
    "IWMHeaderInfo::GetAttributeByName",
    "IWMOutputMediaProps::GetMediaType",
    "IWMOutputMediaProps::QueryInterface(IWMMediaProps)",
    "IWMProfile::GetStreamCount",
    "IWMProfile::GetStream",
    "IWMProfile::AddStream",
    "IWMProfile::ReconfigStream",
    "IWMProfile::CreateNewStream",
    "IWMProfile::QueryInterface(IWMProfile)",
    "IWMProfileManager::CreateEmptyProfile",
    "IWMProfileManager::QueryInterface(IWMCodecInfo)",
    "IWMProfileManager::QueryInterface(IWMCodecInfo2)",
    "IWMCodecInfo::GetCodecInfoCount",
    "IWMCodecInfo::GetCodecFormatCount",
    "IWMCodecInfo::GetCodecFormat",
    "IWMCodecInfo2::GetCodecName",
    "IWMStreamConfig::GetStreamNumber",
    "IWMStreamConfig::SetStreamNumber",
    "IWMStreamConfig::SetStreamName",
    "IWMStreamConfig::SetConnectionName",
    "IWMStreamConfig::SetBitrate",
    "IWMStreamConfig::QueryInterface(IWMMediaProps)",
    "IWMStreamConfig::QueryInterface(IWMVideoMediaProps)",
    "IWMMediaProps::GetMediaType",
    "IWMMediaProps::SetMediaType",
    "IWMVideoMediaProps::GetMediaType",
    "IWMVideoMediaProps::SetMediaType",
    "IWMVideoMediaProps::SetQuality",
    "IWMVideoMediaProps::SetMaxKeyFrameSpacing",
    "IWMWriter::QueryInterface(IWMHeaderInfo)",
    "IWMWriter::QueryInterface(IWMHeaderInfo3)",
    "IWMWriter::SetProfile",
    "IWMWriter::SetOutputFilename",
    "IWMWriter::BeginWriting",
    "IWMWriter::EndWriting",
    "IWMWriter::AllocateSample",
    "IWMWriter::WriteSample",
    "IWMHeaderInfo3::AddAttribute",
    "IWMHeaderInfo::AddAttribute",
    "INSSBuffer::GetBufferAndLength",
    "INSSBuffer::SetLength",
};

// choose_attributes indexes this table with a literal 9: a name added here is not picked until
// that count is raised, and one removed would let the index run past the end.
const char *const attribute_names[] = {"Duration",    "Seekable", "Title",   "Author", "Copyright",
                                       "Description", "WM/Genre", "WM/Year", "Other"};

const GUID some_guid = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};

// Four of the eight picks give `usual`; the others give `other`, a fixed unrelated identifier, a
// near miss or raw input.
GUID choose_guid(fuzz_input &in, const GUID &usual, const GUID &other) {
    switch (fuzz_pick(in, 8)) {
    case 0:
        return other;
    case 1:
        return some_guid;
    case 2: {
        GUID g = usual;
        g.Data4[7] ^= 1; // differs in its last byte only
        return g;
    }
    case 3: {
        GUID g;
        // The resize fills up with zeros when the input has run short, so that the memcpy always
        // has a whole GUID to read.
        std::vector<uint8_t> bytes = fuzz_bytes(in, sizeof g);
        bytes.resize(sizeof g);
        std::memcpy(&g, bytes.data(), sizeof g);
        return g;
    }
    default:
        return usual;
    }
}

// Serves widths and heights alike, so either may be zero, negative or at the limits of 32 bits.
// Four of the ten picks give small positive sizes, which keep pictures affordable.
int32_t choose_dimension(fuzz_input &in) {
    switch (fuzz_pick(in, 10)) {
    case 0:
        return 0;
    case 1:
        return -static_cast<int32_t>(fuzz_range(in, 1, 64));
    case 2:
        // The remainder is 0 or 1, so this gives INT32_MAX or one less, and the case below
        // INT32_MIN or one more, without overflowing here.
        return INT32_MAX - fuzz_u8(in) % 2;
    case 3:
        return INT32_MIN + fuzz_u8(in) % 2;
    case 4:
        return static_cast<int32_t>(fuzz_u32(in));
    case 5:
        // Sizes on both sides of 65536: two sides of exactly that multiply to 2^32, which is 0 in
        // 32 bits.
        return static_cast<int32_t>(fuzz_range(in, 65530, 65540));
    default:
        return static_cast<int32_t>(fuzz_range(in, 1, 48));
    }
}

WORD choose_bit_count(fuzz_input &in) {
    const WORD usual[] = {24, 32, 16, 12, 8, 1, 0, 4, 15, 48, 0xFFFF};
    // Picks 0 to 10 index the table and the last two take any 16-bit value; the 11 must follow the
    // table's length.
    uint32_t choice = fuzz_pick(in, 13);
    return choice < 11 ? usual[choice] : fuzz_u16(in);
}

double choose_rate(fuzz_input &in) {
    const double usual[] = {25.0,
                            30.0,
                            29.97,
                            0.0,
                            -1.0,
                            1e-9,
                            1e12,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::denorm_min()};
    uint32_t choice = fuzz_pick(in, 14);
    if (choice < 11)
        return usual[choice];
    // Pick 11 gives a whole rate, and 12 and 13 take raw bits, which can be a NaN, an infinity or
    // a denormal. Callers that calculate with the result must expect these.
    if (choice == 11)
        return static_cast<double>(fuzz_range(in, 1, 120));
    return fuzz_double_bits(in);
}

sim::media_type choose_video_type(fuzz_input &in) {
    LONG width = choose_dimension(in);
    LONG height = choose_dimension(in);
    WORD bits = choose_bit_count(in);
    // Pick 0 of four takes any compression code; the other three say BI_RGB.
    DWORD compression = fuzz_pick(in, 4) ? BI_RGB : fuzz_u32(in);
    REFERENCE_TIME average = fuzz_bool(in) ? 0 : static_cast<REFERENCE_TIME>(fuzz_u64(in));
    return sim::video_type(width, height, bits, compression, average, fuzz_u32(in));
}

sim::media_type choose_audio_type(fuzz_input &in) {
    // The rates 0 and 0xFFFFFFFF are there for code that divides by the rate or multiplies it by
    // the block size in 32 bits. choose_timeline replaces a 0 before it uses the rate.
    const DWORD rates[] = {44100, 48000, 22050, 8000, 32000, 0, 1, 0xFFFFFFFF};
    uint32_t choice = fuzz_pick(in, 10);
    DWORD rate = choice < 8 ? rates[choice] : fuzz_u32(in);
    WORD channels = fuzz_pick(in, 4) ? static_cast<WORD>(fuzz_range(in, 1, 2)) : fuzz_u16(in);
    const WORD sample_bits[] = {16, 8, 24, 32, 0, 4};
    choice = fuzz_pick(in, 8);
    WORD bits = choice < 6 ? sample_bits[choice] : fuzz_u16(in);
    WORD tag = fuzz_pick(in, 4) ? WAVE_FORMAT_PCM : fuzz_u16(in);
    std::vector<BYTE> extra = fuzz_pick(in, 4) ? std::vector<BYTE>{} : fuzz_bytes(in, 40);
    WORD block_align = fuzz_pick(in, 3) ? 0 : static_cast<WORD>(fuzz_range(in, 0, 9));
    // Replaces the alignment chosen just above in one pick of 16, so values beyond the small range
    // occur too.
    if (fuzz_pick(in, 16) == 0)
        block_align = fuzz_u16(in);
    DWORD average = fuzz_pick(in, 4) ? 0 : fuzz_u32(in);
    return sim::audio_type(rate, channels, bits, tag, extra, block_align, average);
}

// A media type of the kind asked for most of the time, and now and then
// something else: another kind, odd identifiers, a format block cut short
// or grown, raw bytes, a cbFormat that lies.
sim::media_type choose_media_type(fuzz_input &in, bool video) {
    // The type is first built whole and then damaged by independent draws, so several faults can
    // meet in one type. The damage has to come last, as building the type would overwrite it.
    sim::media_type type;
    switch (fuzz_pick(in, 10)) {
    case 0:
        type = video ? choose_audio_type(in) : choose_video_type(in);
        break;
    case 1:
        type = sim::other_type(choose_guid(in, WMMEDIATYPE_Video, WMMEDIATYPE_Audio),
                               choose_guid(in, WMFORMAT_VideoInfo, WMFORMAT_WaveFormatEx),
                               fuzz_bytes(in, 200));
        break;
    default:
        type = video ? choose_video_type(in) : choose_audio_type(in);
        break;
    }
    if (fuzz_pick(in, 8) == 0)
        type.majortype = choose_guid(in, type.majortype, some_guid);
    if (fuzz_pick(in, 8) == 0)
        type.formattype = choose_guid(in, type.formattype, some_guid);
    // Only the block changes, not the format identifier, so the type may name a format whose
    // structure no longer fits in its bytes. Growth adds zeros.
    if (fuzz_pick(in, 8) == 0)
        type.format.resize(static_cast<size_t>(fuzz_range(in, 0, 120)));
    // Unset unless this draw sets it. The claimed length is then any 32-bit value or one below
    // 256, which may come close to the real size.
    if (fuzz_pick(in, 12) == 0)
        type.declared_cb_format = fuzz_pick(in, 2) ? fuzz_u32(in) : fuzz_u8(in);
    type.sample_size = fuzz_pick(in, 4) ? type.sample_size : fuzz_u32(in);
    return type;
}

// The size most samples of a stream have: what its output type says,
// padded rows, or anything.
DWORD choose_sample_bytes(fuzz_input &in, const sim::media_type &type, bool video) {
    DWORD natural = video ? sim::video_info(type).bmiHeader.biSizeImage : 4096;
    if (!video) {
        WORD align = sim::wave_format(type).nBlockAlign;
        // A whole number of sample frames: alignment 4 and a draw of 441 give 1764 bytes. The
        // largest product, 65535 * 1024, still fits in a DWORD. With alignment 0 the size stays at
        // 4096 rather than becoming 0.
        natural = align ? align * static_cast<DWORD>(fuzz_range(in, 1, 1024)) : 4096;
    }
    switch (fuzz_pick(in, 6)) {
    case 0:
        return 0;
    case 1:
        return static_cast<DWORD>(fuzz_range(in, 1, 70000));
    case 2: {
        // Each row padded to 4 bytes.
        VIDEOINFOHEADER info = sim::video_info(type);
        // Bits are rounded up to whole bytes per pixel, so 12 bits count as 2 bytes. The product
        // is made in 64 bits because the width may be near INT32_MAX.
        int64_t row =
            static_cast<int64_t>(info.bmiHeader.biWidth) * ((info.bmiHeader.biBitCount + 7) / 8);
        // Widened before the negation, since INT32_MIN has no positive counterpart in 32 bits. A
        // negative height marks a top-down picture and still has that many rows.
        int64_t rows = info.bmiHeader.biHeight < 0 ? -static_cast<int64_t>(info.bmiHeader.biHeight)
                                                   : info.bmiHeader.biHeight;
        // With both factors below 2^20 the padded product stays within 2^40 and cannot overflow. A
        // row of no bytes or of negative width has no padded size, so the natural one is used.
        if (row <= 0 || row >= (1 << 20) || rows >= (1 << 20))
            return natural;
        // Rounds the row up to a multiple of 4: 5 pixels of 24 bits are 15 bytes, padded to 16, so
        // 10 rows take 160 bytes.
        int64_t padded = ((row + 3) & ~int64_t{3}) * rows;
        return padded < (1 << 20) ? static_cast<DWORD>(padded) : natural;
    }
    default:
        return natural;
    }
}

// Keeps a timeline's bytes within what a fuzzer run can afford.
constexpr size_t timeline_budget = 256 << 10;

// Makes the samples from the stream's output type, so that type must be final by now. Two of three
// picks give evenly built samples from the sim's helpers; the third makes each sample by hand with
// times that can jump.
std::vector<sim::sample> choose_timeline(fuzz_input &in, const sim::media_type &type, bool video) {
    uint32_t count =
        static_cast<uint32_t>(fuzz_pick(in, 4) ? fuzz_range(in, 0, 12) : fuzz_range(in, 0, 60));
    DWORD bytes = choose_sample_bytes(in, type, video);
    // The count is tested first because it is the divisor. Twelve samples may have at most 262144
    // / 12 = 21845 bytes each.
    if (count && bytes > timeline_budget / count)
        bytes = static_cast<DWORD>(timeline_budget / count);
    std::vector<sim::sample> samples;
    if (fuzz_pick(in, 3)) {
        if (video) {
            double fps = fuzz_pick(in, 4) ? 25.0 : choose_rate(in);
            // Written as a negated range so that a NaN, for which both comparisons are false, also
            // falls back to 25. Zero, negative, infinite and extreme rates go the same way.
            if (!(fps > 1e-3 && fps < 1e9))
                fps = 25.0;
            samples = sim::video_frames(count, fps, bytes, fuzz_pick(in, 4) ? 0 : fuzz_u8(in));
        } else {
            DWORD rate = sim::wave_format(type).nSamplesPerSec;
            WORD align = sim::wave_format(type).nBlockAlign;
            // Damaged or odd types may say 0 for either value, so both get a usable substitute
            // here while the type itself keeps its 0.
            samples = sim::audio_buffers(count, bytes, rate ? rate : 44100, align ? align : 4);
        }
    } else {
        QWORD time = fuzz_pick(in, 4) ? 0 : fuzz_u64(in);
        for (uint32_t i = 0; i < count; i++) {
            sim::sample s;
            s.time = time;
            s.duration = fuzz_pick(in, 2) ? 400000 : fuzz_u64(in);
            s.flags = fuzz_pick(in, 4) ? 0 : fuzz_u32(in);
            // The upper bound is at least 4096, so a hand-made sample can be larger than `bytes`.
            // Even 60 samples of 4096 come to 245760 bytes, still within the budget.
            DWORD length =
                fuzz_pick(in, 2) ? bytes : fuzz_range(in, 0, bytes < 4096 ? 4096 : bytes);
            s.data = sim::pattern_bytes(i, length);
            samples.push_back(std::move(s));
            switch (fuzz_pick(in, 4)) {
            case 0:
                time = fuzz_u64(in);
                break;
            case 1:
                // Times are unsigned, so a step back from near 0 wraps to a huge time: 0 minus 1
                // becomes 2^64 - 1. Going back at all gives samples out of time order.
                time -= fuzz_u16(in);
                break;
            default:
                time += fuzz_u32(in) % 2000000;
                break;
            }
        }
    }
    // Now and then one sample out of place.
    if (!samples.empty() && fuzz_pick(in, 4) == 0) {
        sim::sample &odd = samples[fuzz_pick(in, static_cast<uint32_t>(samples.size()))];
        // The list is not sorted again, so the sample keeps its place while its time may
        // contradict its neighbours'. Its new size is not held to the budget, but only one sample
        // is affected.
        odd.time = fuzz_pick(in, 2) ? 0 : fuzz_u64(in);
        if (fuzz_bool(in))
            odd.data.resize(fuzz_range(in, 0, 8192));
    }
    return samples;
}

// Builds one stream in dependent steps: kind, output type, samples from that type, then a maximum
// size from those samples. The type can still be of the other kind, as choose_media_type may swap
// it.
sim::stream choose_stream(fuzz_input &in, size_t index) {
    sim::stream s;
    bool video = fuzz_bool(in);
    // Usually counts from 1 by position; otherwise any number, which can be 0 or equal to another
    // stream's.
    s.number = fuzz_pick(in, 6) ? static_cast<WORD>(index + 1) : fuzz_u16(in);
    if (fuzz_pick(in, 6) == 0)
        s.output = fuzz_pick(in, 2) ? fuzz_u8(in) % 4 : fuzz_u32(in);
    s.output_type = choose_media_type(in, video);
    s.samples = choose_timeline(in, s.output_type, video);
    // Measured from the finished samples, since choose_timeline may cut or grow them away from the
    // type's size. It stays 0 when there are none.
    DWORD largest = 0;
    for (const sim::sample &sample : s.samples)
        largest = std::max(largest, static_cast<DWORD>(sample.data.size()));
    // Decides how truthful the announced maximum is. Two of the five picks tell the real one; the
    // others say 0, an unrelated number below 2^22, or half the real one, so that a largest sample
    // of 1000 bytes is announced as 500.
    switch (fuzz_pick(in, 5)) {
    case 0:
        s.max_output_sample_size = 0;
        break;
    case 1:
        s.max_output_sample_size = fuzz_u32(in) % (1 << 22);
        break;
    case 2:
        s.max_output_sample_size = largest / 2;
        break;
    default:
        s.max_output_sample_size = largest;
        break;
    }
    return s;
}

sim::detector_stream choose_detector_stream(fuzz_input &in, const sim::file &f, size_t index) {
    sim::detector_stream d;
    // Starts from what the file's stream really is, so that the detector normally agrees with the
    // reader. Past the last stream there is nothing to agree with and the kind is drawn freely.
    bool video = index < f.streams.size()
                     ? f.streams[index].output_type.majortype == WMMEDIATYPE_Video
                     : fuzz_bool(in);
    // One pick in eight makes the detector contradict the stream's own type.
    if (fuzz_pick(in, 8) == 0)
        video = !video;
    d.majortype = fuzz_pick(in, 10) ? (video ? MEDIATYPE_Video : MEDIATYPE_Audio)
                                    : choose_guid(in, MEDIATYPE_Video, some_guid);
    d.media_type_fails = fuzz_pick(in, 10) == 0;
    if (fuzz_pick(in, 8))
        d.frame_rate = choose_rate(in);
    // Mostly quarter steps, a draw of 7 giving 1.75. The other values come from choose_rate for
    // its negatives, infinities and NaN. When the outer pick is 0 the field keeps its default.
    if (fuzz_pick(in, 8))
        d.length =
            fuzz_pick(in, 3) ? static_cast<double>(fuzz_range(in, 0, 40)) / 4 : choose_rate(in);
    // Copies the stream's format block with any damage done to it, or takes raw bytes, or leaves
    // the default.
    if (index < f.streams.size() && fuzz_pick(in, 3))
        d.format = f.streams[index].output_type.format;
    else if (fuzz_bool(in))
        d.format = fuzz_bytes(in, 120);
    d.with_unknown = fuzz_pick(in, 4) == 0;
    return d;
}

void choose_attributes(fuzz_input &in, sim::file &f) {
    if (fuzz_pick(in, 6))
        sim::set_qword_attribute(f, "Duration",
                                 fuzz_pick(in, 3) ? fuzz_range(in, 0, 100000000) : fuzz_u64(in));
    // A true value is TRUE in five of six picks; the sixth stores any 32-bit number, so readers
    // may meet a BOOL that is neither 0 nor 1.
    if (fuzz_pick(in, 8))
        sim::set_bool_attribute(f, "Seekable", fuzz_pick(in, 6) ? TRUE : fuzz_u32(in));
    uint32_t more = fuzz_pick(in, 6);
    for (uint32_t i = 0; i < more; i++) {
        const char *name = attribute_names[fuzz_pick(in, 9)];
        // The draw goes up to 7, one past WMT_TYPE_GUID, so an unknown type occurs as well.
        WMT_ATTR_DATATYPE type = static_cast<WMT_ATTR_DATATYPE>(fuzz_pick(in, 8));
        // Half of the strings go this way as text. The rest fall to the raw branch, where the
        // bytes may lack a terminator or have an odd length, and where the size need not suit a
        // number type either.
        if (type == WMT_TYPE_STRING && fuzz_bool(in))
            sim::set_string_attribute(f, name, fuzz_text(in, 600));
        else
            sim::set_attribute(f, name, type, fuzz_bytes(in, 700),
                               fuzz_pick(in, 8) ? 0 : fuzz_u16(in));
    }
}

// Adds the file to the sim and fills it in place through the reference. The attributes and streams
// describe what the reader finds; the detector's answers are chosen separately, so the two can
// disagree.
void choose_file(fuzz_input &in, const std::string &name) {
    sim::file &f = sim::add_file(name);
    choose_attributes(in, f);
    size_t streams = fuzz_pick(in, 4) ? fuzz_range(in, 1, 2) : fuzz_range(in, 0, 5);
    for (size_t i = 0; i < streams; i++)
        f.streams.push_back(choose_stream(in, i));
    sim::detector_answers &d = f.detector;
    d.refuse_filename = fuzz_pick(in, 16) == 0;
    d.output_streams_fails = fuzz_pick(in, 16) == 0;
    // An explicit stream count, possibly negative, that need not match the detector streams added
    // below.
    if (fuzz_pick(in, 10) == 0)
        d.output_streams =
            static_cast<LONG>(fuzz_pick(in, 2) ? fuzz_range(in, -2, 6) : fuzz_u32(in));
    // Must follow the stream loop, because choose_detector_stream looks at f.streams to imitate
    // them. One pick in four draws its own count, so the detector may know more or fewer streams
    // than the file has.
    size_t detected = fuzz_pick(in, 4) ? streams : fuzz_range(in, 0, 4);
    for (size_t i = 0; i < detected; i++)
        d.streams.push_back(choose_detector_stream(in, f, i));
    f.complete = fuzz_pick(in, 16) != 0;
}

std::u16string choose_codec_name(fuzz_input &in) {
    std::u16string name;
    size_t length = fuzz_pick(in, 8) ? fuzz_range(in, 0, 30) : fuzz_range(in, 250, 300);
    // Letters cycle from A to Z, so index 27 gives B again. Each fourth pick takes any 16-bit unit
    // instead, which can be a zero inside the name or half of a surrogate pair.
    for (size_t i = 0; i < length; i++)
        name.push_back(fuzz_pick(in, 4) ? static_cast<char16_t>('A' + i % 26) : fuzz_u16(in));
    return name;
}

// Changes the sim's catalogue in place, video first and then audio. Without the clear, the new
// codecs mix with those installed before; with it and a count of 0, that catalogue is empty.
void choose_codecs(fuzz_input &in) {
    if (fuzz_pick(in, 3))
        return; // the default catalogue
    for (int kind = 0; kind < 2; kind++) {
        bool video = kind == 0;
        std::vector<sim::codec> &codecs = video ? sim::video_codecs() : sim::audio_codecs();
        if (fuzz_pick(in, 2))
            codecs.clear();
        uint32_t count = fuzz_pick(in, 4);
        for (uint32_t i = 0; i < count; i++) {
            sim::codec c;
            c.name = choose_codec_name(in);
            uint32_t formats = fuzz_pick(in, 5);
            // Up to four formats; a codec with none is possible too.
            for (uint32_t k = 0; k < formats; k++) {
                sim::media_type type = choose_media_type(in, video);
                // The writer hands a codec's format back to the runtime as
                // it came; a runtime that claimed more format bytes than it
                // gave would read past its own block then.
                if (type.declared_cb_format && *type.declared_cb_format > type.format.size())
                    type.declared_cb_format = static_cast<ULONG>(type.format.size());
                // Half of the video formats get a Windows Media code, as most drawn types would
                // otherwise say BI_RGB. Audio is treated likewise below.
                if (video && fuzz_pick(in, 2)) {
                    VIDEOINFOHEADER info = sim::video_info(type);
                    info.bmiHeader.biCompression =
                        fuzz_bool(in) ? sim::FOURCC_WMV1 : sim::FOURCC_WMV2;
                    sim::set_video_info(type, info);
                }
                if (!video && fuzz_pick(in, 2)) {
                    WAVEFORMATEX format = sim::wave_format(type);
                    format.wFormatTag = sim::WAVE_FORMAT_WMAUDIO2;
                    sim::set_wave_format(type, format);
                }
                c.formats.push_back(std::move(type));
            }
            // The bound is one more than the size, which allows the end as a position and keeps it
            // above 0 when the catalogue is empty.
            codecs.insert(codecs.begin() + fuzz_pick(in, static_cast<uint32_t>(codecs.size() + 1)),
                          std::move(c));
        }
    }
}

HRESULT choose_result(fuzz_input &in) {
    const HRESULT usual[] = {E_FAIL,
                             E_OUTOFMEMORY,
                             E_POINTER,
                             E_NOTIMPL,
                             E_INVALIDARG,
                             NS_E_NO_MORE_SAMPLES,
                             sim::ASF_E_NOTFOUND,
                             sim::ASF_E_BUFFERTOOSMALL,
                             static_cast<HRESULT>(0x80000000),
                             static_cast<HRESULT>(0xFFFFFFFF)};
    // Failures only: a call that reports success has done its work.
    uint32_t choice = fuzz_pick(in, 12);
    // Setting the top bit makes any number a failure code: 5 becomes 0x80000005.
    return choice < 10 ? usual[choice] : static_cast<HRESULT>(fuzz_u32(in) | 0x80000000u);
}

} // namespace

// Sets process-wide answers first, then the catalogue and the files. Each global fault is drawn
// rarely, since a missing module or entry point can end a run before the files matter.
std::vector<std::string> script_runtime(fuzz_input &in) {
    if (fuzz_pick(in, 32) == 0)
        sim::set_module_present(false);
    if (fuzz_pick(in, 32) == 0) {
        const char *entries[] = {"WMCreateSyncReader", "WMCreateIndexer", "WMCreateWriter",
                                 "WMCreateProfileManager"};
        sim::remove_entry_point(entries[fuzz_pick(in, 4)]);
    }
    if (fuzz_pick(in, 16) == 0) {
        // S_FALSE is a success code, so a CoInitialize that succeeds with an unusual answer is
        // covered along with the failing ones.
        const HRESULT results[] = {S_FALSE, E_FAIL, static_cast<HRESULT>(0x80010106)};
        sim::set_co_initialize_result(results[fuzz_pick(in, 3)]);
    }
    sim::set_media_detector_registered(fuzz_pick(in, 16) != 0);
    if (fuzz_pick(in, 8) == 0)
        sim::set_stream_number_base(fuzz_u16(in));
    if (fuzz_pick(in, 8) == 0)
        sim::set_decoded_video_bit_count(choose_bit_count(in));
    // The text may be far longer than MAX_PATH.
    if (fuzz_pick(in, 8) == 0)
        sim::set_temp_path(fuzz_text(in, 5000));
    choose_codecs(in);

    std::vector<std::string> names = {"clip.wmv", "other.wmv", "out.wmv", "missing.wmv"};
    // At most two files are added, so the last two names have no file when the host starts:
    // opening them meets a missing one, and "out.wmv" is free for creating.
    uint32_t files = fuzz_pick(in, 4) ? 1 : fuzz_pick(in, 3);
    for (uint32_t i = 0; i < files; i++)
        choose_file(in, names[i]);
    return names;
}

// Called after the runtime is scripted and before the library loads, so that the calls made during
// loading can fail too. Zero or one failure is usual, and up to four can combine.
void script_failures(fuzz_input &in) {
    uint32_t count = fuzz_pick(in, 3) ? fuzz_pick(in, 2) : fuzz_pick(in, 5);
    for (uint32_t i = 0; i < count; i++) {
        // The bound is computed from the table, so an added operation is picked up without further
        // changes.
        const char *name = operations[fuzz_pick(in, sizeof operations / sizeof *operations)];
        // Ordinals start at 1. Three of four picks stay within the first four calls, a byte of 6
        // giving 1 + 2 = 3; the rest reach up to 256, which only often repeated operations get to.
        int ordinal = fuzz_pick(in, 4) ? 1 + fuzz_u8(in) % 4 : 1 + fuzz_u8(in);
        HRESULT result = choose_result(in);
        bool from_then_on = fuzz_pick(in, 8) == 0;
        if (std::getenv("TESSRA_FUZZ_TRACE"))
            std::fprintf(stderr, "failing call %d%s of %s with 0x%08X\n", ordinal,
                         from_then_on ? " and on" : "", name, static_cast<unsigned>(result));
        if (from_then_on)
            sim::fail_from(name, ordinal, result);
        else
            sim::fail(name, ordinal, result);
    }
}

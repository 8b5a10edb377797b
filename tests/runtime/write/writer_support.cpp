/*
 * Builds profiles from the codec catalogue and feeds a writer with generated frames and PCM. Each
 * stream starts as a catalogue format fetched into one block of bytes; add_video rewrites that
 * block while add_audio only reads it, and both end in add_configured, which joins it to the
 * profile. prepare creates the writer and fills the profile, begin carries on until writing has
 * begun, and only then does write succeed. Failures come back as a stream number of 0 or in
 * begun_writer::result.
 */
#include "writer_support.h"

#include "tone.h"
#include "media_tools.h"

#include <cstring>

namespace {

// The manager is released on return; the reference that QueryInterface put in `info` keeps the
// object alive.
HRESULT codec_info(com<IWMCodecInfo> &info) {
    com<IWMProfileManager> manager;
    HRESULT hr = ffrt::create_profile_manager(manager.out());
    if (FAILED(hr))
        return hr;
    return query(manager.p, IID_IWMCodecInfo, info);
}

// A codec format's configuration and its media type as one block; false
// when a step fails or the type has no format bytes.
bool codec_format(REFGUID kind, DWORD codec, DWORD format, com<IWMStreamConfig> &config,
                  std::vector<BYTE> &block) {
    com<IWMCodecInfo> info;
    com<IWMMediaProps> props;
    DWORD size = 0;
    // The chain stops at the first failure, so each step can rely on the pointer filled before it.
    // The last call passes no buffer and only asks for the size.
    if (FAILED(codec_info(info)) ||
        FAILED(info->GetCodecFormat(kind, codec, format, config.out())) ||
        FAILED(query(config.p, IID_IWMMediaProps, props)) ||
        FAILED(props->GetMediaType(nullptr, &size)))
        return false;
    block.assign(size, 0);
    auto *type = reinterpret_cast<WM_MEDIA_TYPE *>(block.data());
    // The size is tested before pbFormat is read, so a block too short for the structure is never
    // looked into. pbFormat is a raw address, so callers edit the block where it lies and don't
    // resize it.
    return SUCCEEDED(props->GetMediaType(type, &size)) && size >= sizeof *type && type->pbFormat;
}

// Numbers, names and adds a configuration whose media type is `block`.
WORD add_configured(IWMProfile *profile, IWMStreamConfig *config, std::vector<BYTE> &block,
                    const char16_t *name, DWORD bitrate) {
    auto *type = reinterpret_cast<WM_MEDIA_TYPE *>(block.data());
    com<IWMStreamConfig> scratch;
    WORD number = 0;
    com<IWMMediaProps> props;
    // `scratch` only supplies the next free number and never joins the profile. AddStream comes
    // last, so a failure in an earlier step adds no stream.
    if (FAILED(profile->CreateNewStream(type->majortype, scratch.out())) ||
        FAILED(scratch->GetStreamNumber(&number)) || FAILED(config->SetStreamNumber(number)) ||
        FAILED(config->SetStreamName(name)) || FAILED(config->SetConnectionName(u"tessra")) ||
        FAILED(config->SetBitrate(bitrate)) || FAILED(query(config, IID_IWMMediaProps, props)) ||
        FAILED(props->SetMediaType(type)) || FAILED(profile->AddStream(config)))
        return 0;
    return number;
}

} // namespace

std::string scratch_file(const std::string &name) {
    return media::scratch_path(name);
}

DWORD video_codec_index(DWORD fourcc) {
    const auto &codecs = ffrt::video_codecs();
    for (size_t i = 0; i < codecs.size(); i++)
        if (codecs[i]->fourcc == fourcc)
            return static_cast<DWORD>(i);
    // A miss gives the index one past the last codec, which can't be confused with codec 0.
    return static_cast<DWORD>(codecs.size());
}

DWORD audio_codec_index(WORD format_tag) {
    const auto &codecs = ffrt::audio_codecs();
    for (size_t i = 0; i < codecs.size(); i++)
        if (codecs[i]->format_tag == format_tag)
            return static_cast<DWORD>(i);
    return static_cast<DWORD>(codecs.size());
}

WORD add_video(IWMProfile *profile, const video_request &request) {
    com<IWMStreamConfig> config;
    std::vector<BYTE> block;
    com<IWMVideoMediaProps> props;
    if (!codec_format(WMMEDIATYPE_Video, video_codec_index(request.fourcc), 0, config, block) ||
        FAILED(query(config.p, IID_IWMVideoMediaProps, props)))
        return 0;
    auto *type = reinterpret_cast<WM_MEDIA_TYPE *>(block.data());
    VIDEOINFOHEADER video;
    // Edited in a local copy, since the format bytes carry no alignment promise; copying back
    // leaves whatever follows the header untouched.
    std::memcpy(&video, type->pbFormat, sizeof video);
    video.rcSource = video.rcTarget = RECT{0, 0, request.width, request.height};
    video.dwBitRate = request.bitrate;
    video.AvgTimePerFrame = request.frame_duration;
    video.bmiHeader.biWidth = request.width;
    video.bmiHeader.biHeight = request.height;
    std::memcpy(type->pbFormat, &video, sizeof video);
    // Set before the stream is added, because later changes to a configuration need
    // ReconfigStream. The spacing is in 100 ns units: 50000000 is 5 s, or 125 frames at 25 fps.
    if (FAILED(props->SetQuality(50)) || FAILED(props->SetMaxKeyFrameSpacing(50000000)))
        return 0;
    return add_configured(profile, config.p, block, u"Video Stream", request.bitrate);
}

WORD add_audio(IWMProfile *profile, WORD format_tag, DWORD format_index) {
    com<IWMStreamConfig> config;
    std::vector<BYTE> block;
    if (!codec_format(WMMEDIATYPE_Audio, audio_codec_index(format_tag), format_index, config,
                      block))
        return 0;
    WAVEFORMATEX wave;
    std::memcpy(&wave, reinterpret_cast<WM_MEDIA_TYPE *>(block.data())->pbFormat, sizeof wave);
    // The format counts bytes and the stream bits: 4000 bytes a second become 32000.
    return add_configured(profile, config.p, block, u"Audio Stream", wave.nAvgBytesPerSec * 8);
}

void prepare(begun_writer &w, const std::vector<video_request> &video,
             const std::vector<std::pair<WORD, DWORD>> &audio) {
    com<IWMProfileManager> manager;
    w.result = ffrt::create_writer(nullptr, w.writer.out());
    if (SUCCEEDED(w.result))
        w.result = ffrt::create_profile_manager(manager.out());
    if (SUCCEEDED(w.result))
        w.result = manager->CreateEmptyProfile(WMT_VER_9_0, w.profile.out());
    if (FAILED(w.result))
        return;
    // Video goes in before audio, so one of each become streams 1 and 2, written through inputs 0
    // and 1. A failed stream doesn't end the loops, and later successes don't clear its E_FAIL.
    for (const video_request &v : video)
        if (!add_video(w.profile.p, v))
            w.result = E_FAIL;
    for (const auto &a : audio)
        if (!add_audio(w.profile.p, a.first, a.second))
            w.result = E_FAIL;
}

void begin(begun_writer &w, const std::string &path, const std::vector<video_request> &video,
           const std::vector<std::pair<WORD, DWORD>> &audio) {
    prepare(w, video, audio);
    // Widens byte by byte, so the path has to be ASCII.
    std::u16string name(path.begin(), path.end());
    if (SUCCEEDED(w.result))
        w.result = w.writer->SetProfile(w.profile.p);
    // BeginWriting is refused until both the profile and the file name are set.
    if (SUCCEEDED(w.result))
        w.result = w.writer->SetOutputFilename(name.c_str());
    if (SUCCEEDED(w.result))
        w.result = w.writer->BeginWriting();
}

HRESULT write(IWMWriter *writer, DWORD input, QWORD time, const std::vector<uint8_t> &bytes) {
    com<INSSBuffer> sample;
    HRESULT hr = writer->AllocateSample(static_cast<DWORD>(bytes.size()), sample.out());
    if (FAILED(hr))
        return hr;
    BYTE *memory = nullptr;
    DWORD length = 0;
    hr = sample->GetBufferAndLength(&memory, &length);
    if (FAILED(hr))
        return hr;
    // An empty vector's data() may be null, which memcpy doesn't allow even for zero bytes.
    if (!bytes.empty())
        std::memcpy(memory, bytes.data(), bytes.size());
    hr = sample->SetLength(static_cast<DWORD>(bytes.size()));
    if (FAILED(hr))
        return hr;
    return writer->WriteSample(input, time, 0, sample.p);
}

// Rows are packed without padding, which fits a DIB's four-byte row alignment when the row length
// is a multiple of 4, as with 160 * 3 = 480. A fourth byte stays 0.
std::vector<uint8_t> dib_frame(const video_request &request, int bytes_per_pixel, int index) {
    std::vector<uint8_t> frame(static_cast<size_t>(request.width) * request.height *
                               bytes_per_pixel);
    for (LONG y = 0; y < request.height; y++)
        for (LONG x = 0; x < request.width; x++) {
            uint8_t *p = &frame[(static_cast<size_t>(y) * request.width + x) * bytes_per_pixel];
            // Wraps at 256: x = 100 and index = 20 give 280, stored as 24. Each further index
            // moves this ramp two pixels, so the picture changes smoothly.
            p[0] = static_cast<uint8_t>(x * 2 + index * 4);
            p[1] = static_cast<uint8_t>(y * 2 + index);
            p[2] = static_cast<uint8_t>(128 + (x + y + index) % 64);
        }
    return frame;
}

// `first` lets consecutive buffers continue one tone. `count` is per channel: 22050 in stereo make
// 44100 samples, or 88200 bytes.
std::vector<uint8_t> tone_bytes(int rate, int channels, int64_t first, int64_t count) {
    std::vector<int16_t> pcm = tone::pcm(rate, channels, first, count);
    std::vector<uint8_t> bytes(pcm.size() * 2);
    if (!bytes.empty())
        std::memcpy(bytes.data(), pcm.data(), bytes.size());
    return bytes;
}

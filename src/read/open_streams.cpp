#include "read/open_steps.h"

#include "read/measure.h"
#include "read/output_media_type.h"

#include <cstring>

namespace {

// Selects the stream and asks for its decoded samples, in the output's
// format.
bool select_decoded(IWMSyncReader *reader, WORD stream) {
    WMT_STREAM_SELECTION selection = WMT_ON;
    if (FAILED(reader->SetStreamsSelected(1, &stream, &selection)))
        return false;
    return SUCCEEDED(reader->SetReadStreamSamples(stream, FALSE));
}

void accept_video(wm_handle *handle, WORD stream, DWORD output, const output_media_type &type) {
    if (!select_decoded(handle->reader, stream))
        return;
    if (!IsEqualGUID(type.block->formattype, WMFORMAT_VideoInfo))
        return;
    const BYTE *format = output_media_type_format(&type, sizeof(VIDEOINFOHEADER));
    if (!format)
        return;
    VIDEOINFOHEADER info;
    std::memcpy(&info, format, sizeof info);
    handle->video.width = info.bmiHeader.biWidth;
    handle->video.height = info.bmiHeader.biHeight; // negative for top-down rows; kept as given
    handle->video.bits_per_pixel = info.bmiHeader.biBitCount;
    handle->video.bytes_per_pixel = (info.bmiHeader.biBitCount + 7) / 8;
    if (handle->video.width == 0 || handle->video.height == 0)
        return;
    handle->video.video_stream = stream;
    measure_video_stream(handle, output);
}

void accept_audio(wm_handle *handle, WORD stream, DWORD output, const output_media_type &type) {
    if (!select_decoded(handle->reader, stream))
        return;
    if (!IsEqualGUID(type.block->formattype, WMFORMAT_WaveFormatEx))
        return;
    const BYTE *format = output_media_type_format(&type, sizeof(WAVEFORMATEX));
    if (!format)
        return;
    DWORD max_size = 0;
    if (FAILED(handle->reader->GetMaxOutputSampleSize(output, &max_size)))
        return;
    handle->audio.audio_buffer_size = max_size;
    // Only the 18-byte header: what follows it in the block is not ours.
    std::memcpy(&handle->audio.wave_format, format, sizeof(WAVEFORMATEX));
    handle->audio.channels = handle->audio.wave_format.nChannels;
    handle->audio.sample_rate = handle->audio.wave_format.nSamplesPerSec;
    handle->audio.bits_per_sample = handle->audio.wave_format.wBitsPerSample;
    handle->audio.block_align = handle->audio.wave_format.nBlockAlign;
    // Wider sample frames (24-bit stereo, 16-bit beyond two channels) are
    // not read.
    if (handle->audio.block_align < 1 || handle->audio.block_align > 4)
        return;
    handle->audio.audio_stream = stream;
    measure_audio_stream(handle, output);
}

// Accepts a stream of its kind over the fields the earlier ones left. A
// stream refused part-way after an earlier one of its kind proved usable
// must not leave its values beside that stream's output number: the
// reading calls would then serve the usable stream with the refused one's
// stream number, geometry or sample frame size (a block alignment of 0
// above all). Its values are put back; a refused stream with no usable one
// before it keeps what it stored. The output number is -1 while the
// acceptance runs, so that only this stream's own measurement can set it. video_always_seek is not
// put back: once set it holds for the handle's life, and seeking before every read serves any
// stream.
void accept_video_keeping_usable(wm_handle *handle, WORD stream, DWORD output,
                                 const output_media_type &type) {
    video_values before = handle->video;
    handle->video.video_output = -1;
    accept_video(handle, stream, output, type);
    if (handle->video.video_output == -1 && before.video_output != -1)
        handle->video = before;
}

void accept_audio_keeping_usable(wm_handle *handle, WORD stream, DWORD output,
                                 const output_media_type &type) {
    audio_values before = handle->audio;
    handle->audio.audio_output = -1;
    accept_audio(handle, stream, output, type);
    if (handle->audio.audio_output == -1 && before.audio_output != -1)
        handle->audio = before;
}

// The stream number of profile stream `index`, or false.
bool stream_number(IWMProfile *profile, DWORD index, WORD *number) {
    IWMStreamConfig *config = nullptr;
    if (FAILED(profile->GetStream(index, &config)) || !config)
        return false;
    *number = 0;
    HRESULT hr = config->GetStreamNumber(number);
    config->Release();
    return SUCCEEDED(hr);
}

} // namespace

void visit_stream(wm_handle *handle, IWMProfile *profile, DWORD index) {
    WORD stream = 0;
    if (!stream_number(profile, index, &stream))
        return;
    DWORD output = 0;
    if (FAILED(handle->reader->GetOutputNumberForStream(stream, &output)))
        return;
    IWMOutputMediaProps *props = nullptr;
    if (FAILED(handle->reader->GetOutputProps(output, &props)) || !props)
        return;
    output_media_type type;
    if (!output_media_type_fetch(props, &type))
        return;
    if (IsEqualGUID(type.block->majortype, WMMEDIATYPE_Video))
        accept_video_keeping_usable(handle, stream, output, type);
    else if (IsEqualGUID(type.block->majortype, WMMEDIATYPE_Audio))
        accept_audio_keeping_usable(handle, stream, output, type);
    output_media_type_free(&type);
}

// The writer's inputs: the properties object of each (IWMInputMediaProps)
// and the types an input takes. A video input takes the frames of its
// stream's geometry as RGB; an audio input takes integer PCM at any rate
// and channel count, which its encoder converts for the stream's format.
#include "write/write_inputs.h"

#include "object.h"
#include "wmsdk/results.h"

#include <new>

namespace ffrt {
namespace {

class input_props final : public IWMInputMediaProps, public object {
  public:
    explicit input_props(wmrt::media_type type) : type_(std::move(type)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        return wmrt::query_table(
            *this, iid, out,
            {{IID_IUnknown, static_cast<IWMInputMediaProps *>(this)},
             {IID_IWMMediaProps, static_cast<IWMInputMediaProps *>(this)},
             {IID_IWMInputMediaProps, static_cast<IWMInputMediaProps *>(this)}});
    }
    WMRT_REFCOUNTED

    HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE *type, DWORD *size) override {
        return wmrt::get_media_type(type_, type, size);
    }

    HRESULT STDMETHODCALLTYPE SetMediaType(WM_MEDIA_TYPE *type) override {
        if (!type)
            return E_POINTER;
        return wmrt::read_media_type(type, type_);
    }

    const wmrt::media_type &type() const { return type_; }

  private:
    wmrt::media_type type_;
};

bool takes_video(const video_settings &video, const wmrt::media_type &type) {
    if (type.majortype != WMMEDIATYPE_Video || type.formattype != WMFORMAT_VideoInfo ||
        type.format.size() < sizeof(VIDEOINFOHEADER))
        return false;
    const BITMAPINFOHEADER header = wmrt::video_info(type).bmiHeader;
    return header.biCompression == BI_RGB && header.biWidth == video.width &&
           header.biHeight == video.height && (header.biBitCount == 24 || header.biBitCount == 32);
}

// The PCM rates an audio input takes. Below them a sample frame would be
// a great deal of sound to make (one at 1 Hz is a second of the stream);
// above them the resampler's filter grows with the ratio of the rates.
constexpr DWORD lowest_input_rate = 1000;
constexpr DWORD highest_input_rate = 768000;

// Integer PCM, its block alignment that of its channels and bits.
bool read_pcm(const wmrt::media_type &type, audio_settings &audio) {
    if (type.majortype != WMMEDIATYPE_Audio || type.formattype != WMFORMAT_WaveFormatEx ||
        type.format.size() < sizeof(WAVEFORMATEX))
        return false;
    const WAVEFORMATEX wave = wmrt::wave_format(type);
    if (wave.wFormatTag != WAVE_FORMAT_PCM || wave.nSamplesPerSec < lowest_input_rate ||
        wave.nSamplesPerSec > highest_input_rate || wave.nChannels == 0 ||
        wave.nBlockAlign != wave.nChannels * (wave.wBitsPerSample / 8))
        return false;
    audio.input_rate = static_cast<int>(wave.nSamplesPerSec);
    audio.input_channels = wave.nChannels;
    audio.input_bits = wave.wBitsPerSample;
    return true;
}

} // namespace

wmrt::media_type default_input_type(const stream_plan &plan) {
    if (plan.video.codec)
        return wmrt::video_type(plan.video.width, plan.video.height, 24);
    const audio_settings &audio = plan.audio;
    return wmrt::audio_type(static_cast<DWORD>(audio.input_rate),
                            static_cast<WORD>(audio.input_channels),
                            static_cast<WORD>(audio.input_bits));
}

IWMInputMediaProps *make_input_props(const stream_plan &plan) {
    return new (std::nothrow) input_props(default_input_type(plan));
}

HRESULT set_input_type(stream_plan &plan, IWMInputMediaProps *props) {
    auto *ours = dynamic_cast<input_props *>(props);
    if (!ours)
        return E_INVALIDARG;
    if (plan.video.codec)
        return takes_video(plan.video, ours->type()) ? S_OK : wmrt::NS_E_INVALID_INPUT_FORMAT;
    audio_settings audio = plan.audio;
    if (!read_pcm(ours->type(), audio) || audio_input_check(audio) < 0)
        return wmrt::NS_E_INVALID_INPUT_FORMAT;
    plan.audio = audio;
    return S_OK;
}

} // namespace ffrt

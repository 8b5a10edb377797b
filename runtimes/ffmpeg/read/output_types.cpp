// The decoded outputs: RGB24 bottom-up video with rows padded to 4 bytes,
// and 16-bit PCM, mono or stereo, at the stream's rate.
#include "read/output_types.h"

#include "clock.h"
#include "object.h"
#include "read/audio_source.h"
#include "wmsdk/results.h"

#include <new>

namespace ffrt {
namespace {

// Hands out a media type fixed at construction: GetMediaType answers from the stored copy, and
// SetMediaType refuses a non-null type even when it equals that copy.
class output_props final : public IWMOutputMediaProps, public object {
  public:
    explicit output_props(wmrt::media_type type) : type_(std::move(type)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        return wmrt::query_table(
            *this, iid, out,
            {{IID_IUnknown, static_cast<IWMOutputMediaProps *>(this)},
             {IID_IWMMediaProps, static_cast<IWMOutputMediaProps *>(this)},
             {IID_IWMOutputMediaProps, static_cast<IWMOutputMediaProps *>(this)}});
    }
    WMRT_REFCOUNTED

    HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE *type, DWORD *size) override {
        return wmrt::get_media_type(type_, type, size);
    }
    // The output is fixed: RGB24 and 16-bit PCM are what this reader gives.
    HRESULT STDMETHODCALLTYPE SetMediaType(WM_MEDIA_TYPE *type) override {
        return type ? wmrt::NS_E_INVALID_REQUEST : E_POINTER;
    }

  private:
    wmrt::media_type type_;
};

} // namespace

// Rows are rounded up to a multiple of 4 bytes: 5 pixels take 15 bytes, padded to 16, so 5x2 gives
// 32. The 64-bit product is narrowed to DWORD at the end, so the picture must stay below 4 GiB.
DWORD video_output_size(const media_stream &stream) {
    uint64_t stride = (static_cast<uint64_t>(stream.width) * 3 + 3) & ~uint64_t(3);
    return static_cast<DWORD>(stride * static_cast<uint64_t>(stream.height));
}

wmrt::media_type video_output_type(const media_stream &stream) {
    // Stays 0 when the rate is unknown; 25/1 gives 400000 units of 100 ns.
    REFERENCE_TIME per_frame = 0;
    if (stream.frame_rate.num > 0 && stream.frame_rate.den > 0)
        per_frame = av_rescale(clock_rate, stream.frame_rate.den, stream.frame_rate.num);
    // Bits per second of the uncompressed pictures: 640x480 at 25/1 is 921600 * 8 * 25 =
    // 184320000. A denominator of 0 counts as 1, and a result past 32 bits is held at UINT32_MAX.
    DWORD bit_rate = static_cast<DWORD>(std::min<uint64_t>(
        UINT32_MAX, static_cast<uint64_t>(video_output_size(stream)) * 8 * stream.frame_rate.num /
                        std::max(1, stream.frame_rate.den)));
    wmrt::media_type type =
        wmrt::video_type(stream.width, stream.height, 24, BI_RGB, per_frame, bit_rate);
    VIDEOINFOHEADER info = wmrt::video_info(type);
    info.bmiHeader.biSizeImage = video_output_size(stream);
    wmrt::set_video_info(type, info);
    type.sample_size = info.bmiHeader.biSizeImage;
    return type;
}

DWORD audio_output_size(const media_stream &stream) {
    // Two bytes a sample: 2 a frame for mono, 4 for anything else, matching the stereo that
    // audio_output_type declares for other channel counts.
    return static_cast<DWORD>(audio_buffer_frames * (stream.channels == 1 ? 2 : 4));
}

wmrt::media_type audio_output_type(const media_stream &stream) {
    WORD channels = stream.channels == 1 ? 1 : 2;
    return wmrt::audio_type(static_cast<DWORD>(stream.sample_rate), channels, 16);
}

IWMOutputMediaProps *make_output_props(const wmrt::media_type &type) {
    return new (std::nothrow) output_props(type);
}

} // namespace ffrt

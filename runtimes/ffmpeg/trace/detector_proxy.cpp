// The media detector traced: the file it is given, the stream chosen, and
// each stream's media type, frame rate and length.
#include "trace/proxy.h"

#include <new>

namespace ffrt {
namespace trace {
namespace {

// Each method here calls the real detector first, then describes the call, and returns the real
// HRESULT unchanged, so tracing doesn't alter what the host sees. Output values are read only
// after success and through a non-null pointer, since a failed call need not have filled them.
class traced_detector final : public proxy<IMediaDet> {
  public:
    traced_detector(channel where, IMediaDet *real)
        : proxy(where, real, IID_IMediaDet, "IMediaDet") {}

    HRESULT STDMETHODCALLTYPE get_OutputStreams(LONG *count) override {
        HRESULT hr = real_->get_OutputStreams(count);
        call_line line = call("get_OutputStreams");
        line.result(hr);
        if (SUCCEEDED(hr) && count)
            line.add(", %d streams", static_cast<int>(*count));
        return hr;
    }
    HRESULT STDMETHODCALLTYPE put_CurrentStream(LONG stream) override {
        HRESULT hr = real_->put_CurrentStream(stream);
        // An input is logged whether or not the call succeeded, so a refused stream number still
        // shows.
        call("put_CurrentStream").add("%d", static_cast<int>(stream)).result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_StreamLength(double *seconds) override {
        HRESULT hr = real_->get_StreamLength(seconds);
        call_line line = call("get_StreamLength");
        line.result(hr);
        if (SUCCEEDED(hr) && seconds)
            line.add(", %.7f s", *seconds);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE put_Filename(BSTR name) override {
        HRESULT hr = real_->put_Filename(name);
        call("put_Filename").text(name).result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_StreamMediaType(AM_MEDIA_TYPE *type) override {
        HRESULT hr = real_->get_StreamMediaType(type);
        call_line line = call("get_StreamMediaType");
        line.result(hr);
        if (SUCCEEDED(hr) && type)
            line.add(", ").media_type(type);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_FrameRate(double *rate) override {
        HRESULT hr = real_->get_FrameRate(rate);
        call_line line = call("get_FrameRate");
        line.result(hr);
        if (SUCCEEDED(hr) && rate)
            line.add(", %.6f fps", *rate);
        return hr;
    }
};

} // namespace

// Gives null when memory runs out instead of throwing across the COM boundary, so the result needs
// a check before use.
IMediaDet *detector_proxy(channel where, IMediaDet *real) {
    return new (std::nothrow) traced_detector(where, real);
}

} // namespace trace
} // namespace ffrt

// A tracing proxy: an object that stands for one interface of a runtime
// object, owns one reference on it, writes a trace line for every call and
// passes the call on. Whatever interface a call hands out is wrapped in
// turn, so that every call the library makes is seen. The proxy counts its
// own references and is an ffrt::object, so the runtime's count of live
// objects sees it, and it gives its one reference back when its last is
// released.
#ifndef TESSRA_FFMPEG_TRACE_PROXY_H
#define TESSRA_FFMPEG_TRACE_PROXY_H

#include "object.h"
#include "trace/trace_line.h"
#include "wmsdk/wmsdk.h"

namespace ffrt {
namespace trace {

// `pointer`, interface `iid` of a runtime object with one reference, in a
// proxy on channel `where` that takes the reference over. An interface
// without a proxy (or no memory for one) is handed on as it is.
void *wrap(channel where, REFIID iid, void *pointer);

template <typename I> class proxy : public I, public object {
  public:
    proxy(channel where, I *real, REFIID iid, const char *name)
        : where_(where), real_(real), iid_(iid), name_(name) {}
    ~proxy() override { real_->Release(); }

    I *real() const { return real_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        HRESULT hr = real_->QueryInterface(iid, out);
        void *given = SUCCEEDED(hr) && out ? *out : nullptr;
        call("QueryInterface").guid(iid).result(hr).add(", %p", given);
        if (!given)
            return hr;
        if (given == static_cast<void *>(real_) && iid == iid_) {
            // This very interface again: this proxy, one more reference.
            real_->Release();
            add_ref();
            *out = static_cast<I *>(this);
        } else {
            *out = wrap(where_, iid, given);
        }
        return hr;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        ULONG count = add_ref();
        call("AddRef").add(") -> %u", static_cast<unsigned>(count));
        return count;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // The last release deletes this proxy: the line is made first.
        call_line line(where_, real_, name_, "Release");
        ULONG count = release();
        line.add(") -> %u", static_cast<unsigned>(count));
        return count;
    }

  protected:
    call_line call(const char *method) const { return call_line(where_, real_, name_, method); }
    // An interface a call handed out, wrapped on this proxy's channel.
    template <typename J> void hand_out(REFIID iid, HRESULT hr, J **out) const {
        if (SUCCEEDED(hr) && out && *out)
            *out = static_cast<J *>(wrap(where_, iid, static_cast<void *>(*out)));
    }

    const channel where_;
    I *const real_;

  private:
    const IID &iid_;
    const char *const name_;
};

// The runtime object behind `pointer` when it is one of these proxies (the
// runtime's own methods take only their own objects); else `pointer`.
template <typename I> I *real_of(I *pointer) {
    auto *ours = dynamic_cast<proxy<I> *>(pointer);
    return ours ? ours->real() : pointer;
}

// The proxies of each interface, each taking `real`'s reference over; null
// when memory runs out.
IUnknown *unknown_proxy(channel where, IUnknown *real);
IWMSyncReader *reader_proxy(channel where, IWMSyncReader *real);
IWMWriter *writer_proxy(channel where, IWMWriter *real);
IMediaDet *detector_proxy(channel where, IMediaDet *real);
INSSBuffer *sample_proxy(channel where, INSSBuffer *real);
IWMHeaderInfo *header_proxy(channel where, IWMHeaderInfo *real);
IWMHeaderInfo3 *header3_proxy(channel where, IWMHeaderInfo3 *real);
IWMProfile *profile_proxy(channel where, IWMProfile *real);
IWMStreamConfig *stream_config_proxy(channel where, IWMStreamConfig *real);
IWMMediaProps *media_props_proxy(channel where, IWMMediaProps *real);
IWMVideoMediaProps *video_props_proxy(channel where, IWMVideoMediaProps *real);
IWMOutputMediaProps *output_props_proxy(channel where, IWMOutputMediaProps *real);
IWMInputMediaProps *input_props_proxy(channel where, IWMInputMediaProps *real);
IWMProfileManager *profile_manager_proxy(channel where, IWMProfileManager *real);
IWMCodecInfo *codec_info_proxy(channel where, IWMCodecInfo *real);
IWMCodecInfo2 *codec_info2_proxy(channel where, IWMCodecInfo2 *real);

} // namespace trace
} // namespace ffrt

#endif

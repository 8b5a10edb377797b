// The writer traced: its profile and file, its inputs, and each sample with
// its input, time, flags and size. The profile, inputs and samples it is
// handed back are the runtime's own objects behind their proxies.
#include "trace/proxy.h"

#include <new>

namespace ffrt {
namespace trace {
namespace {

// Passes each call to the real writer, then writes a line with the arguments and the outcome, and
// returns the writer's HRESULT unchanged. Interfaces the caller passes in go through `real_of`
// first, so the writer gets its own objects back. Interfaces the writer gives out are logged by
// their real address and then go to `hand_out`. As the line follows the call, a call that does not
// return leaves no line.
class traced_writer final : public proxy<IWMWriter> {
  public:
    traced_writer(channel where, IWMWriter *real)
        : proxy(where, real, IID_IWMWriter, "IWMWriter") {}

    HRESULT STDMETHODCALLTYPE SetProfile(IWMProfile *profile) override {
        // The same unwrapped pointer goes to the writer and into the line, so it can be matched
        // with other lines about that profile.
        IWMProfile *own = real_of(profile);
        HRESULT hr = real_->SetProfile(own);
        call("SetProfile").add("%p", static_cast<void *>(own)).result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetOutputFilename(const WCHAR *name) override {
        HRESULT hr = real_->SetOutputFilename(name);
        call("SetOutputFilename").text(name).result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetInputProps(DWORD input, IWMInputMediaProps **props) override {
        HRESULT hr = real_->GetInputProps(input, props);
        // *props is read only when the call succeeded and `props` is not null; otherwise the line
        // shows a null pointer.
        call("GetInputProps")
            .add("input %u", static_cast<unsigned>(input))
            .result(hr)
            .add(", %p", SUCCEEDED(hr) && props ? static_cast<void *>(*props) : nullptr);
        // Must follow the line: `hand_out` receives the address of the caller's pointer, and the
        // line has to show the object as the writer returned it.
        hand_out(IID_IWMInputMediaProps, hr, props);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetInputProps(DWORD input, IWMInputMediaProps *props) override {
        IWMInputMediaProps *own = real_of(props);
        HRESULT hr = real_->SetInputProps(input, own);
        call("SetInputProps")
            .add("input %u, %p", static_cast<unsigned>(input), static_cast<void *>(own))
            .result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE BeginWriting() override {
        HRESULT hr = real_->BeginWriting();
        call("BeginWriting").result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE EndWriting() override {
        HRESULT hr = real_->EndWriting();
        call("EndWriting").result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE AllocateSample(DWORD size, INSSBuffer **sample) override {
        HRESULT hr = real_->AllocateSample(size, sample);
        call("AllocateSample")
            .add("%u bytes", static_cast<unsigned>(size))
            .result(hr)
            .add(", %p", SUCCEEDED(hr) && sample ? static_cast<void *>(*sample) : nullptr);
        // The line above is already written with the real buffer's address. When the caller gives
        // the sample to WriteSample, `real_of` undoes the wrapping.
        hand_out(IID_INSSBuffer, hr, sample);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE WriteSample(DWORD input, QWORD time, DWORD flags,
                                          INSSBuffer *sample) override {
        INSSBuffer *own = real_of(sample);
        HRESULT hr = real_->WriteSample(input, time, flags, own);
        // The pieces before `result` join into one argument list: input 0 with flags 1 gives
        // "input 0, time ..., flags 0x1, sample ...". The casts make each DWORD fit its %u or %x.
        call("WriteSample")
            .add("input %u, time ", static_cast<unsigned>(input))
            .time(time)
            .add(", flags 0x%x, sample %p", static_cast<unsigned>(flags), static_cast<void *>(own))
            .result(hr);
        return hr;
    }
};

} // namespace

// Returns null when memory runs out; `wrap` then gives the caller the real writer, untraced.
IWMWriter *writer_proxy(channel where, IWMWriter *real) {
    return new (std::nothrow) traced_writer(where, real);
}

} // namespace trace
} // namespace ffrt

// Samples traced by their size, never their contents.
#include "trace/proxy.h"

#include <new>

namespace ffrt {
namespace trace {
namespace {

// The buffer pointer is passed through as it is, so the caller reads and writes the runtime's
// memory directly and those accesses leave no trace.
class traced_sample final : public proxy<INSSBuffer> {
  public:
    traced_sample(channel where, INSSBuffer *real)
        : proxy(where, real, IID_INSSBuffer, "INSSBuffer") {}

    HRESULT STDMETHODCALLTYPE SetLength(DWORD length) override {
        HRESULT hr = real_->SetLength(length);
        call("SetLength").add("%u bytes", static_cast<unsigned>(length)).result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE **buffer, DWORD *length) override {
        HRESULT hr = real_->GetBufferAndLength(buffer, length);
        call_line line = call("GetBufferAndLength");
        line.result(hr);
        // Only the length is added, and only if the caller asked for it; with a null `length` the
        // line ends at the result.
        if (SUCCEEDED(hr) && length)
            line.add(", %u bytes", static_cast<unsigned>(*length));
        return hr;
    }
};

} // namespace

// On null, `real` has not been released and still belongs to the caller.
INSSBuffer *sample_proxy(channel where, INSSBuffer *real) {
    return new (std::nothrow) traced_sample(where, real);
}

} // namespace trace
} // namespace ffrt

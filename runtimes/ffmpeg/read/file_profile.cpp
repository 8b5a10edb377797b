// The stream configurations that the profile of an open file hands out:
// one per video or audio stream, read-only.
#include "read/file_profile.h"

#include "object.h"
#include "wmsdk/results.h"

#include <new>

namespace ffrt {
namespace {

// The number is set once at construction and no setter writes it, so what GetStreamNumber gives
// stays the same for the object's life.
class stream_config final : public IWMStreamConfig, public object {
  public:
    explicit stream_config(WORD number) : number_(number) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        // Both ids lead to the same base pointer, which keeps COM's identity rule: asking for
        // IUnknown must give one address however often it is asked.
        return wmrt::query_table(*this, iid, out,
                                 {{IID_IUnknown, static_cast<IWMStreamConfig *>(this)},
                                  {IID_IWMStreamConfig, static_cast<IWMStreamConfig *>(this)}});
    }
    WMRT_REFCOUNTED

    HRESULT STDMETHODCALLTYPE GetStreamNumber(WORD *number) override {
        if (!number)
            return E_POINTER;
        *number = number_;
        return S_OK;
    }
    // A file's configuration is read-only.
    HRESULT STDMETHODCALLTYPE SetStreamNumber(WORD) override { return wmrt::NS_E_INVALID_REQUEST; }
    HRESULT STDMETHODCALLTYPE SetStreamName(LPCWSTR) override { return wmrt::NS_E_INVALID_REQUEST; }
    HRESULT STDMETHODCALLTYPE SetConnectionName(LPCWSTR) override {
        return wmrt::NS_E_INVALID_REQUEST;
    }
    HRESULT STDMETHODCALLTYPE SetBitrate(DWORD) override { return wmrt::NS_E_INVALID_REQUEST; }

  private:
    WORD number_;
};

} // namespace

// The number is taken as it comes, with no range check. The nothrow form turns a failed allocation
// into null, so no exception reaches the caller from it.
IWMStreamConfig *make_file_stream_config(WORD number) {
    return new (std::nothrow) stream_config(number);
}

} // namespace ffrt

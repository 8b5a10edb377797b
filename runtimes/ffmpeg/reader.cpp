/*
 * Supplies an IWMSyncReader that opens no file: Open fails for every name, and the calls that need
 * an open file answer NS_E_INVALID_REQUEST. It keeps no state of its own between calls, so their
 * order does not matter.
 */
#include "reader.h"

#include "object.h"
#include "results.h"

#include <new>

namespace ffrt {
namespace {

class reader final : public IWMSyncReader, public object {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        // Both IIDs map to the same IWMSyncReader pointer, which keeps the object's COM identity
        // the same whichever is asked for.
        return wmrt::query_table(*this, iid, out,
                                 {{IID_IUnknown, static_cast<IWMSyncReader *>(this)},
                                  {IID_IWMSyncReader, static_cast<IWMSyncReader *>(this)}});
    }
    WMRT_REFCOUNTED

    HRESULT STDMETHODCALLTYPE Open(const WCHAR *name) override {
        return name ? E_NOTIMPL : E_POINTER;
    }
    HRESULT STDMETHODCALLTYPE Close() override { return wmrt::NS_E_INVALID_REQUEST; }
    HRESULT STDMETHODCALLTYPE SetRange(QWORD, LONGLONG) override {
        return wmrt::NS_E_INVALID_REQUEST;
    }
    HRESULT STDMETHODCALLTYPE GetNextSample(WORD, INSSBuffer **sample, QWORD *, QWORD *, DWORD *,
                                            DWORD *, WORD *) override {
        // Cleared before failing, so a caller that releases the sample regardless finds null; the
        // times, flags and numbers stay unwritten.
        if (sample)
            *sample = nullptr;
        return wmrt::NS_E_INVALID_REQUEST;
    }
    HRESULT STDMETHODCALLTYPE SetStreamsSelected(WORD, WORD *, WMT_STREAM_SELECTION *) override {
        return wmrt::NS_E_INVALID_REQUEST;
    }
    HRESULT STDMETHODCALLTYPE SetReadStreamSamples(WORD, WINBOOL) override {
        return wmrt::NS_E_INVALID_REQUEST;
    }
    HRESULT STDMETHODCALLTYPE GetOutputProps(DWORD, IWMOutputMediaProps **props) override {
        if (props)
            *props = nullptr;
        return wmrt::NS_E_INVALID_REQUEST;
    }
    HRESULT STDMETHODCALLTYPE GetOutputNumberForStream(WORD, DWORD *) override {
        // The output number is not written, so it means nothing after this result.
        return wmrt::NS_E_INVALID_REQUEST;
    }
    HRESULT STDMETHODCALLTYPE GetMaxOutputSampleSize(DWORD, DWORD *) override {
        return wmrt::NS_E_INVALID_REQUEST;
    }
};

} // namespace

IWMSyncReader *make_reader() {
    // Gives null when memory runs out, as no exception may cross a COM boundary.
    return new (std::nothrow) reader();
}

} // namespace ffrt

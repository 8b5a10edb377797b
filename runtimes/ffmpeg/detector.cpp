/*
 * Supplies an IMediaDet that answers interface queries and counts references but examines no
 * media: its media methods return failure codes and leave their out parameters unwritten.
 */
#include "object.h"
#include "process.h"
#include "results.h"

#include <new>

namespace ffrt {
namespace {

class detector final : public IMediaDet, public object {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        return wmrt::query_table(*this, iid, out,
                                 {{IID_IUnknown, static_cast<IMediaDet *>(this)},
                                  {IID_IMediaDet, static_cast<IMediaDet *>(this)}});
    }
    WMRT_REFCOUNTED

    HRESULT STDMETHODCALLTYPE get_OutputStreams(LONG *) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE put_CurrentStream(LONG) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE get_StreamLength(double *) override { return E_UNEXPECTED; }
    // A null name gives E_POINTER, any other E_NOTIMPL. No name is kept.
    HRESULT STDMETHODCALLTYPE put_Filename(BSTR name) override {
        return name ? E_NOTIMPL : E_POINTER;
    }
    HRESULT STDMETHODCALLTYPE get_StreamMediaType(AM_MEDIA_TYPE *) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE get_FrameRate(double *) override { return E_UNEXPECTED; }
};

} // namespace

// Gives null when memory runs out, which co_create_instance turns into E_OUTOFMEMORY.
IMediaDet *make_detector() {
    return new (std::nothrow) detector();
}

} // namespace ffrt

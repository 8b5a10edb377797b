/*
 * Provides the reference-counted sample buffer handed to the writer's user. The usable length
 * starts at the full size and can be changed within it, while the padding behind the sample is
 * never reported through the interface.
 */
#include "write/write_buffer.h"

#include "object.h"

#include <cstring>
#include <memory>
#include <new>

namespace ffrt {
namespace {

class write_buffer final : public INSSBuffer, public object {
  public:
    write_buffer(std::unique_ptr<BYTE[]> memory, DWORD size)
        : memory_(std::move(memory)), size_(size), length_(size) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        return wmrt::query_table(*this, iid, out,
                                 {{IID_IUnknown, static_cast<INSSBuffer *>(this)},
                                  {IID_INSSBuffer, static_cast<INSSBuffer *>(this)}});
    }
    WMRT_REFCOUNTED

    HRESULT STDMETHODCALLTYPE SetLength(DWORD length) override {
        // Checked against the allocated size, not the current length, so a shortened sample can be
        // lengthened again.
        if (length > size_)
            return E_INVALIDARG;
        length_ = length;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE **data, DWORD *length) override {
        if (!data || !length)
            return E_POINTER;
        *data = memory_.get();
        *length = length_;
        return S_OK;
    }

  private:
    std::unique_ptr<BYTE[]> memory_;
    DWORD size_;
    DWORD length_;
};

} // namespace

// The buffer goes on past the sample, so that the scaler's reads stay
// inside it (a 1-pixel-wide frame at a page's end faulted).
INSSBuffer *make_write_buffer(DWORD size) {
    // Widened to size_t before adding, so a size near the DWORD limit does not wrap.
    std::unique_ptr<BYTE[]> memory(new (std::nothrow) BYTE[size_t{size} + scaler_overread]);
    if (!memory)
        return nullptr;
    std::memset(memory.get() + size, 0, scaler_overread);
    // If this allocation fails, the constructor does not run and the local pointer still frees the
    // bytes.
    return new (std::nothrow) write_buffer(std::move(memory), size);
}

} // namespace ffrt

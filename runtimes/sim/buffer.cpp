// Sample buffers (INSSBuffer): decoded samples the reader hands out and the
// buffers the writer allocates.
#include "internal.h"

#include <algorithm>

namespace sim::detail {
namespace {

class buffer final : public INSSBuffer, public counted {
  public:
    // The data may be shorter than max_length but must not be longer. Ten bytes with a maximum of
    // 16 give a length of 10 and storage for 16, the added bytes being zero.
    buffer(const std::string &kind, std::vector<BYTE> data, DWORD max_length, size_t owner)
        : counted(kind), data_(std::move(data)), max_(max_length), owner_(owner) {
        length_ = static_cast<DWORD>(data_.size());
        // A zero-length buffer still has an address to copy to and from.
        data_.resize(std::max<size_t>(max_length, 1));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        // A value from enter_query ends the call at once with that result, before out is touched
        // here; the other methods treat enter the same way.
        if (auto injected = enter_query(this, "INSSBuffer", iid, out))
            return *injected;
        return wmrt::query_table(*this, iid, out,
                                 {{IID_IUnknown, static_cast<INSSBuffer *>(this)},
                                  {IID_INSSBuffer, static_cast<INSSBuffer *>(this)}});
    }
    SIM_REFCOUNTED

    HRESULT STDMETHODCALLTYPE SetLength(DWORD length) override {
        if (auto injected = enter(this, "INSSBuffer::SetLength", args(length)))
            return *injected;
        // The storage already has its full size, so a change of length never moves the bytes, and
        // pointers given out earlier stay good.
        if (length > max_)
            return E_INVALIDARG;
        length_ = length;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE **data, DWORD *length) override {
        if (auto injected = enter(this, "INSSBuffer::GetBufferAndLength", ""))
            return *injected;
        if (!data || !length)
            return E_POINTER;
        *data = data_.data();
        *length = length_;
        return S_OK;
    }

    // Fills v only for a live buffer with the matching owner, and otherwise leaves it alone. The
    // bytes are borrowed, not copied.
    bool view(size_t owner, buffer_view &v) const {
        if (!alive() || owner != owner_)
            return false;
        v.data = data_.data();
        v.length = length_;
        return true;
    }

  protected:
    void on_final_release() override {
        data_.clear();
        // Clearing alone keeps the capacity; this asks for the memory to be given back.
        data_.shrink_to_fit();
    }

  private:
    std::vector<BYTE> data_;
    DWORD length_ = 0;
    DWORD max_ = 0;
    size_t owner_ = 0;
};

} // namespace

INSSBuffer *make_buffer(const std::string &kind, std::vector<BYTE> data, DWORD max_length,
                        size_t owner) {
    return make<buffer>(kind, std::move(data), max_length, owner);
}

// A null pointer or another class of buffer gives false.
bool view_buffer(INSSBuffer *b, size_t owner, buffer_view &v) {
    auto *ours = dynamic_cast<buffer *>(b);
    return ours && ours->view(owner, v);
}

// Counting starts at 1, so the first id already differs from 0, the default of owner_.
size_t next_owner_id() {
    static size_t id = 0;
    return ++id;
}

} // namespace sim::detail

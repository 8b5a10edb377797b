// The profile of an open file (IWMProfile, read-only) with one stream
// configuration per video or audio stream, and the output properties the
// reader hands out.
#include "object.h"
#include "read/reader_objects.h"
#include "wmsdk/results.h"

#include <new>

namespace ffrt {
namespace {

// One stream's configuration, reduced to its number. The number is copied in, so the object needs
// neither the profile nor the media_file and can outlive both.
class stream_config final : public IWMStreamConfig, public object {
  public:
    explicit stream_config(WORD number) : number_(number) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        // COM tells objects apart by their IUnknown pointer, so both ids give the same one.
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

// Shares ownership of the media_file, so the stream list stays valid for as long as a client holds
// the profile, even when its maker has let go of the file.
class file_profile final : public IWMProfile, public object {
  public:
    explicit file_profile(std::shared_ptr<const media_file> file) : file_(std::move(file)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        return wmrt::query_table(*this, iid, out,
                                 {{IID_IUnknown, static_cast<IWMProfile *>(this)},
                                  {IID_IWMProfile, static_cast<IWMProfile *>(this)}});
    }
    WMRT_REFCOUNTED

    HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD *count) override {
        if (!count)
            return E_POINTER;
        *count = static_cast<DWORD>(file_->streams.size());
        return S_OK;
    }

    // The index is a position in the file's stream list, not a stream number; the number is read
    // from the entry found there. Each successful call makes a new object, so asking twice for one
    // index gives two different pointers.
    HRESULT STDMETHODCALLTYPE GetStream(DWORD index, IWMStreamConfig **config) override {
        if (!config)
            return E_POINTER;
        *config = nullptr;
        // With two streams, 0 and 1 pass and 2 is refused. DWORD is unsigned, so no lower bound is
        // needed.
        if (index >= file_->streams.size())
            return E_INVALIDARG;
        *config = new (std::nothrow) stream_config(file_->streams[index].number);
        // The nothrow form gives null when memory runs out, so no bad_alloc leaves through the COM
        // call and *config is null on failure.
        return *config ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE AddStream(IWMStreamConfig *) override {
        return wmrt::NS_E_INVALID_REQUEST;
    }
    HRESULT STDMETHODCALLTYPE ReconfigStream(IWMStreamConfig *) override {
        return wmrt::NS_E_INVALID_REQUEST;
    }
    HRESULT STDMETHODCALLTYPE CreateNewStream(REFGUID, IWMStreamConfig **config) override {
        // A null config is no separate error here, as the call is refused either way; clearing the
        // pointer keeps the caller from using a stale one.
        if (config)
            *config = nullptr;
        return wmrt::NS_E_INVALID_REQUEST;
    }

  private:
    std::shared_ptr<const media_file> file_;
};

// Keeps a media type of its own, so what a client reads does not depend on the reader that made
// it. IWMOutputMediaProps derives from IWMMediaProps, which is why one pointer can answer for all
// three ids.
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
        // Null is told apart from a refusal; any other type is refused, even one equal to the
        // present type.
        return type ? wmrt::NS_E_INVALID_REQUEST : E_POINTER;
    }

  private:
    wmrt::media_type type_;
};

} // namespace

IWMProfile *make_file_profile(std::shared_ptr<const media_file> file) {
    // Gives null when memory runs out, so the caller has to test the result before using it.
    return new (std::nothrow) file_profile(std::move(file));
}

IWMOutputMediaProps *make_output_props(const wmrt::media_type &type) {
    return new (std::nothrow) output_props(type);
}

} // namespace ffrt

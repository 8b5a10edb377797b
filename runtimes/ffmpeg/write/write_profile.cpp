// Stream configurations and the writable profile. Streams are numbered as
// a Windows runtime numbers them: 1, 2, ... in the order they are added.
#include "write/write_profile.h"

#include "object.h"
#include "profile_listing.h"
#include "wmsdk/results.h"

#include <new>

namespace ffrt {
namespace {

// Holds the editable side of a profile: stream configurations that callers fill in, and a profile
// that keeps its own copy of their records. Data passes between the two only by copying. AddStream
// and ReconfigStream copy a configuration's record in, and make_profile_stream builds a new
// configuration over a copy going out, so editing a configuration changes no profile until it is
// handed back. stream_record_of and profile_streams recover the records from plain interface
// pointers.
constexpr WORD highest_stream_number = 127;

bool is_video(const stream_record &record) {
    return record.type.majortype == WMMEDIATYPE_Video;
}

// A configuration and its media properties are one object: what is set
// through either is the one record that AddStream and ReconfigStream take.
class stream_config final : public IWMStreamConfig, public IWMVideoMediaProps, public object {
  public:
    explicit stream_config(const stream_record &record) : record_(record) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        // The class implements IWMVideoMediaProps whatever the stream's kind, so an audio
        // configuration has to refuse it before the table is consulted. SetMediaType keeps the
        // major type, so the answer stays the same for the object's whole life, as COM requires.
        if (iid == IID_IWMVideoMediaProps && !is_video(record_)) {
            if (out)
                *out = nullptr;
            return out ? E_NOINTERFACE : E_POINTER;
        }
        // IUnknown can be reached through both bases; the table settles on the IWMStreamConfig
        // one, so that comparing IUnknown pointers identifies the object.
        return wmrt::query_table(
            *this, iid, out,
            {{IID_IUnknown, static_cast<IWMStreamConfig *>(this)},
             {IID_IWMStreamConfig, static_cast<IWMStreamConfig *>(this)},
             {IID_IWMMediaProps, static_cast<IWMMediaProps *>(this)},
             {IID_IWMVideoMediaProps, static_cast<IWMVideoMediaProps *>(this)}});
    }
    WMRT_REFCOUNTED

    HRESULT STDMETHODCALLTYPE GetStreamNumber(WORD *number) override {
        if (!number)
            return E_POINTER;
        *number = record_.number;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetStreamNumber(WORD number) override {
        if (number == 0 || number > highest_stream_number)
            return E_INVALIDARG;
        record_.number = number;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetStreamName(LPCWSTR name) override {
        if (!name)
            return E_POINTER;
        record_.name = name;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetConnectionName(LPCWSTR name) override {
        if (!name)
            return E_POINTER;
        record_.connection = name;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetBitrate(DWORD bitrate) override {
        record_.bitrate = bitrate;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE *type, DWORD *size) override {
        return wmrt::get_media_type(record_.type, type, size);
    }
    // The stream keeps its kind: a configuration made for video takes no
    // audio type, nor the other way round.
    HRESULT STDMETHODCALLTYPE SetMediaType(WM_MEDIA_TYPE *type) override {
        if (!type)
            return E_POINTER;
        // Read into a local first, so that a type that cannot be read or is of the other kind
        // leaves the record as it was.
        wmrt::media_type given;
        HRESULT hr = wmrt::read_media_type(type, given);
        if (FAILED(hr))
            return hr;
        if (given.majortype != record_.type.majortype)
            return wmrt::NS_E_INVALID_STREAM;
        record_.type = given;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMaxKeyFrameSpacing(LONGLONG time) override {
        if (time < 0)
            return E_INVALIDARG;
        record_.max_key_frame_spacing = time;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetQuality(DWORD quality) override {
        if (quality > 100)
            return E_INVALIDARG;
        record_.quality = quality;
        return S_OK;
    }

    const stream_record &record() const { return record_; }

  private:
    stream_record record_;
};

class writable_profile final : public wmrt::profile_listing<writable_profile>, public object {
  public:
    WMRT_REFCOUNTED

    HRESULT count_profile_streams(DWORD &count) {
        count = static_cast<DWORD>(streams_.size());
        return S_OK;
    }
    IWMStreamConfig *make_profile_stream(DWORD index) {
        // The index is not checked here and must be below the count given by
        // count_profile_streams. Changes to the returned configuration reach the profile only
        // through ReconfigStream.
        return make_stream_config(streams_[index]);
    }

    HRESULT STDMETHODCALLTYPE AddStream(IWMStreamConfig *config) override {
        const stream_record *added = stream_record_of(config);
        if (!added)
            return config ? E_INVALIDARG : E_POINTER;
        if (!is_video(*added) && added->type.majortype != WMMEDIATYPE_Audio)
            return wmrt::NS_E_UNRECOGNIZED_STREAM_TYPE;
        // 0 is the number of a record that was never given one. Refusing duplicates keeps numbers
        // unique, which find relies on.
        if (added->number == 0 || find(added->number))
            return wmrt::NS_E_INVALID_STREAM;
        streams_.push_back(*added);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE ReconfigStream(IWMStreamConfig *config) override {
        const stream_record *changed = stream_record_of(config);
        if (!changed)
            return config ? E_INVALIDARG : E_POINTER;
        // The stream is chosen by the configuration's current number, so this cannot renumber a
        // stream: after SetStreamNumber the configuration refers to whichever stream has the new
        // number, or to none. The record is replaced in place, which keeps the stream's position.
        stream_record *existing = find(changed->number);
        if (!existing || existing->type.majortype != changed->type.majortype)
            return wmrt::NS_E_INVALID_STREAM;
        *existing = *changed;
        return S_OK;
    }

    // A configuration of the given kind with the lowest number no stream
    // has; it joins the profile only through AddStream.
    HRESULT STDMETHODCALLTYPE CreateNewStream(REFGUID type, IWMStreamConfig **config) override {
        if (!config)
            return E_POINTER;
        *config = nullptr;
        if (type != WMMEDIATYPE_Video && type != WMMEDIATYPE_Audio)
            return wmrt::NS_E_UNRECOGNIZED_STREAM_TYPE;
        WORD number = 1;
        // With 1, 2 and 4 taken the loop stops at 3; with 1 to 127 all taken it stops at 128,
        // which is refused below. The number is not reserved: two calls with no AddStream between
        // them give the same one.
        while (find(number))
            number++;
        if (number > highest_stream_number)
            return wmrt::NS_E_INVALID_STREAM;
        stream_record record;
        record.number = number;
        // Only the number and the major type are filled in; the rest keeps the defaults of
        // stream_record until the caller sets it.
        record.type.majortype = type;
        *config = make_stream_config(record);
        return *config ? S_OK : E_OUTOFMEMORY;
    }

    const std::vector<stream_record> &streams() const { return streams_; }

  private:
    // Null when no stream has the number. The pointer leads into streams_, so it must not be kept
    // across a push_back.
    stream_record *find(WORD number) {
        for (stream_record &s : streams_)
            if (s.number == number)
                return &s;
        return nullptr;
    }

    std::vector<stream_record> streams_;
};

} // namespace

IWMStreamConfig *make_stream_config(const stream_record &record) {
    return new (std::nothrow) stream_config(record);
}

// The cast gives null for a null pointer as well as for a foreign object, which is why callers
// look at `config` again to choose between E_POINTER and E_INVALIDARG. The record belongs to the
// configuration and follows its later changes, so copy it to keep it.
const stream_record *stream_record_of(IWMStreamConfig *config) {
    auto *ours = dynamic_cast<stream_config *>(config);
    return ours ? &ours->record() : nullptr;
}

IWMProfile *make_writable_profile() {
    return new (std::nothrow) writable_profile();
}

const std::vector<stream_record> *profile_streams(IWMProfile *profile) {
    // The vector returned is the profile's own, valid while the profile lives and changed by a
    // later AddStream or ReconfigStream.
    auto *ours = dynamic_cast<writable_profile *>(profile);
    return ours ? &ours->streams() : nullptr;
}

} // namespace ffrt

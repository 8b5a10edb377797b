// The media detector (IMediaDet, CLSID_MediaDet): per file, the answers
// scripted in the file's detector record.
#include "internal.h"

#include <cstring>

namespace sim::detail {
namespace {

// The pUnk a detector media type may carry; the caller releases it.
class media_type_unknown final : public IUnknown, public counted {
  public:
    media_type_unknown() : counted("IUnknown (detector media type)") {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (auto injected = enter_query(this, "IUnknown", iid, out))
            return *injected;
        // The table holds IUnknown alone, so a query for another interface finds no entry.
        return wmrt::query_table(*this, iid, out, {{IID_IUnknown, static_cast<IUnknown *>(this)}});
    }
    SIM_REFCOUNTED
};

class detector final : public IMediaDet, public counted {
  public:
    detector() : counted("IMediaDet") {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (auto injected = enter_query(this, "IMediaDet", iid, out))
            return *injected;
        // Both identifiers lead to the same pointer, which keeps the object's COM identity the
        // same whichever one is asked for.
        return wmrt::query_table(*this, iid, out,
                                 {{IID_IUnknown, static_cast<IMediaDet *>(this)},
                                  {IID_IMediaDet, static_cast<IMediaDet *>(this)}});
    }
    SIM_REFCOUNTED

    HRESULT STDMETHODCALLTYPE get_OutputStreams(LONG *count) override {
        if (auto injected = enter(this, "IMediaDet::get_OutputStreams", ""))
            return *injected;
        if (!count)
            return E_POINTER;
        // Without a successful put_Filename there is nothing to answer from. The null pointer test
        // comes first, so a null count gives E_POINTER even then.
        if (!file_)
            return E_UNEXPECTED;
        const detector_answers &d = file_->detector;
        // A scripted count overrides the real one, but put_CurrentStream still checks against the
        // list. With output_streams at 3 and two streams listed, this reports 3 while selecting
        // index 2 gives E_INVALIDARG.
        if (d.output_streams_fails)
            return E_FAIL;
        *count = d.output_streams.value_or(static_cast<LONG>(d.streams.size()));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE put_CurrentStream(LONG index) override {
        if (auto injected = enter(this, "IMediaDet::put_CurrentStream", args(index)))
            return *injected;
        if (!file_)
            return E_UNEXPECTED;
        // The sign is tested before the cast to an unsigned type. A refused index leaves the
        // earlier selection in place.
        if (index < 0 || static_cast<size_t>(index) >= file_->detector.streams.size())
            return E_INVALIDARG;
        current_ = index;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_StreamLength(double *length) override {
        if (auto injected = enter(this, "IMediaDet::get_StreamLength", ""))
            return *injected;
        if (!length)
            return E_POINTER;
        // A null stream covers both cases: no file has been set, or the selected index has no
        // stream behind it, as in a file with an empty stream list.
        const detector_stream *s = current();
        if (!s)
            return E_UNEXPECTED;
        // The length is optional in the script; when absent the call fails and leaves the caller's
        // variable untouched.
        if (!s->length)
            return E_FAIL;
        *length = *s->length;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE put_Filename(BSTR name) override {
        state &st = the_state();
        // The text is read only when the pointer is registered as a live BSTR. Otherwise its
        // address is logged, so a stale or foreign pointer is not dereferenced.
        std::string shown = name && st.bstrs.count(name) ? render(static_cast<const WCHAR *>(name))
                                                         : render(static_cast<const void *>(name));
        if (auto injected = enter(this, "IMediaDet::put_Filename", shown))
            return *injected;
        if (!name)
            return E_POINTER;
        if (!st.bstrs.count(name)) {
            record_error("IMediaDet::put_Filename given a string that is not a live BSTR");
            return E_INVALIDARG;
        }
        // The file must be registered, complete and not scripted to refuse. On failure the
        // previously set file and stream stay selected.
        auto found = st.files.find(utf8(name));
        if (found == st.files.end() || !found->second->complete ||
            found->second->detector.refuse_filename)
            return E_FAIL;
        // Sharing ownership keeps the answers available even if the file is later removed from the
        // registry.
        file_ = found->second;
        // A new file starts at stream 0, whatever was selected in the one before.
        current_ = 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_StreamMediaType(AM_MEDIA_TYPE *type) override {
        if (auto injected = enter(this, "IMediaDet::get_StreamMediaType", ""))
            return *injected;
        if (!type)
            return E_POINTER;
        const detector_stream *s = current();
        if (!s)
            return E_UNEXPECTED;
        if (s->media_type_fails)
            return E_FAIL;
        // Built locally first, so the failures above leave the caller's structure unwritten. The
        // format type follows from the major type; for anything but video or audio it keeps its
        // default.
        media_type answer;
        answer.majortype = s->majortype;
        answer.fixed_size_samples = FALSE;
        if (s->majortype == MEDIATYPE_Video)
            answer.formattype = WMFORMAT_VideoInfo;
        else if (s->majortype == MEDIATYPE_Audio)
            answer.formattype = WMFORMAT_WaveFormatEx;
        answer.format = s->format;
        // Passing co_task_alloc makes the sim track what is allocated here, so the caller can
        // return it through CoTaskMemFree.
        wmrt::fill_am_media_type(answer, type, co_task_alloc);
        // Set after the fill so that the fill cannot overwrite it.
        if (s->with_unknown)
            type->pUnk = make<media_type_unknown>();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_FrameRate(double *rate) override {
        if (auto injected = enter(this, "IMediaDet::get_FrameRate", ""))
            return *injected;
        if (!rate)
            return E_POINTER;
        const detector_stream *s = current();
        if (!s)
            return E_UNEXPECTED;
        // The rate is optional too: detector_audio does not set one, so a stream built by it fails
        // here unless a rate is added.
        if (!s->frame_rate)
            return E_FAIL;
        *rate = *s->frame_rate;
        return S_OK;
    }

  private:
    // The range is checked again on each use because the file's stream list may have changed since
    // the index was accepted, and index 0 is selected without a check by put_Filename.
    const detector_stream *current() const {
        if (!file_ || current_ < 0 ||
            static_cast<size_t>(current_) >= file_->detector.streams.size())
            return nullptr;
        return &file_->detector.streams[current_];
    }

    std::shared_ptr<const file> file_;
    LONG current_ = 0;
};

} // namespace

IMediaDet *make_detector() {
    return make<detector>();
}

} // namespace sim::detail

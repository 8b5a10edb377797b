// The writer (IWMWriter) with its header information (IWMHeaderInfo3),
// one object. It takes a profile of this runtime and an output path, the
// file-level text attributes until writing begins, and then the samples
// of its inputs: input i is stream i of the profile.
#include "write/writer.h"
#include "averror.h"
#include "object.h"
#include "utf.h"
#include "wmsdk/results.h"
#include "write/output_path.h"
#include "write/stream_plans.h"
#include "write/write_buffer.h"
#include "write/write_inputs.h"
#include "write/write_profile.h"
#include "write/write_session.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace ffrt {
namespace {

struct attribute {
    std::u16string name;
    std::u16string text;
};

// A WMT_TYPE_STRING value: the text up to its terminator, never the bytes
// after it (nor past the length given).
std::u16string text_of(const BYTE *value, DWORD length) {
    std::u16string text;
    for (DWORD i = 0; i + 1 < length; i += 2) {
        char16_t unit = static_cast<char16_t>(value[i] | (value[i + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

class writer final : public IWMWriter, public IWMHeaderInfo3, public object {
  public:
    ~writer() override {
        // A writer let go while writing still finishes its file.
        if (session_)
            session_end(*session_);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        return wmrt::query_table(*this, iid, out,
                                 {{IID_IUnknown, static_cast<IWMWriter *>(this)},
                                  {IID_IWMWriter, static_cast<IWMWriter *>(this)},
                                  {IID_IWMHeaderInfo, static_cast<IWMHeaderInfo *>(this)},
                                  {IID_IWMHeaderInfo3, static_cast<IWMHeaderInfo3 *>(this)}});
    }
    WMRT_REFCOUNTED

    // The profile is taken as it is now; its streams must each name a
    // codec of the catalogue at settings its encoder opens with.
    HRESULT STDMETHODCALLTYPE SetProfile(IWMProfile *profile) override {
        if (!profile)
            return E_POINTER;
        if (began_)
            return wmrt::NS_E_INVALID_REQUEST;
        const std::vector<stream_record> *streams = profile_streams(profile);
        if (!streams)
            return E_INVALIDARG;
        std::vector<stream_plan> plans;
        if (streams->empty() || !plan_streams(*streams, plans))
            return wmrt::NS_E_INVALID_STREAM;
        HRESULT hr = result_of_averror(session_check(plans));
        if (FAILED(hr))
            return hr;
        plans_ = std::move(plans);
        return S_OK;
    }

    // Checks that the file can be made; it is made only when writing
    // begins, so a writer that never begins leaves nothing behind.
    HRESULT STDMETHODCALLTYPE SetOutputFilename(const WCHAR *name) override {
        if (!name)
            return E_POINTER;
        if (began_)
            return wmrt::NS_E_INVALID_REQUEST;
        std::string path = wmrt::path_of(name);
        HRESULT hr = check_output_path(path);
        if (FAILED(hr))
            return hr;
        path_ = path;
        return S_OK;
    }

    // Input i exists once a profile is set; SetProfile gives every input
    // its default type again.
    HRESULT STDMETHODCALLTYPE GetInputProps(DWORD input, IWMInputMediaProps **props) override {
        if (!props)
            return E_POINTER;
        *props = nullptr;
        if (plans_.empty())
            return wmrt::NS_E_INVALID_REQUEST;
        if (input >= plans_.size())
            return E_INVALIDARG;
        *props = make_input_props(plans_[input]);
        return *props ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE SetInputProps(DWORD input, IWMInputMediaProps *props) override {
        if (!props)
            return E_POINTER;
        if (began_)
            return wmrt::NS_E_INVALID_REQUEST;
        if (input >= plans_.size())
            return E_INVALIDARG;
        return set_input_type(plans_[input], props);
    }

    HRESULT STDMETHODCALLTYPE BeginWriting() override {
        if (began_ || plans_.empty() || path_.empty())
            return wmrt::NS_E_INVALID_REQUEST;
        std::vector<text_attribute> texts;
        for (const attribute &a : attributes_)
            texts.emplace_back(wmrt::utf8(a.name), wmrt::utf8(a.text));
        HRESULT hr = result_of_averror(session_begin(plans_, path_, texts, session_));
        if (FAILED(hr))
            return hr;
        began_ = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE EndWriting() override {
        if (!session_)
            return wmrt::NS_E_INVALID_REQUEST;
        int result = session_end(*session_);
        session_.reset();
        return result_of_averror(result);
    }

    HRESULT STDMETHODCALLTYPE AllocateSample(DWORD size, INSSBuffer **sample) override {
        if (!sample)
            return E_POINTER;
        *sample = make_write_buffer(size);
        return *sample ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE WriteSample(DWORD input, QWORD time, DWORD flags,
                                          INSSBuffer *sample) override {
        (void)flags;
        if (!sample)
            return E_POINTER;
        if (!session_)
            return wmrt::NS_E_INVALID_REQUEST;
        if (input >= plans_.size() || time > static_cast<QWORD>(INT64_MAX))
            return E_INVALIDARG;
        BYTE *data = nullptr;
        DWORD length = 0;
        HRESULT hr = sample->GetBufferAndLength(&data, &length);
        if (FAILED(hr))
            return hr;
        if ((length && !data) || !session_accepts(*session_, input, length))
            return E_INVALIDARG;
        return result_of_averror(
            session_write(*session_, input, static_cast<int64_t>(time), data, length));
    }

    HRESULT STDMETHODCALLTYPE GetAttributeByName(WORD *stream, LPCWSTR name,
                                                 WMT_ATTR_DATATYPE *type, BYTE *value,
                                                 WORD *length) override {
        if (!stream || !name || !type || !length)
            return E_POINTER;
        const attribute *found = *stream == 0 ? find(name) : nullptr;
        if (!found)
            return wmrt::ASF_E_NOTFOUND;
        size_t bytes = (found->text.size() + 1) * sizeof(char16_t);
        if (bytes > 0xFFFF)
            return wmrt::ASF_E_BUFFERTOOSMALL;
        *type = WMT_TYPE_STRING;
        WORD room = *length;
        *length = static_cast<WORD>(bytes);
        if (!value)
            return S_OK;
        if (room < bytes)
            return wmrt::ASF_E_BUFFERTOOSMALL;
        std::memcpy(value, found->text.c_str(), bytes);
        return S_OK;
    }

    // File-level texts only: the file keeps its attributes as text. An
    // attribute added again replaces the earlier value.
    HRESULT STDMETHODCALLTYPE AddAttribute(WORD stream, LPCWSTR name, WORD *index,
                                           WMT_ATTR_DATATYPE type, WORD language, const BYTE *value,
                                           DWORD length) override {
        if (!name || (length && !value))
            return E_POINTER;
        if (began_)
            return wmrt::NS_E_INVALID_REQUEST;
        if (stream != 0 || type != WMT_TYPE_STRING || language != 0 || name[0] == 0)
            return E_INVALIDARG;
        attribute added = {name, text_of(value, length)};
        attribute *existing = find(name);
        if (existing)
            *existing = added;
        else
            attributes_.push_back(added);
        if (index)
            *index =
                static_cast<WORD>((existing ? existing : &attributes_.back()) - attributes_.data());
        return S_OK;
    }

  private:
    // Names are told apart as the file's metadata tells them: without
    // regard to case.
    attribute *find(const WCHAR *name) {
        std::string wanted = wmrt::utf8(name);
        for (attribute &a : attributes_)
            if (strcasecmp(wmrt::utf8(a.name).c_str(), wanted.c_str()) == 0)
                return &a;
        return nullptr;
    }

    std::vector<stream_plan> plans_;
    std::string path_;
    std::vector<attribute> attributes_;
    std::unique_ptr<write_session> session_;
    bool began_ = false;
};

} // namespace

IWMWriter *make_writer() {
    return new (std::nothrow) writer();
}

} // namespace ffrt

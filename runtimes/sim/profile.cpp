// Profiles: the profile manager with its codec information, the writable
// profiles it makes, and the read-only profile of an open file.
#include "internal.h"
#include "profile_listing.h"

#include <cstring>

namespace sim::detail {
namespace {

// A sim profile's share of the methods every profile answers alike: each
// call logged first, and failed there when it is told to.
template <typename Owner> class sim_profile : public wmrt::profile_listing<Owner>, public counted {
  public:
    // The kind names the object for the counting base, so the two kinds of profile can be told
    // apart there, while both log their queries under IWMProfile.
    explicit sim_profile(std::string kind) : counted(std::move(kind)) {}
    SIM_REFCOUNTED

    std::optional<HRESULT> on_profile_query(REFIID iid, void **out) {
        // An engaged result is an injected one and has to be returned as it stands; an empty one
        // means the query goes on.
        return enter_query(this, "IWMProfile", iid, out);
    }
    std::optional<HRESULT> on_profile_call(const char *method, const DWORD *index) {
        // A method without an index passes null here and is logged with an empty argument list.
        return enter(this, method, index ? args(*index) : std::string());
    }
};

// A profile made by CreateEmptyProfile; its content is its record.
class profile final : public sim_profile<profile> {
  public:
    explicit profile(size_t record) : sim_profile("IWMProfile"), record_(record) {
        // Copied once here, so a later set_stream_number_base leaves the numbering of this profile
        // unchanged.
        base_ = the_state().stream_number_base;
    }

    HRESULT count_profile_streams(DWORD &count) {
        count = static_cast<DWORD>(streams().size());
        return S_OK;
    }
    // The subscript does no range check, so index must be below the count that
    // count_profile_streams reports.
    IWMStreamConfig *make_profile_stream(DWORD index) {
        return make_stream_config("IWMStreamConfig (profile stream)", streams()[index]);
    }

    HRESULT STDMETHODCALLTYPE AddStream(IWMStreamConfig *config) override {
        if (auto injected =
                enter(this, "IWMProfile::AddStream", args(static_cast<const void *>(config))))
            return *injected;
        const stream_config_record *added = config_record(config);
        if (!added)
            return E_INVALIDARG;
        // Zero and numbers already present are refused. This keeps the numbers in a profile
        // unique, which find relies on when it stops at the first match.
        if (added->number == 0 || find(added->number))
            return NS_E_INVALID_STREAM;
        // The profile stores a copy, so later edits to the configuration reach it through
        // ReconfigStream. Growing the vector may move its elements, so a pointer from find must
        // not be kept across this call.
        streams().push_back(*added);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE ReconfigStream(IWMStreamConfig *config) override {
        if (auto injected =
                enter(this, "IWMProfile::ReconfigStream", args(static_cast<const void *>(config))))
            return *injected;
        const stream_config_record *changed = config_record(config);
        if (!changed)
            return E_INVALIDARG;
        // The number picks the stream to replace. Overwriting it in place keeps its position in
        // the list, and the numbers stay unique because old and new are equal.
        stream_config_record *existing = find(changed->number);
        if (!existing)
            return NS_E_INVALID_STREAM;
        *existing = *changed;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CreateNewStream(REFGUID type, IWMStreamConfig **config) override {
        // Cleared ahead of the injection check, so a caller that gets an injected failure still
        // sees null rather than a stale pointer.
        if (config)
            *config = nullptr;
        if (auto injected = enter(this, "IWMProfile::CreateNewStream", args(type)))
            return *injected;
        if (!config)
            return E_POINTER;
        stream_config_record scratch;
        // With base 0 and two streams added this gives 0 + 2 + 1 = 3. Nothing is added to the
        // profile here, so a second call before AddStream gives 3 again.
        scratch.number = static_cast<WORD>(base_ + streams().size() + 1);
        scratch.type.majortype = type;
        *config = make_stream_config("IWMStreamConfig (new stream)", scratch);
        return S_OK;
    }

    // Null once the object is no longer alive, although its record stays in the state. The result
    // points into the vector of profiles, so creating another profile may invalidate it; copy what
    // has to last.
    const profile_record *record() const {
        return alive() ? &the_state().profiles[record_] : nullptr;
    }

  private:
    // Looked up afresh on each call, because CreateEmptyProfile appends to the vector of profiles
    // and may move the records.
    std::vector<stream_config_record> &streams() { return the_state().profiles[record_].streams; }
    stream_config_record *find(WORD number) {
        for (stream_config_record &s : streams())
            if (s.number == number)
                return &s;
        return nullptr;
    }

    // An index rather than a pointer, since it stays right when the vector of profiles grows.
    size_t record_;
    WORD base_ = 0;
};

// The profile of an open file: its streams, read only.
class file_profile final : public sim_profile<file_profile> {
  public:
    // Shared ownership keeps the stream list readable for as long as this profile exists.
    explicit file_profile(std::shared_ptr<const file> f)
        : sim_profile("IWMProfile (reader)"), file_(std::move(f)) {}

    HRESULT count_profile_streams(DWORD &count) {
        count = static_cast<DWORD>(file_->streams.size());
        return S_OK;
    }
    // Each call builds a new record holding just the number and the decoded output type. The other
    // fields keep their defaults, so the bitrate reads as 0 and not set.
    IWMStreamConfig *make_profile_stream(DWORD index) {
        stream_config_record r;
        r.number = file_->streams[index].number;
        r.type = file_->streams[index].output_type;
        return make_stream_config("IWMStreamConfig (reader profile)", r);
    }

    HRESULT STDMETHODCALLTYPE AddStream(IWMStreamConfig *config) override {
        if (auto injected =
                enter(this, "IWMProfile::AddStream", args(static_cast<const void *>(config))))
            return *injected;
        // The refusal comes after enter, so the attempt is still logged and can be given another
        // result. The configuration is not examined.
        return NS_E_INVALID_REQUEST;
    }

    HRESULT STDMETHODCALLTYPE ReconfigStream(IWMStreamConfig *config) override {
        if (auto injected =
                enter(this, "IWMProfile::ReconfigStream", args(static_cast<const void *>(config))))
            return *injected;
        return NS_E_INVALID_REQUEST;
    }

    HRESULT STDMETHODCALLTYPE CreateNewStream(REFGUID type, IWMStreamConfig **config) override {
        if (config)
            *config = nullptr;
        if (auto injected = enter(this, "IWMProfile::CreateNewStream", args(type)))
            return *injected;
        // A null config gets this same result, not the E_POINTER that a writable profile returns.
        return NS_E_INVALID_REQUEST;
    }

  private:
    std::shared_ptr<const file> file_;
};

// The codec catalogue, as IWMCodecInfo and IWMCodecInfo2 of one object.
class codec_info final : public IWMCodecInfo2, public counted {
  public:
    codec_info() : counted("IWMCodecInfo") {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (auto injected = enter_query(this, "IWMCodecInfo", iid, out))
            return *injected;
        // The three ids share one pointer because IWMCodecInfo2 extends IWMCodecInfo, which
        // extends IUnknown.
        return wmrt::query_table(*this, iid, out,
                                 {{IID_IUnknown, static_cast<IWMCodecInfo2 *>(this)},
                                  {IID_IWMCodecInfo, static_cast<IWMCodecInfo2 *>(this)},
                                  {IID_IWMCodecInfo2, static_cast<IWMCodecInfo2 *>(this)}});
    }
    SIM_REFCOUNTED

    HRESULT STDMETHODCALLTYPE GetCodecInfoCount(REFGUID type, DWORD *count) override {
        if (auto injected = enter(this, "IWMCodecInfo::GetCodecInfoCount", args(type)))
            return *injected;
        if (!count)
            return E_POINTER;
        // A type that is neither video nor audio is an error, but an empty catalogue is not: it
        // succeeds with a count of 0.
        const std::vector<codec> *list = codecs(type);
        if (!list)
            return E_INVALIDARG;
        *count = static_cast<DWORD>(list->size());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetCodecFormatCount(REFGUID type, DWORD index,
                                                  DWORD *count) override {
        if (auto injected = enter(this, "IWMCodecInfo::GetCodecFormatCount", args(type, index)))
            return *injected;
        if (!count)
            return E_POINTER;
        const codec *c = find(type, index);
        if (!c)
            return E_INVALIDARG;
        *count = static_cast<DWORD>(c->formats.size());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetCodecFormat(REFGUID type, DWORD index, DWORD format,
                                             IWMStreamConfig **config) override {
        if (config)
            *config = nullptr;
        if (auto injected = enter(this, "IWMCodecInfo::GetCodecFormat", args(type, index, format)))
            return *injected;
        if (!config)
            return E_POINTER;
        const codec *c = find(type, index);
        // Formats count from zero, so a codec with six formats accepts 0 to 5. The null test must
        // come first, as the second test reads through c.
        if (!c || format >= c->formats.size())
            return E_INVALIDARG;
        // The number stays 0, which AddStream of a writable profile refuses, so the caller has to
        // set one before adding the configuration.
        stream_config_record r;
        r.type = c->formats[format];
        *config = make_stream_config("IWMStreamConfig (codec format)", r);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetCodecName(REFGUID type, DWORD index, WCHAR *name,
                                           DWORD *size) override {
        // Built by hand because size may be null, and before the call overwrites *size, so the log
        // shows the capacity the caller passed in.
        std::string shown = args(type, index, static_cast<const void *>(name));
        if (size)
            shown += ", " + render(*size);
        if (auto injected = enter(this, "IWMCodecInfo2::GetCodecName", shown))
            return *injected;
        if (!size)
            return E_POINTER;
        const codec *c = find(type, index);
        if (!c)
            return E_INVALIDARG;
        // Counted in characters with the terminator: a four-letter name needs 5.
        DWORD needed = static_cast<DWORD>(c->name.size() + 1);
        // A null name asks for the length; the incoming *size is ignored.
        if (!name) {
            *size = needed;
            return S_OK;
        }
        // A capacity of 4 for a four-letter name fails here, with *size raised to 5 and no
        // character copied, so the caller can retry with a larger buffer.
        if (*size < needed) {
            *size = needed;
            return ASF_E_BUFFERTOOSMALL;
        }
        // The size is in bytes and the source is UTF-16, so this needs a WCHAR as wide as
        // char16_t. The terminator is copied too, as c_str supplies it.
        std::memcpy(name, c->name.c_str(), needed * sizeof(WCHAR));
        *size = needed;
        return S_OK;
    }

  private:
    static const std::vector<codec> *codecs(REFGUID type) {
        if (is_video(type))
            return &the_state().video_codecs;
        if (is_audio(type))
            return &the_state().audio_codecs;
        return nullptr;
    }
    // Null for an unknown type or an index past the end. The pointer leads into the catalogue that
    // tests edit, so it is good for the current call and should not be stored.
    static const codec *find(REFGUID type, DWORD index) {
        const std::vector<codec> *list = codecs(type);
        return list && index < list->size() ? &(*list)[index] : nullptr;
    }
};

class profile_manager final : public IWMProfileManager, public counted {
  public:
    profile_manager() : counted("IWMProfileManager") {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (auto injected = enter_query(this, "IWMProfileManager", iid, out))
            return *injected;
        if (iid == IID_IUnknown || iid == IID_IWMProfileManager) {
            add_ref();
            *out = static_cast<IWMProfileManager *>(this);
            return S_OK;
        }
        // Each such query makes a separate codec_info with its own reference count. There is no
        // add_ref as in the branch above, so the caller's reference has to come from make.
        if (iid == IID_IWMCodecInfo || iid == IID_IWMCodecInfo2) {
            *out = static_cast<IWMCodecInfo2 *>(make<codec_info>());
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    SIM_REFCOUNTED

    HRESULT STDMETHODCALLTYPE CreateEmptyProfile(WMT_VERSION version,
                                                 IWMProfile **result) override {
        if (result)
            *result = nullptr;
        if (auto injected = enter(this, "IWMProfileManager::CreateEmptyProfile", args(version)))
            return *injected;
        if (!result)
            return E_POINTER;
        // The record goes in first, because the profile finds its content by index: the first
        // profile gets 1 - 1 = 0. Records are appended and not reused, which keeps earlier indexes
        // valid.
        state &s = the_state();
        profile_record record;
        record.version = version;
        s.profiles.push_back(record);
        *result = make<profile>(s.profiles.size() - 1);
        return S_OK;
    }
};

} // namespace

// The cast yields null for a null pointer and for the profile of an open file, so just the
// writable profiles made here have a record.
const profile_record *profile_of(IWMProfile *p) {
    auto *ours = dynamic_cast<profile *>(p);
    return ours ? ours->record() : nullptr;
}

IWMProfile *make_file_profile(std::shared_ptr<const file> f) {
    return make<file_profile>(std::move(f));
}

IWMProfileManager *make_profile_manager() {
    return make<profile_manager>();
}

} // namespace sim::detail

namespace sim {

const std::vector<profile_record> &profiles() {
    return detail::the_state().profiles;
}

// A base of 4 makes the first CreateNewStream of a new profile propose 5.
void set_stream_number_base(WORD base) {
    detail::the_state().stream_number_base = base;
}

std::vector<codec> &video_codecs() {
    return detail::the_state().video_codecs;
}

std::vector<codec> &audio_codecs() {
    return detail::the_state().audio_codecs;
}

// Afterwards GetCodecInfoCount succeeds with 0 for both kinds, and any codec index gives
// E_INVALIDARG.
void clear_codecs() {
    detail::the_state().video_codecs.clear();
    detail::the_state().audio_codecs.clear();
}

} // namespace sim

// Profiles, their stream configurations and media types, and the profile
// manager with its codec information, traced. A stream configuration or
// a profile handed back to the runtime (AddStream, SetProfile) is the
// runtime's own object behind its proxy.
#include "trace/proxy.h"

#include <new>

namespace ffrt {
namespace trace {
namespace {

// Each override here calls the runtime first, so that the trace line can show the result and the
// outputs, and returns the runtime's HRESULT unchanged. Stream configurations cross in both
// directions: one coming out is wrapped by hand_out, one going in is unwrapped by real_of.
class traced_profile final : public proxy<IWMProfile> {
  public:
    traced_profile(channel where, IWMProfile *real)
        : proxy(where, real, IID_IWMProfile, "IWMProfile") {}

    HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD *count) override {
        HRESULT hr = real_->GetStreamCount(count);
        // A named call_line gathers its parts over several statements and is written when it goes
        // out of scope, as the method returns. A chained temporary, as in AddStream, is written at
        // the end of its own statement.
        call_line line = call("GetStreamCount");
        line.result(hr);
        // The count is read only after success and through a pointer the caller really gave;
        // otherwise the line ends with the result.
        if (SUCCEEDED(hr) && count)
            line.add(", %u streams", static_cast<unsigned>(*count));
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetStream(DWORD index, IWMStreamConfig **config) override {
        HRESULT hr = real_->GetStream(index, config);
        // The pointer shown is the runtime's own, the same one the configuration's proxy puts at
        // the front of its lines, so the object can be followed through the trace. After a failure
        // *config is not read and a null pointer is shown.
        call("GetStream")
            .add("index %u", static_cast<unsigned>(index))
            .result(hr)
            .add(", %p", SUCCEEDED(hr) && config ? static_cast<void *>(*config) : nullptr);
        // This has to follow the trace line, because hand_out replaces *config with the proxy. The
        // proxy takes over the reference the runtime returned, so the caller now releases the
        // proxy instead.
        hand_out(IID_IWMStreamConfig, hr, config);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE AddStream(IWMStreamConfig *config) override {
        // real_of changes no reference count. Null, or an object that is not one of these proxies,
        // comes back as it is.
        IWMStreamConfig *own = real_of(config);
        HRESULT hr = real_->AddStream(own);
        call("AddStream").add("%p", static_cast<void *>(own)).result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE ReconfigStream(IWMStreamConfig *config) override {
        // Unwrapped as in AddStream; the line then shows the pointer that was traced when the
        // configuration was handed out.
        IWMStreamConfig *own = real_of(config);
        HRESULT hr = real_->ReconfigStream(own);
        call("ReconfigStream").add("%p", static_cast<void *>(own)).result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE CreateNewStream(REFGUID type, IWMStreamConfig **config) override {
        HRESULT hr = real_->CreateNewStream(type, config);
        call("CreateNewStream")
            .guid(type)
            .result(hr)
            .add(", %p", SUCCEEDED(hr) && config ? static_cast<void *>(*config) : nullptr);
        // Wrapping the new configuration gets the calls that fill it traced, and lets AddStream
        // find the runtime's object again.
        hand_out(IID_IWMStreamConfig, hr, config);
        return hr;
    }
};

// real_of recognises a wrapped configuration by a dynamic_cast to proxy<IWMStreamConfig>, so this
// class must keep that base; with another one, AddStream would pass the wrapper itself to the
// runtime.
class traced_stream_config final : public proxy<IWMStreamConfig> {
  public:
    traced_stream_config(channel where, IWMStreamConfig *real)
        : proxy(where, real, IID_IWMStreamConfig, "IWMStreamConfig") {}

    HRESULT STDMETHODCALLTYPE GetStreamNumber(WORD *number) override {
        HRESULT hr = real_->GetStreamNumber(number);
        call_line line = call("GetStreamNumber");
        line.result(hr);
        if (SUCCEEDED(hr) && number)
            line.add(", stream %u", *number);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetStreamNumber(WORD number) override {
        HRESULT hr = real_->SetStreamNumber(number);
        call("SetStreamNumber").add("%u", number).result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetStreamName(LPCWSTR name) override {
        HRESULT hr = real_->SetStreamName(name);
        // text() quotes the name, so an empty name shows as a pair of quotes and a null pointer as
        // the bare word null.
        call("SetStreamName").text(name).result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetConnectionName(LPCWSTR name) override {
        HRESULT hr = real_->SetConnectionName(name);
        call("SetConnectionName").text(name).result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetBitrate(DWORD bit_rate) override {
        HRESULT hr = real_->SetBitrate(bit_rate);
        // The cast gives the variadic call the type %u expects, whatever integer type the headers
        // use for DWORD.
        call("SetBitrate").add("%u bit/s", static_cast<unsigned>(bit_rate)).result(hr);
        return hr;
    }
};

// GetMediaType and SetMediaType, the same on every kind of media properties.
template <typename I> class media_props_methods : public proxy<I> {
  public:
    using proxy<I>::proxy;

    HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE *type, DWORD *size) override {
        // *size is the block's room before the call and the size of the type after it, so the room
        // is saved first. With 200 given and 120 used, the line reads "block 200 bytes) -> S_OK,
        // 120 bytes" and then the type.
        DWORD room = size ? *size : 0;
        // The base depends on the template parameter, so real_ and call are found only through
        // this->.
        HRESULT hr = this->real_->GetMediaType(type, size);
        call_line line = this->call("GetMediaType");
        if (type)
            line.add("block %u bytes", static_cast<unsigned>(room));
        else
            line.add("size query");
        line.result(hr);
        if (SUCCEEDED(hr) && size)
            line.add(", %u bytes", static_cast<unsigned>(*size));
        // A size query has no block to describe, and a failed call may have left the block
        // unfilled, so the type is read in neither case.
        if (SUCCEEDED(hr) && type)
            line.add(", ").media_type(type);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetMediaType(WM_MEDIA_TYPE *type) override {
        HRESULT hr = this->real_->SetMediaType(type);
        this->call("SetMediaType").media_type(type).result(hr);
        return hr;
    }
};

// Serves the plain, output and input properties. It can be created only while media_props_methods
// overrides every pure method of the interface; an interface with more of them needs its own
// class, as the video properties have.
template <typename I> class traced_media_props final : public media_props_methods<I> {
  public:
    // The base keeps `iid` as a reference and `name` as a pointer, so both must outlive the proxy.
    // The factories below pass IID constants and string literals.
    traced_media_props(channel where, I *real, REFIID iid, const char *name)
        : media_props_methods<I>(where, real, iid, name) {}
};

// Adds the video-only setters to the shared pair. The base is a concrete instantiation here, so
// the members need no this->.
class traced_video_props final : public media_props_methods<IWMVideoMediaProps> {
  public:
    traced_video_props(channel where, IWMVideoMediaProps *real)
        : media_props_methods(where, real, IID_IWMVideoMediaProps, "IWMVideoMediaProps") {}

    HRESULT STDMETHODCALLTYPE SetMaxKeyFrameSpacing(LONGLONG time) override {
        HRESULT hr = real_->SetMaxKeyFrameSpacing(time);
        call("SetMaxKeyFrameSpacing").signed_time(time).result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetQuality(DWORD quality) override {
        HRESULT hr = real_->SetQuality(quality);
        call("SetQuality").add("%u", static_cast<unsigned>(quality)).result(hr);
        return hr;
    }
};

class traced_profile_manager final : public proxy<IWMProfileManager> {
  public:
    traced_profile_manager(channel where, IWMProfileManager *real)
        : proxy(where, real, IID_IWMProfileManager, "IWMProfileManager") {}

    HRESULT STDMETHODCALLTYPE CreateEmptyProfile(WMT_VERSION version,
                                                 IWMProfile **profile) override {
        HRESULT hr = real_->CreateEmptyProfile(version, profile);
        call("CreateEmptyProfile")
            .add("version 0x%x", static_cast<unsigned>(version))
            .result(hr)
            .add(", %p", SUCCEEDED(hr) && profile ? static_cast<void *>(*profile) : nullptr);
        // The profile goes out as a proxy, which is what makes the streams later created in it or
        // read from it traced as well.
        hand_out(IID_IWMProfile, hr, profile);
        return hr;
    }
};

// The methods both codec interfaces share. They are a template so that real_ has the exact
// interface type and each proxy keeps proxy<I> as its base.
template <typename I> class codec_info_methods : public proxy<I> {
  public:
    using proxy<I>::proxy;

    HRESULT STDMETHODCALLTYPE GetCodecInfoCount(REFGUID type, DWORD *count) override {
        HRESULT hr = this->real_->GetCodecInfoCount(type, count);
        call_line line = this->call("GetCodecInfoCount");
        line.guid(type).result(hr);
        if (SUCCEEDED(hr) && count)
            line.add(", %u codecs", static_cast<unsigned>(*count));
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetCodecFormatCount(REFGUID type, DWORD codec,
                                                  DWORD *count) override {
        HRESULT hr = this->real_->GetCodecFormatCount(type, codec, count);
        call_line line = this->call("GetCodecFormatCount");
        // Arguments go in before result(), which writes the closing parenthesis, and outputs after
        // it: "WMMEDIATYPE_Video, codec 2) -> S_OK, 3 formats".
        line.guid(type).add(", codec %u", static_cast<unsigned>(codec)).result(hr);
        if (SUCCEEDED(hr) && count)
            line.add(", %u formats", static_cast<unsigned>(*count));
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetCodecFormat(REFGUID type, DWORD codec, DWORD format,
                                             IWMStreamConfig **config) override {
        HRESULT hr = this->real_->GetCodecFormat(type, codec, format, config);
        this->call("GetCodecFormat")
            .guid(type)
            .add(", codec %u, format %u", static_cast<unsigned>(codec),
                 static_cast<unsigned>(format))
            .result(hr)
            .add(", %p", SUCCEEDED(hr) && config ? static_cast<void *>(*config) : nullptr);
        // The format comes out as a stream configuration, so it gets the same proxy as one from a
        // profile and can be passed to AddStream in the same way.
        this->hand_out(IID_IWMStreamConfig, hr, config);
        return hr;
    }
};

class traced_codec_info final : public codec_info_methods<IWMCodecInfo> {
  public:
    traced_codec_info(channel where, IWMCodecInfo *real)
        : codec_info_methods(where, real, IID_IWMCodecInfo, "IWMCodecInfo") {}
};

class traced_codec_info2 final : public codec_info_methods<IWMCodecInfo2> {
  public:
    traced_codec_info2(channel where, IWMCodecInfo2 *real)
        : codec_info_methods(where, real, IID_IWMCodecInfo2, "IWMCodecInfo2") {}

    HRESULT STDMETHODCALLTYPE GetCodecName(REFGUID type, DWORD codec, WCHAR *name,
                                           DWORD *size) override {
        // Saved before the call, which may overwrite *size; it is printed as the room and later
        // limits how much of the name is read. Without a size pointer it is 0.
        DWORD room = size ? *size : 0;
        HRESULT hr = real_->GetCodecName(type, codec, name, size);
        call_line line = call("GetCodecName");
        line.guid(type).add(", codec %u, ", static_cast<unsigned>(codec));
        if (name)
            line.add("room %u", static_cast<unsigned>(room));
        else
            line.add("size query");
        line.result(hr);
        if (SUCCEEDED(hr) && size)
            line.add(", %u units", static_cast<unsigned>(*size));
        // Bounding the read by the caller's room keeps text() inside the buffer even when the name
        // has no terminating zero there.
        if (SUCCEEDED(hr) && name)
            line.add(", ").text(name, room);
        return hr;
    }
};

} // namespace

// When the allocation fails no proxy exists to release `real`, so its reference stays with the
// caller, who can still use the bare object. The same holds for the factories below.
IWMProfile *profile_proxy(channel where, IWMProfile *real) {
    return new (std::nothrow) traced_profile(where, real);
}

IWMStreamConfig *stream_config_proxy(channel where, IWMStreamConfig *real) {
    return new (std::nothrow) traced_stream_config(where, real);
}

IWMMediaProps *media_props_proxy(channel where, IWMMediaProps *real) {
    // The interface's IID and name are given here because the class is shared. They must match the
    // template argument: QueryInterface compares the IID to recognise a request for this same
    // interface.
    return new (std::nothrow)
        traced_media_props<IWMMediaProps>(where, real, IID_IWMMediaProps, "IWMMediaProps");
}

IWMVideoMediaProps *video_props_proxy(channel where, IWMVideoMediaProps *real) {
    return new (std::nothrow) traced_video_props(where, real);
}

IWMOutputMediaProps *output_props_proxy(channel where, IWMOutputMediaProps *real) {
    return new (std::nothrow) traced_media_props<IWMOutputMediaProps>(
        where, real, IID_IWMOutputMediaProps, "IWMOutputMediaProps");
}

IWMInputMediaProps *input_props_proxy(channel where, IWMInputMediaProps *real) {
    return new (std::nothrow) traced_media_props<IWMInputMediaProps>(
        where, real, IID_IWMInputMediaProps, "IWMInputMediaProps");
}

IWMProfileManager *profile_manager_proxy(channel where, IWMProfileManager *real) {
    return new (std::nothrow) traced_profile_manager(where, real);
}

IWMCodecInfo *codec_info_proxy(channel where, IWMCodecInfo *real) {
    return new (std::nothrow) traced_codec_info(where, real);
}

IWMCodecInfo2 *codec_info2_proxy(channel where, IWMCodecInfo2 *real) {
    return new (std::nothrow) traced_codec_info2(where, real);
}

} // namespace trace
} // namespace ffrt

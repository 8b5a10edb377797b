// Stream configurations (IWMStreamConfig) and their media properties
// (IWMMediaProps, IWMVideoMediaProps for video ones), all over one shared
// record.
#include "internal.h"

namespace sim::detail {
namespace {

using record_ptr = std::shared_ptr<stream_config_record>;

// IWMMediaProps or IWMVideoMediaProps of a configuration. The two are
// separate objects, each named after the interface it was asked for.
class media_props final : public IWMVideoMediaProps, public counted {
  public:
    // The name serves twice: as the object's kind and as the prefix of its logged calls. The
    // record is shared with the stream configuration, so it outlives that configuration if these
    // properties are still held.
    media_props(const std::string &name, record_ptr record)
        : counted(name), name_(name), record_(std::move(record)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (auto injected = enter_query(this, name_, iid, out))
            return *injected;
        // The name given at creation decides the answer, not the stream's type. An object made as
        // IWMMediaProps refuses IID_IWMVideoMediaProps even on a video stream; that interface has
        // to be asked of the stream configuration.
        bool video = name_ == "IWMVideoMediaProps";
        if (iid != IID_IUnknown && iid != IID_IWMMediaProps &&
            !(video && iid == IID_IWMVideoMediaProps))
            return E_NOINTERFACE;
        // The caller receives a reference of its own. One pointer serves the three identifiers
        // because IWMVideoMediaProps derives from IWMMediaProps.
        add_ref();
        *out = static_cast<IWMVideoMediaProps *>(this);
        return S_OK;
    }
    SIM_REFCOUNTED

    HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE *type, DWORD *size) override {
        // The log tells whether a block was passed, not its address. The size is read here, before
        // the call can fail, so a null size has to be skipped: a null type with a size of 0 logs
        // as "null, 0".
        std::string shown = type ? "block" : "null";
        if (size)
            shown += ", " + render(*size);
        if (auto injected = enter(this, name_ + "::GetMediaType", shown))
            return *injected;
        return get_media_type(record_->type, type, size);
    }

    HRESULT STDMETHODCALLTYPE SetMediaType(WM_MEDIA_TYPE *type) override {
        if (auto injected =
                enter(this, name_ + "::SetMediaType", args(static_cast<const void *>(type))))
            return *injected;
        // Reads straight into the shared record, so the configuration and its other property
        // objects see the new type at once. A new major type also changes whether the
        // configuration offers IWMVideoMediaProps.
        return read_media_type(type, record_->type);
    }

    HRESULT STDMETHODCALLTYPE SetMaxKeyFrameSpacing(LONGLONG time) override {
        if (auto injected = enter(this, name_ + "::SetMaxKeyFrameSpacing", args(time)))
            return *injected;
        record_->max_key_frame_spacing = time;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetQuality(DWORD quality) override {
        if (auto injected = enter(this, name_ + "::SetQuality", args(quality)))
            return *injected;
        record_->quality = quality;
        return S_OK;
    }

  private:
    std::string name_;
    record_ptr record_;
};

class stream_config final : public IWMStreamConfig, public counted {
  public:
    // Copies the caller's record, so setters called here do not reach the original. From then on
    // the copy is shared with the property objects made below.
    stream_config(const std::string &kind, const stream_config_record &record)
        : counted(kind), record_(std::make_shared<stream_config_record>(record)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (auto injected = enter_query(this, "IWMStreamConfig", iid, out))
            return *injected;
        if (iid == IID_IUnknown || iid == IID_IWMStreamConfig) {
            add_ref();
            *out = static_cast<IWMStreamConfig *>(this);
            return S_OK;
        }
        // Each query makes a separate object over the same record. No add_ref is needed, as a new
        // object starts with a count of 1 and that reference goes to the caller.
        if (iid == IID_IWMMediaProps) {
            *out = static_cast<IWMMediaProps *>(make<media_props>("IWMMediaProps", record_));
            return S_OK;
        }
        // The major type is looked at when the query is made, so the answer can change after
        // SetMediaType.
        if (iid == IID_IWMVideoMediaProps && is_video(record_->type.majortype)) {
            *out =
                static_cast<IWMVideoMediaProps *>(make<media_props>("IWMVideoMediaProps", record_));
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    SIM_REFCOUNTED

    HRESULT STDMETHODCALLTYPE GetStreamNumber(WORD *number) override {
        if (auto injected = enter(this, "IWMStreamConfig::GetStreamNumber", ""))
            return *injected;
        // Checked after the prologue, so a call with a null pointer still appears in the log.
        if (!number)
            return E_POINTER;
        *number = record_->number;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetStreamNumber(WORD number) override {
        if (auto injected = enter(this, "IWMStreamConfig::SetStreamNumber", args(number)))
            return *injected;
        record_->number = number;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetStreamName(LPCWSTR name) override {
        if (auto injected = enter(this, "IWMStreamConfig::SetStreamName", args(name)))
            return *injected;
        if (!name)
            return E_POINTER;
        // Names are kept as UTF-8; the null test above must come before this conversion.
        record_->name = utf8(name);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetConnectionName(LPCWSTR name) override {
        if (auto injected = enter(this, "IWMStreamConfig::SetConnectionName", args(name)))
            return *injected;
        if (!name)
            return E_POINTER;
        record_->connection = utf8(name);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetBitrate(DWORD bitrate) override {
        if (auto injected = enter(this, "IWMStreamConfig::SetBitrate", args(bitrate)))
            return *injected;
        record_->bitrate = bitrate;
        // Tells a bitrate explicitly set to 0 from one that was not set.
        record_->bitrate_set = true;
        return S_OK;
    }

    // Lends the record without passing ownership. A released configuration remains as a shell, so
    // liveness is tested first and a shell yields null.
    const stream_config_record *record() const { return alive() ? record_.get() : nullptr; }

  private:
    record_ptr record_;
};

} // namespace

IWMStreamConfig *make_stream_config(const std::string &kind, const stream_config_record &record) {
    return make<stream_config>(kind, record);
}

// The dynamic_cast gives null for a null pointer or for another implementation of the interface,
// so callers must test the result before reading the record.
const stream_config_record *config_record(IWMStreamConfig *config) {
    auto *ours = dynamic_cast<stream_config *>(config);
    return ours ? ours->record() : nullptr;
}

} // namespace sim::detail

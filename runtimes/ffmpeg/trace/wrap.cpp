// Every interface the runtime hands out to its proxy, and the entry
// points' objects into the trace.
#include "trace/channels.h"
#include "trace/proxy.h"
#include "trace/trace.h"

#include <new>

namespace ffrt {
namespace trace {
namespace {

// Puts a tracing proxy in front of an object while its channel is on, and passes the object
// through unchanged while it is off. The `traced` overloads go through `traced_object`, which
// writes the entry point's line and then calls `wrap`; `traced_detector` does the same for an
// object returned through an out pointer. `wrap` asks `proxy_for` for the proxy that fits the
// interface identifier. Both paths call `start` before they ask whether the channel is enabled.
class traced_unknown final : public proxy<IUnknown> {
  public:
    traced_unknown(channel where, IUnknown *real) : proxy(where, real, IID_IUnknown, "IUnknown") {}
};

// The cast from void * is checked by nothing: `pointer` must already be an I *, so each branch
// below has to pair an identifier with the factory of that same interface.
template <typename I> void *as(I *(*make)(channel, I *), channel where, void *pointer) {
    return make(where, static_cast<I *>(pointer));
}

// Identifiers match exactly, so IID_IWMHeaderInfo3 gets its own proxy and not that of
// IWMHeaderInfo. Null means an interface not listed here or a factory that returned null.
void *proxy_for(channel where, REFIID iid, void *pointer) {
    if (iid == IID_IUnknown)
        return as(unknown_proxy, where, pointer);
    if (iid == IID_IWMSyncReader)
        return as(reader_proxy, where, pointer);
    if (iid == IID_IWMWriter)
        return as(writer_proxy, where, pointer);
    if (iid == IID_IMediaDet)
        return as(detector_proxy, where, pointer);
    if (iid == IID_INSSBuffer)
        return as(sample_proxy, where, pointer);
    if (iid == IID_IWMHeaderInfo)
        return as(header_proxy, where, pointer);
    if (iid == IID_IWMHeaderInfo3)
        return as(header3_proxy, where, pointer);
    if (iid == IID_IWMProfile)
        return as(profile_proxy, where, pointer);
    if (iid == IID_IWMStreamConfig)
        return as(stream_config_proxy, where, pointer);
    if (iid == IID_IWMMediaProps)
        return as(media_props_proxy, where, pointer);
    if (iid == IID_IWMVideoMediaProps)
        return as(video_props_proxy, where, pointer);
    if (iid == IID_IWMOutputMediaProps)
        return as(output_props_proxy, where, pointer);
    if (iid == IID_IWMInputMediaProps)
        return as(input_props_proxy, where, pointer);
    if (iid == IID_IWMProfileManager)
        return as(profile_manager_proxy, where, pointer);
    if (iid == IID_IWMCodecInfo)
        return as(codec_info_proxy, where, pointer);
    if (iid == IID_IWMCodecInfo2)
        return as(codec_info2_proxy, where, pointer);
    return nullptr;
}

} // namespace

IUnknown *unknown_proxy(channel where, IUnknown *real) {
    return new (std::nothrow) traced_unknown(where, real);
}

// Without a proxy the caller gets the real pointer, which works but goes untraced. `pointer` must
// not be null, as a proxy would be built around it; both callers here test for that first.
void *wrap(channel where, REFIID iid, void *pointer) {
    void *proxy = proxy_for(where, iid, pointer);
    return proxy ? proxy : pointer;
}

} // namespace trace

namespace {

template <typename I>
I *traced_object(trace::channel where, const char *entry_point, REFIID iid, I *object) {
    trace::start();
    if (!trace::enabled(where))
        return object;
    // Written before wrapping, so the address is that of the runtime's own object. Only a pointer
    // arrives here, so a null one is reported as E_OUTOFMEMORY.
    trace::write_channel_line(where, "%s() -> %s, %p", entry_point,
                              object ? "S_OK" : "E_OUTOFMEMORY", static_cast<void *>(object));
    return object ? static_cast<I *>(trace::wrap(where, iid, object)) : nullptr;
}

} // namespace

IWMSyncReader *traced(IWMSyncReader *reader) {
    return traced_object(trace::channel::reader, "WMCreateSyncReader", IID_IWMSyncReader, reader);
}

IWMWriter *traced(IWMWriter *writer) {
    return traced_object(trace::channel::writer, "WMCreateWriter", IID_IWMWriter, writer);
}

IWMProfileManager *traced(IWMProfileManager *manager) {
    return traced_object(trace::channel::profile, "WMCreateProfileManager", IID_IWMProfileManager,
                         manager);
}

HRESULT traced_detector(REFIID iid, HRESULT result, void **object) {
    trace::start();
    if (!trace::enabled(trace::channel::detector))
        return result;
    // The out pointer is read only after success, since a failed call need not have set it.
    void *made = SUCCEEDED(result) && object ? *object : nullptr;
    // The temporary writes its line at the end of this statement, before *object is replaced
    // below.
    trace::call_line(trace::channel::detector, nullptr, nullptr, "CoCreateInstance")
        .add("CLSID_MediaDet, ")
        .guid(iid)
        .result(result)
        .add(", %p", made);
    if (made)
        *object = trace::wrap(trace::channel::detector, iid, made);
    return result;
}

} // namespace ffrt

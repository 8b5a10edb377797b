// The synchronous reader traced: opening, the range, each sample with its
// stream, time, duration and flags (its size is traced when its buffer is
// asked for: the runtime makes a picture only then), and the outputs.
#include "trace/proxy.h"

#include <new>

namespace ffrt {
namespace trace {
namespace {

// The calls go straight to the runtime's reader; what the proxy adds is the trace line and the
// wrapping of the samples and output properties that come out. It keeps no state of its own about
// the file, range or selection.
class traced_reader final : public proxy<IWMSyncReader> {
  public:
    traced_reader(channel where, IWMSyncReader *real)
        : proxy(where, real, IID_IWMSyncReader, "IWMSyncReader") {}

    HRESULT STDMETHODCALLTYPE Open(const WCHAR *name) override {
        HRESULT hr = real_->Open(name);
        call("Open").text(name).result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        HRESULT hr = real_->Close();
        call("Close").result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetRange(QWORD start, LONGLONG duration) override {
        HRESULT hr = real_->SetRange(start, duration);
        // The start is unsigned and the duration signed, so they go through different formatters;
        // a negative duration keeps its sign in the trace.
        call("SetRange")
            .add("start ")
            .time(start)
            .add(", duration ")
            .signed_time(duration)
            .result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetNextSample(WORD stream, INSSBuffer **sample, QWORD *time,
                                            QWORD *duration, DWORD *flags, DWORD *output,
                                            WORD *stream_number) override {
        HRESULT hr =
            real_->GetNextSample(stream, sample, time, duration, flags, output, stream_number);
        call_line line = call("GetNextSample");
        // This is the stream the caller asked for; the stream number added at the end of the line
        // is the one the runtime reports for the sample.
        line.add("stream %u", stream).result(hr);
        // A failed call, such as NS_E_NO_MORE_SAMPLES at the end, leaves outputs that cannot be
        // relied on, so none is read. After success each one is still checked on its own, and a
        // null pointer just drops its part of the line.
        if (SUCCEEDED(hr)) {
            if (sample)
                line.add(", sample %p", static_cast<void *>(*sample));
            if (time)
                line.add(", time ").time(*time);
            if (duration)
                line.add(", duration ").time(*duration);
            if (flags)
                line.add(", flags 0x%x", static_cast<unsigned>(*flags));
            if (output)
                line.add(", output %u", static_cast<unsigned>(*output));
            if (stream_number)
                line.add(", stream %u", static_cast<unsigned>(*stream_number));
        }
        // The line is still open here, but its text already holds the runtime's sample pointer, so
        // replacing *sample with the proxy does not change what is traced.
        hand_out(IID_INSSBuffer, hr, sample);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetStreamsSelected(WORD count, WORD *streams,
                                                 WMT_STREAM_SELECTION *selections) override {
        HRESULT hr = real_->SetStreamsSelected(count, streams, selections);
        call_line line = call("SetStreamsSelected");
        line.add("%u streams", static_cast<unsigned>(count));
        // Only the first 32 pairs are listed, to bound the line; the runtime has already received
        // the whole arrays. With a count of 40 the line says "40 streams" and then names 32. If
        // either array is null, the count stands alone.
        for (WORD i = 0; streams && selections && i < count && i < 32; i++)
            line.add(", %u %s", streams[i],
                     selections[i] == WMT_ON    ? "on"
                     : selections[i] == WMT_OFF ? "off"
                                                : "clean points");
        line.result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetReadStreamSamples(WORD stream, WINBOOL compressed) override {
        HRESULT hr = real_->SetReadStreamSamples(stream, compressed);
        // The flag is a WINBOOL, so every nonzero value is shown as compressed.
        call("SetReadStreamSamples")
            .add("stream %u, %s", stream, compressed ? "compressed" : "decoded")
            .result(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetOutputProps(DWORD output, IWMOutputMediaProps **props) override {
        HRESULT hr = real_->GetOutputProps(output, props);
        call("GetOutputProps")
            .add("output %u", static_cast<unsigned>(output))
            .result(hr)
            .add(", %p", SUCCEEDED(hr) && props ? static_cast<void *>(*props) : nullptr);
        // Wrapped after the line is written, so that reading or changing the output's media type
        // through these properties is traced too.
        hand_out(IID_IWMOutputMediaProps, hr, props);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetOutputNumberForStream(WORD stream, DWORD *output) override {
        HRESULT hr = real_->GetOutputNumberForStream(stream, output);
        call_line line = call("GetOutputNumberForStream");
        line.add("stream %u", stream).result(hr);
        // The output number is the index GetOutputProps and GetMaxOutputSampleSize take, so this
        // line ties a stream to their lines.
        if (SUCCEEDED(hr) && output)
            line.add(", output %u", static_cast<unsigned>(*output));
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetMaxOutputSampleSize(DWORD output, DWORD *size) override {
        HRESULT hr = real_->GetMaxOutputSampleSize(output, size);
        call_line line = call("GetMaxOutputSampleSize");
        line.add("output %u", static_cast<unsigned>(output)).result(hr);
        if (SUCCEEDED(hr) && size)
            line.add(", %u bytes", static_cast<unsigned>(*size));
        return hr;
    }
};

} // namespace

// Returns null when memory runs out, leaving the reference on `real` with the caller.
IWMSyncReader *reader_proxy(channel where, IWMSyncReader *real) {
    return new (std::nothrow) traced_reader(where, real);
}

} // namespace trace
} // namespace ffrt

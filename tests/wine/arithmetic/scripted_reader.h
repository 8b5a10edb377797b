// A synchronous reader for the arithmetic check: one stream of samples at
// scripted times (and, for audio, lengths), repositioned by SetRange to the
// first sample at or after the start, as Windows' reader does. It records
// every start it is given; everything else it refuses.
#ifndef TESSRA_WINE_ARITHMETIC_SCRIPTED_READER_H
#define TESSRA_WINE_ARITHMETIC_SCRIPTED_READER_H

#include "platform/platform.h"

#include <vector>

// The script is set up by filling times and lengths directly. The methods that answer E_NOTIMPL
// leave their output arguments as they were.
struct scripted_reader : IWMSyncReader {
    // In ascending order, since SetRange stops at the first time that is not below its start. The
    // interface counts in 100-ns units, so 10000000 is one second.
    std::vector<QWORD> times;
    // Matched to times by index, and may be shorter: with three times and one length, the second
    // and third samples are empty.
    std::vector<DWORD> lengths; // per sample; none: every sample is empty
    // A start past the last time is recorded as well.
    std::vector<QWORD> starts;  // every SetRange start, in order
    // Index into times of the sample to deliver next; times.size() means the end. A read at the
    // end leaves it there until SetRange moves it back.
    size_t next = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **object) override;
    // The counts are constant and Release deletes nothing, so whoever created the reader keeps
    // ownership.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Open(const WCHAR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Close() override { return E_NOTIMPL; }
    // The duration is ignored: reading goes on to the last scripted time.
    HRESULT STDMETHODCALLTYPE SetRange(QWORD start, LONGLONG duration) override;
    HRESULT STDMETHODCALLTYPE SetRangeByFrame(WORD, QWORD, LONGLONG) override { return E_NOTIMPL; }
    // The stream number is ignored. On success the caller owns one reference to the sample; at the
    // end only the sample pointer is written, as null.
    HRESULT STDMETHODCALLTYPE GetNextSample(WORD stream, INSSBuffer **sample, QWORD *time,
                                            QWORD *duration, DWORD *flags, DWORD *output,
                                            WORD *stream_out) override;
    HRESULT STDMETHODCALLTYPE SetStreamsSelected(WORD, WORD *, WMT_STREAM_SELECTION *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetStreamSelected(WORD, WMT_STREAM_SELECTION *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetReadStreamSamples(WORD, WINBOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetReadStreamSamples(WORD, WINBOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOutputSetting(DWORD, LPCWSTR, WMT_ATTR_DATATYPE *, BYTE *,
                                               WORD *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetOutputSetting(DWORD, LPCWSTR, WMT_ATTR_DATATYPE, const BYTE *,
                                               WORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetOutputCount(DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOutputProps(DWORD, IWMOutputMediaProps **) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetOutputProps(DWORD, IWMOutputMediaProps *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetOutputFormatCount(DWORD, DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOutputFormat(DWORD, DWORD, IWMOutputMediaProps **) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetOutputNumberForStream(WORD, DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStreamNumberForOutput(DWORD, WORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMaxOutputSampleSize(DWORD, DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMaxStreamSampleSize(WORD, DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenStream(IStream *) override { return E_NOTIMPL; }
};

#endif

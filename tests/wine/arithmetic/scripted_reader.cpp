/*
 * Plays back a script of sample times through the sync reader interface. SetRange sets a cursor by
 * scanning the times; GetNextSample hands out a newly allocated sample at the cursor and moves it
 * on by one. Without a SetRange, reading begins at the first time. A sample deletes itself on its
 * last Release.
 */
#include "scripted_reader.h"

namespace {

// A decoded sample of a given length; its bytes are never looked at.
struct scripted_sample : INSSBuffer {
    DWORD length;
    // This first reference belongs to whoever receives the sample from GetNextSample.
    ULONG references = 1;
    BYTE data[1] = {0};

    explicit scripted_sample(DWORD bytes) : length(bytes) {}
    virtual ~scripted_sample() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because no member may be read after delete this.
        ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetLength(DWORD *bytes) override {
        *bytes = length;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetLength(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD *bytes) override { return GetLength(bytes); }
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE **buffer) override {
        *buffer = data;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE **buffer, DWORD *bytes) override {
        *buffer = data;
        *bytes = length;
        return S_OK;
    }
};

} // namespace

HRESULT STDMETHODCALLTYPE scripted_reader::QueryInterface(REFIID, void **object) {
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE scripted_reader::SetRange(QWORD start, LONGLONG) {
    starts.push_back(start);
    next = 0;
    // With times 0, 400 and 800, a start of 400 stops at index 1 and 500 at index 2; 900 runs to
    // the end, so the next read finds no more samples.
    while (next < times.size() && times[next] < start)
        next++;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE scripted_reader::GetNextSample(WORD, INSSBuffer **sample, QWORD *time,
                                                         QWORD *duration, DWORD *flags,
                                                         DWORD *output, WORD *stream_out) {
    *sample = nullptr;
    if (next >= times.size())
        return NS_E_NO_MORE_SAMPLES;
    *sample = new scripted_sample(next < lengths.size() ? lengths[next] : 0);
    *time = times[next];
    *duration = 0;
    *flags = 0;
    *output = 0;
    *stream_out = 0;
    next++;
    return S_OK;
}

// The COM-style interfaces of the Windows Media runtime, the media detector
// and COM itself, with the methods the library calls, for systems without
// the Windows SDK. A runtime implements them; the library calls them
// through their method tables.
#ifndef TESSRA_PLATFORM_POSIX_WM_INTERFACES_H
#define TESSRA_PLATFORM_POSIX_WM_INTERFACES_H

#include "win_types.h"

// Declares the abstract types through which the library drives a runtime. Objects arrive through
// QueryInterface or out parameters, each with a reference that the receiver gives back by Release.
// Declaration order fixes the method table, so caller and runtime must be built from the same
// declarations, and adding or moving a method means rebuilding both. Derived interfaces append
// their methods after those of the base.
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

  protected:
    // Protected, so that deleting through the interface does not compile and Release stays the way
    // to let go. Not virtual, so that it takes no slot in the method table; the same holds for the
    // interfaces below.
    ~IUnknown() = default;
};

struct INSSBuffer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetLength(DWORD dwLength) = 0;
    // Lends out the buffer's own memory: the pointer is good only while a reference to the buffer
    // is held.
    virtual HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE **ppdwBuffer, DWORD *pdwLength) = 0;

  protected:
    ~INSSBuffer() = default;
};

struct IWMMediaProps : IUnknown {
    // Usually called twice: with a null pType to learn the size in *pcbType, then with a block
    // that large. The size exceeds sizeof(WM_MEDIA_TYPE), as the format record lies in the same
    // block.
    virtual HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE *pType, DWORD *pcbType) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMediaType(WM_MEDIA_TYPE *pType) = 0;

  protected:
    ~IWMMediaProps() = default;
};

struct IWMVideoMediaProps : IWMMediaProps {
    // In 100 ns units: 3 seconds are 30000000.
    virtual HRESULT STDMETHODCALLTYPE SetMaxKeyFrameSpacing(LONGLONG llTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetQuality(DWORD dwQuality) = 0;

  protected:
    ~IWMVideoMediaProps() = default;
};

// Adds no methods; the separate type keeps a reader's output properties from being passed where a
// writer's input properties belong.
struct IWMOutputMediaProps : IWMMediaProps {
  protected:
    ~IWMOutputMediaProps() = default;
};

struct IWMInputMediaProps : IWMMediaProps {
  protected:
    ~IWMInputMediaProps() = default;
};

struct IWMStreamConfig : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetStreamNumber(WORD *pwStreamNum) = 0;
    // Stream numbers start at 1, unlike the indices GetStream takes, which start at 0.
    virtual HRESULT STDMETHODCALLTYPE SetStreamNumber(WORD wStreamNum) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStreamName(LPCWSTR pwszStreamName) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetConnectionName(LPCWSTR pwszInputName) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBitrate(DWORD pdwBitrate) = 0;

  protected:
    ~IWMStreamConfig() = default;
};

struct IWMProfile : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD *pcStreams) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStream(DWORD dwStreamIndex,
                                                IWMStreamConfig **ppConfig) = 0;
    // A stream from CreateNewStream is not part of the profile until it is added here; changes to
    // one already in it take effect through ReconfigStream.
    virtual HRESULT STDMETHODCALLTYPE AddStream(IWMStreamConfig *pConfig) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReconfigStream(IWMStreamConfig *pConfig) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateNewStream(REFGUID guidStreamType,
                                                      IWMStreamConfig **ppConfig) = 0;

  protected:
    ~IWMProfile() = default;
};

struct IWMProfileManager : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateEmptyProfile(WMT_VERSION dwVersion,
                                                         IWMProfile **ppProfile) = 0;

  protected:
    ~IWMProfileManager() = default;
};

// Walked as nested loops: codecs of a media type, then formats of each codec, then the stream
// configuration of one format. Indices run from 0 to the count less one.
struct IWMCodecInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCodecInfoCount(REFGUID guid, DWORD *count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCodecFormatCount(REFGUID guid, DWORD codecindex,
                                                          DWORD *formatcount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCodecFormat(REFGUID guid, DWORD codecindex,
                                                     DWORD formatindex,
                                                     IWMStreamConfig **streamconfig) = 0;

  protected:
    ~IWMCodecInfo() = default;
};

struct IWMCodecInfo2 : IWMCodecInfo {
    // *namesize counts WCHARs, not bytes; a null name asks for the size needed.
    virtual HRESULT STDMETHODCALLTYPE GetCodecName(REFGUID guid, DWORD codecindex, WCHAR *name,
                                                   DWORD *namesize) = 0;

  protected:
    ~IWMCodecInfo2() = default;
};

struct IWMHeaderInfo : IUnknown {
    // *length goes in as the room at `value` and comes out as the attribute's size, in bytes even
    // for strings. A null value asks for the size alone.
    virtual HRESULT STDMETHODCALLTYPE GetAttributeByName(WORD *stream_num, LPCWSTR name,
                                                         WMT_ATTR_DATATYPE *type, BYTE *value,
                                                         WORD *length) = 0;

  protected:
    ~IWMHeaderInfo() = default;
};

struct IWMHeaderInfo3 : IWMHeaderInfo {
    // The length is in bytes, so a string of 5 characters with its terminator takes 12.
    virtual HRESULT STDMETHODCALLTYPE AddAttribute(WORD stream_num, LPCWSTR name, WORD *index,
                                                   WMT_ATTR_DATATYPE type, WORD lang_index,
                                                   const BYTE *value, DWORD length) = 0;

  protected:
    ~IWMHeaderInfo3() = default;
};

// Samples are selected and read by stream number, but formats and buffer sizes are asked for by
// output number; GetOutputNumberForStream leads from one to the other.
struct IWMSyncReader : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Open(const WCHAR *pwszFilename) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    // Both values are in 100 ns units, so 2.5 seconds are 25000000; a duration of 0 means up to
    // the end.
    virtual HRESULT STDMETHODCALLTYPE SetRange(QWORD cnsStartTime, LONGLONG cnsDuration) = 0;
    // Each success hands over a buffer that the caller releases. The end of the stream comes back
    // as NS_E_NO_MORE_SAMPLES.
    virtual HRESULT STDMETHODCALLTYPE GetNextSample(WORD wStreamNum, INSSBuffer **ppSample,
                                                    QWORD *pcnsSampleTime, QWORD *pcnsDuration,
                                                    DWORD *pdwFlags, DWORD *pdwOutputNum,
                                                    WORD *pwStreamNum) = 0;
    // The two arrays run in parallel, cStreamCount entries each.
    virtual HRESULT STDMETHODCALLTYPE SetStreamsSelected(WORD cStreamCount, WORD *pwStreamNumbers,
                                                         WMT_STREAM_SELECTION *pSelections) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetReadStreamSamples(WORD wStreamNum,
                                                           WINBOOL fCompressed) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputProps(DWORD dwOutputNum,
                                                     IWMOutputMediaProps **ppOutput) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputNumberForStream(WORD wStreamNum,
                                                               DWORD *pdwOutputNum) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaxOutputSampleSize(DWORD dwOutput, DWORD *pcbMax) = 0;

  protected:
    ~IWMSyncReader() = default;
};

// Calls have an order: SetProfile first, since the profile determines the inputs, then the file
// name and input formats, then BeginWriting, the samples, and EndWriting to complete the file.
struct IWMWriter : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetProfile(IWMProfile *pProfile) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOutputFilename(const WCHAR *pwszFilename) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputProps(DWORD dwInputNum,
                                                    IWMInputMediaProps **ppInput) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetInputProps(DWORD dwInputNum,
                                                    IWMInputMediaProps *pInput) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginWriting() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndWriting() = 0;
    virtual HRESULT STDMETHODCALLTYPE AllocateSample(DWORD dwSampleSize, INSSBuffer **ppSample) = 0;
    // Takes a buffer from AllocateSample, filled and with its length set; the time is in 100 ns
    // units. The caller still releases its own reference afterwards.
    virtual HRESULT STDMETHODCALLTYPE WriteSample(DWORD dwInputNum, QWORD cnsSampleTime,
                                                  DWORD dwFlags, INSSBuffer *pSample) = 0;

  protected:
    ~IWMWriter() = default;
};

// put_Filename comes first, then put_CurrentStream with an index below get_OutputStreams; length,
// media type and frame rate are those of the stream so chosen.
struct IMediaDet : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_OutputStreams(LONG *pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_CurrentStream(LONG newVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_StreamLength(double *pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Filename(BSTR newVal) = 0;
    // The format block and pUnk pass to the caller, who frees the one with the COM task allocator
    // and releases the other if it is set.
    virtual HRESULT STDMETHODCALLTYPE get_StreamMediaType(AM_MEDIA_TYPE *pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FrameRate(double *pVal) = 0;

  protected:
    ~IMediaDet() = default;
};

#endif

// Base types, records and constants of the Windows Media platform, with
// their Windows widths and layouts, for systems without the Windows SDK.
#ifndef TESSRA_PLATFORM_POSIX_WIN_TYPES_H
#define TESSRA_PLATFORM_POSIX_WIN_TYPES_H

#include <cstddef>
#include <cstdint>

// Supplies the Windows names with fixed-width types, so that LONG and DWORD stay 32 bits even
// where the compiler's long has 64. Records keep the member order and widths of their Windows
// counterparts, and the assertions at the end stop the build if a checked size drifts. Result
// codes are signed, so success or failure is read from the sign alone.
typedef int32_t HRESULT;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef uint64_t QWORD;
typedef int32_t BOOL;
typedef int32_t WINBOOL;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint32_t UINT;
typedef size_t SIZE_T;
typedef int64_t REFERENCE_TIME;
typedef void *HANDLE;
typedef void *LPVOID;
// An incomplete struct of its own, so a HANDLE or other void pointer does not become a module
// without a cast.
typedef struct platform_module_tag *HMODULE;
typedef HMODULE HINSTANCE;
// Has to be cast to the function's real signature before it is called.
typedef void (*FARPROC)(void);

// UTF-16 code units are 16-bit on every system; wchar_t is not.
typedef char16_t WCHAR;
typedef WCHAR OLECHAR;
// The compiler sees a plain OLECHAR pointer, but a BSTR has its length stored before the text, so
// an ordinary string must not be passed as one.
typedef OLECHAR *BSTR;
typedef const WCHAR *LPCWSTR;
typedef WCHAR *LPWSTR;
typedef const char *LPCSTR;

#define WINAPI
#define STDMETHODCALLTYPE
#define TRUE 1
#define FALSE 0
#define MAX_PATH 260

// 4 + 2 + 2 + 8 = 16 bytes, without padding.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
// Aliases, not new types: the compiler will not notice an IID passed for a CLSID.
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID &REFGUID;
typedef const IID &REFIID;
typedef const CLSID &REFCLSID;

inline bool operator==(const GUID &a, const GUID &b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; i++)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
inline bool operator!=(const GUID &a, const GUID &b) {
    return !(a == b);
}
inline bool IsEqualGUID(const GUID &a, const GUID &b) {
    return a == b;
}

// S_FALSE is 1 and so counts as success; a test against S_OK is stricter.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
// The cast makes the failure codes negative: where long has 64 bits, 0x80004001L alone is positive
// and FAILED depends on the 32-bit sign.
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
// Negative, so FAILED holds for it although it marks the normal end of a stream; a reading loop
// has to tell it from real errors.
#define NS_E_NO_MORE_SAMPLES ((HRESULT)0xC00D0BCFL)

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define CLSCTX_INPROC_SERVER 0x1
#define CP_ACP 0
#define WC_COMPOSITECHECK 0x00000200
#define HEAP_ZERO_MEMORY 0x00000008

#define BI_RGB 0
#define WAVE_FORMAT_PCM 1

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

// Two RECTs of 16, two DWORDs, an 8-byte time and the 40-byte bitmap header make 88.
// AvgTimePerFrame is in 100 ns units: 400000 at 25 frames a second.
struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};

#pragma pack(push, 1)
// The fields add up to 18 bytes; without the packing, DWORD alignment would pad the record to 20.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)

struct IUnknown;

// pbFormat points at cbFormat bytes whose record is named by formattype, such as VIDEOINFOHEADER
// or WAVEFORMATEX. Check both before casting the pointer.
struct WM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown *pUnk;
    ULONG cbFormat;
    BYTE *pbFormat;
};
typedef WM_MEDIA_TYPE AM_MEDIA_TYPE;

enum WMT_STREAM_SELECTION { WMT_OFF = 0, WMT_CLEANPOINT_ONLY = 1, WMT_ON = 2 };

enum WMT_ATTR_DATATYPE {
    WMT_TYPE_DWORD = 0,
    WMT_TYPE_STRING = 1,
    WMT_TYPE_BINARY = 2,
    WMT_TYPE_BOOL = 3,
    WMT_TYPE_QWORD = 4,
    WMT_TYPE_WORD = 5,
    WMT_TYPE_GUID = 6
};

enum WMT_VERSION {
    WMT_VER_4_0 = 0x40000,
    WMT_VER_7_0 = 0x70000,
    WMT_VER_8_0 = 0x80000,
    WMT_VER_9_0 = 0x90000
};

static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
static_assert(sizeof(VIDEOINFOHEADER) == 88, "VIDEOINFOHEADER is 88 bytes");
static_assert(sizeof(WCHAR) == 2, "WCHAR is one UTF-16 unit");

#endif

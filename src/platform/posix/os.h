// The operating system functions the library calls, for systems without the
// Windows SDK. The module, COM, heap and file functions go to the runtime
// in the process (process_runtime.h); the text conversions treat CP_ACP as
// UTF-8 and behave as the Windows ones do at their edges: 0 for a null
// source or a destination that is too small (what fitted has then been
// written, possibly without a terminator).
#ifndef TESSRA_PLATFORM_POSIX_OS_H
#define TESSRA_PLATFORM_POSIX_OS_H

#include "wmsdk/wmsdk.h"

HMODULE LoadLibraryA(LPCSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize(void);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID iid,
                         LPVOID *object);
void CoTaskMemFree(LPVOID block);
BSTR SysAllocString(const OLECHAR *text);
void SysFreeString(BSTR text);

HANDLE GetProcessHeap(void);
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length,
                        LPWSTR target, int target_units);
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_length,
                        char *target, int target_bytes, LPCSTR default_char,
                        BOOL *used_default_char);

DWORD GetTempPathA(DWORD length, char *buffer);
int _unlink(const char *path);

#endif

// The one door from the library's core to the platform: the Windows Media
// runtime's interfaces, the media detector, COM and the few operating
// system functions the core calls. The core includes only this header.
#ifndef TESSRA_PLATFORM_PLATFORM_H
#define TESSRA_PLATFORM_PLATFORM_H

#if defined(_WIN32)
#include "platform/windows/platform_windows.h"
#else
#include "platform/posix/platform_posix.h"
#endif

#include <cstdint>

// The runtime's entry points, as resolved from its module.
typedef HRESULT(WINAPI *WMCreateSyncReader_fn)(IUnknown *certificate, DWORD rights,
                                               IWMSyncReader **reader);
typedef HRESULT(WINAPI *WMCreateWriter_fn)(IUnknown *certificate, IWMWriter **writer);
typedef HRESULT(WINAPI *WMCreateProfileManager_fn)(IWMProfileManager **manager);
typedef HRESULT(WINAPI *WMCreateIndexer_fn)(IUnknown **indexer);

// Process heap blocks; every block the library allocates comes from here.
inline void *heap_alloc(SIZE_T size) {
    return HeapAlloc(GetProcessHeap(), 0, size);
}
inline void *heap_alloc_zeroed(SIZE_T size) {
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
}
inline void heap_free(void *block) {
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

// Releases an interface reference and clears it.
template <typename T> inline void release_interface(T *&object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

#endif

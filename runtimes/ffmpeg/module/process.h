// The process side of this runtime: the module "wmvcore.dll" with its four
// entry points, COM with per-thread initialisation, CoTaskMem blocks,
// BSTRs and the process heap, gathered in the table the platform layer
// falls back to when no other runtime is in the process.
#ifndef TESSRA_FFMPEG_PROCESS_H
#define TESSRA_FFMPEG_PROCESS_H

#include "memory_blocks.h"
#include "wmsdk/process_runtime.h"

#include <cstddef>

namespace ffrt {

// The module's entry points (read_entry_points.cpp, write_entry_points.cpp).
HRESULT WINAPI create_sync_reader(IUnknown *certificate, DWORD rights, IWMSyncReader **reader);
HRESULT WINAPI create_indexer(IUnknown **indexer);
HRESULT WINAPI create_writer(IUnknown *certificate, IWMWriter **writer);
HRESULT WINAPI create_profile_manager(IWMProfileManager **manager);

// The module (module.cpp).
HMODULE load_library(LPCSTR name);
FARPROC get_proc_address(HMODULE module, LPCSTR name);
BOOL free_library(HMODULE module);

// COM (com.cpp; its blocks: memory_blocks.h). COM counts per thread: the first CoInitialize of a
// thread gives S_OK, each further one S_FALSE; each needs its CoUninitialize.
HRESULT co_initialize(LPVOID reserved);
void co_uninitialize();
bool com_initialized_on_this_thread();
HRESULT co_create_instance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID iid,
                           LPVOID *object);

// The process heap (heap.cpp).
HANDLE get_process_heap();
LPVOID heap_alloc(HANDLE heap, DWORD flags, SIZE_T size);
BOOL heap_free(HANDLE heap, DWORD flags, LPVOID block);

// Heap blocks handed out and not yet freed, for tests (the CoTaskMem
// blocks and BSTRs: memory_blocks.h).
long live_heap_blocks();

} // namespace ffrt

#endif

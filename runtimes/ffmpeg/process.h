// The process side of this runtime: the module "wmvcore.dll" with its four
// entry points, COM with per-thread initialisation, CoTaskMem blocks,
// BSTRs and the process heap, gathered in the table the platform layer
// falls back to when no other runtime is in the process.
#ifndef TESSRA_FFMPEG_PROCESS_H
#define TESSRA_FFMPEG_PROCESS_H

#include "platform/posix/process_runtime.h"

#include <cstddef>

namespace ffrt {

// The module's entry points (entry_points.cpp, write_entry_points.cpp).
HRESULT WINAPI create_sync_reader(IUnknown *certificate, DWORD rights, IWMSyncReader **reader);
HRESULT WINAPI create_indexer(IUnknown **indexer);
HRESULT WINAPI create_writer(IUnknown *certificate, IWMWriter **writer);
HRESULT WINAPI create_profile_manager(IWMProfileManager **manager);

// The module (module.cpp).
HMODULE load_library(LPCSTR name);
FARPROC get_proc_address(HMODULE module, LPCSTR name);
BOOL free_library(HMODULE module);

// COM (com.cpp). COM counts per thread: the first CoInitialize of a thread
// gives S_OK, each further one S_FALSE; each needs its CoUninitialize.
HRESULT co_initialize(LPVOID reserved);
void co_uninitialize();
bool com_initialized_on_this_thread();
HRESULT co_create_instance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID iid,
                           LPVOID *object);
void *co_task_mem_alloc(size_t size);
void co_task_mem_free(LPVOID block);
BSTR sys_alloc_string(const OLECHAR *text);
void sys_free_string(BSTR text);

// The process heap (heap.cpp).
HANDLE get_process_heap();
LPVOID heap_alloc(HANDLE heap, DWORD flags, SIZE_T size);
BOOL heap_free(HANDLE heap, DWORD flags, LPVOID block);

// Blocks of each kind handed out and not yet freed, for tests.
long live_heap_blocks();
long live_co_task_blocks();
long live_bstrs();

// The media detector (detector.cpp).
IMediaDet *make_detector();

} // namespace ffrt

#endif

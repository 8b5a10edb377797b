// The seam between the library's platform layer and a runtime living in the
// same process. A runtime (the simulated one in tests, or another) defines
// the C function wmrt_process_runtime, exported from the executable or a
// loaded library, and returns its table; the platform layer finds it with
// the dynamic linker at first use. Failing that, it takes the table of a
// runtime built into the library itself (wmrt_builtin_process_runtime, a
// hidden symbol; the FFmpeg runtime). Null entries, or no runtime at all,
// give the platform layer's own behaviour: no module loads, COM is
// unavailable, the heap is the C heap.
#ifndef TESSRA_PLATFORM_POSIX_PROCESS_RUNTIME_H
#define TESSRA_PLATFORM_POSIX_PROCESS_RUNTIME_H

#include "posix/wm_interfaces.h"

struct wmrt_process {
    HMODULE (*load_library)(LPCSTR name);
    FARPROC (*get_proc_address)(HMODULE module, LPCSTR name);
    BOOL (*free_library)(HMODULE module);

    HRESULT (*co_initialize)(LPVOID reserved);
    void (*co_uninitialize)(void);
    HRESULT(*co_create_instance)
    (REFCLSID clsid, IUnknown *outer, DWORD context, REFIID iid, LPVOID *object);
    void (*co_task_mem_free)(LPVOID block);
    BSTR (*sys_alloc_string)(const OLECHAR *text);
    void (*sys_free_string)(BSTR text);

    HANDLE (*get_process_heap)(void);
    LPVOID (*heap_alloc)(HANDLE heap, DWORD flags, SIZE_T size);
    BOOL (*heap_free)(HANDLE heap, DWORD flags, LPVOID block);

    DWORD (*get_temp_path)(DWORD length, char *buffer);
    int (*unlink)(const char *path);
};

#define WMRT_PROCESS_RUNTIME_SYMBOL "wmrt_process_runtime"
extern "C" typedef const wmrt_process *(*wmrt_process_runtime_fn)(void);
#define WMRT_BUILTIN_PROCESS_RUNTIME wmrt_builtin_process_runtime

#endif

/*
 * Supplies the platform's system calls on POSIX by forwarding each to a process runtime's table of
 * functions when one is found. Each wrapper tests its own slot, so a table may be filled in part.
 * Where a slot is empty, memory, strings, the temporary path and file deletion fall back to local
 * code, while module loading and COM creation report failure.
 */
#include "platform/posix/os.h"

#include "wmsdk/bstr.h"
#include "wmsdk/process_runtime.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

// A runtime built into the same library, when one is linked in.
extern "C" __attribute__((weak, visibility("hidden"))) const wmrt_process *
WMRT_BUILTIN_PROCESS_RUNTIME(void);

namespace {

// A runtime elsewhere in the process comes first; the built-in one, if
// any, is the fallback.
const wmrt_process *process_runtime() {
    // The static's initialiser runs once, even when threads race to it. A null result is kept too,
    // so a runtime loaded after the first call is not picked up.
    static const wmrt_process *runtime = [] {
        void *symbol = dlsym(RTLD_DEFAULT, WMRT_PROCESS_RUNTIME_SYMBOL);
        // Once the symbol exists its answer is final: a null from it does not lead on to the
        // built-in runtime.
        if (symbol)
            return reinterpret_cast<wmrt_process_runtime_fn>(symbol)();
        // A weak function that nothing defines has a null address, so this must be tested before
        // the call.
        if (WMRT_BUILTIN_PROCESS_RUNTIME)
            return WMRT_BUILTIN_PROCESS_RUNTIME();
        return static_cast<const wmrt_process *>(nullptr);
    }();
    return runtime;
}

// Without a runtime the heap is the C heap; a block carries nothing extra.
char the_heap;

} // namespace

HMODULE LoadLibraryA(LPCSTR name) {
    const wmrt_process *rt = process_runtime();
    return rt && rt->load_library ? rt->load_library(name) : nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    const wmrt_process *rt = process_runtime();
    return rt && rt->get_proc_address ? rt->get_proc_address(module, name) : nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    const wmrt_process *rt = process_runtime();
    return rt && rt->free_library ? rt->free_library(module) : FALSE;
}

HRESULT CoInitialize(LPVOID reserved) {
    const wmrt_process *rt = process_runtime();
    return rt && rt->co_initialize ? rt->co_initialize(reserved) : E_FAIL;
}

void CoUninitialize(void) {
    const wmrt_process *rt = process_runtime();
    if (rt && rt->co_uninitialize)
        rt->co_uninitialize();
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID iid,
                         LPVOID *object) {
    const wmrt_process *rt = process_runtime();
    if (rt && rt->co_create_instance)
        return rt->co_create_instance(clsid, outer, context, iid, object);
    // COM callers expect a null out pointer after a failure, so it is cleared here.
    if (object)
        *object = nullptr;
    return REGDB_E_CLASSNOTREG;
}

void CoTaskMemFree(LPVOID block) {
    const wmrt_process *rt = process_runtime();
    if (rt && rt->co_task_mem_free)
        rt->co_task_mem_free(block);
    else
        std::free(block);
}

BSTR SysAllocString(const OLECHAR *text) {
    const wmrt_process *rt = process_runtime();
    if (rt && rt->sys_alloc_string)
        return rt->sys_alloc_string(text);
    return wmsdk::bstr_alloc(text);
}

void SysFreeString(BSTR text) {
    const wmrt_process *rt = process_runtime();
    if (rt && rt->sys_free_string)
        rt->sys_free_string(text);
    else
        wmsdk::bstr_free(text);
}

HANDLE GetProcessHeap(void) {
    const wmrt_process *rt = process_runtime();
    return rt && rt->get_process_heap ? rt->get_process_heap() : &the_heap;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    const wmrt_process *rt = process_runtime();
    if (rt && rt->heap_alloc)
        return rt->heap_alloc(heap, flags, size);
    // malloc(0) may return null, which callers would take for lack of memory; fetch_attribute asks
    // for 0 bytes when a value's length is 0.
    if (size == 0)
        size = 1;
    return (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, size) : std::malloc(size);
}

BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block) {
    const wmrt_process *rt = process_runtime();
    if (rt && rt->heap_free)
        return rt->heap_free(heap, flags, block);
    // A runtime that fills heap_alloc must fill heap_free as well, or its blocks would end up in
    // the C library's free.
    std::free(block);
    return TRUE;
}

DWORD GetTempPathA(DWORD length, char *buffer) {
    const wmrt_process *rt = process_runtime();
    if (rt && rt->get_temp_path)
        return rt->get_temp_path(length, buffer);
    static const char path[] = "/tmp/";
    // The array takes 6 bytes with its terminator: a length of 5 returns 6 and copies nothing, a
    // length of 6 copies the path and returns 5.
    if (length < sizeof path)
        return sizeof path; // the size needed, terminator included
    std::memcpy(buffer, path, sizeof path);
    return sizeof path - 1;
}

int _unlink(const char *path) {
    const wmrt_process *rt = process_runtime();
    return rt && rt->unlink ? rt->unlink(path) : ::unlink(path);
}

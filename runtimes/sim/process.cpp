// The process side of the sim: the runtime table the platform layer looks
// up, with the module, COM, heap, BSTR, temporary path and unlink
// functions, and the four entry points of wmvcore.dll.
#include "internal.h"

#include "wmsdk/bstr.h"
#include "wmsdk/process_runtime.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace sim::detail {
namespace {

// Only the addresses of these two matter: they serve as the module and heap handles, and a handle
// is checked by comparing it with them.
char the_module;
char the_heap;

HMODULE module_handle() {
    return reinterpret_cast<HMODULE>(&the_module);
}

// ---- entry points -----------------------------------------------------------

HRESULT WINAPI create_sync_reader(IUnknown *certificate, DWORD rights, IWMSyncReader **reader) {
    // Cleared before the prologue, so an injected failure also leaves the caller with null. The
    // other creation functions keep the same order.
    if (reader)
        *reader = nullptr;
    if (auto injected = enter(nullptr, "WMCreateSyncReader", args(certificate, rights)))
        return *injected;
    if (!reader)
        return E_POINTER;
    // Certificates are not supported, so a non-null one is refused. The rights are logged and
    // otherwise have no effect.
    if (certificate)
        return E_INVALIDARG;
    *reader = make_reader();
    return S_OK;
}

HRESULT WINAPI create_writer(IUnknown *certificate, IWMWriter **writer) {
    if (writer)
        *writer = nullptr;
    if (auto injected = enter(nullptr, "WMCreateWriter", args(certificate)))
        return *injected;
    if (!writer)
        return E_POINTER;
    if (certificate)
        return E_INVALIDARG;
    *writer = make_writer();
    return S_OK;
}

HRESULT WINAPI create_profile_manager(IWMProfileManager **manager) {
    if (manager)
        *manager = nullptr;
    if (auto injected = enter(nullptr, "WMCreateProfileManager", ""))
        return *injected;
    if (!manager)
        return E_POINTER;
    *manager = make_profile_manager();
    return S_OK;
}

// Bound by the library, never meant to be called.
HRESULT WINAPI create_indexer(IUnknown **indexer) {
    if (indexer)
        *indexer = nullptr;
    if (auto injected = enter(nullptr, "WMCreateIndexer", ""))
        return *injected;
    return E_NOTIMPL;
}

// Goes through void (*)(void), the generic function type, to avoid compiler warnings about
// mismatched function casts. The caller must cast back to the real signature before calling.
template <typename F> FARPROC as_farproc(F function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(function));
}

// ---- module -----------------------------------------------------------------

HMODULE load_library(LPCSTR name) {
    // This function has no HRESULT to return, so whatever result is injected becomes a null
    // handle.
    if (enter(nullptr, "LoadLibraryA", args(name)))
        return nullptr;
    state &s = the_state();
    // The name is compared without regard to case but must match in full: "WMVCORE.DLL" loads, a
    // path ending in it does not.
    if (!name || strcasecmp(name, "wmvcore.dll") != 0 || !s.module_present)
        return nullptr;
    // `loads` is a running total, while `held` is the balance that free_library lowers. Each load
    // returns the same handle, so every one needs its own free.
    s.loads++;
    s.held++;
    return module_handle();
}

FARPROC get_proc_address(HMODULE module, LPCSTR name) {
    if (enter(nullptr, "GetProcAddress", args(static_cast<const void *>(module), name)))
        return nullptr;
    state &s = the_state();
    // The handle's value stays the same after the last free, so the held count is what tells a
    // loaded module from an unloaded one.
    if (module != module_handle() || s.held == 0) {
        record_error("GetProcAddress on a module that is not loaded");
        return nullptr;
    }
    // Removed names are tested before the table of entry points, so a removed one looks exactly
    // like one the module does not export.
    if (!name || s.removed_entry_points.count(name))
        return nullptr;
    std::string entry = name;
    if (entry == "WMCreateSyncReader")
        return as_farproc(&create_sync_reader);
    if (entry == "WMCreateIndexer")
        return as_farproc(&create_indexer);
    if (entry == "WMCreateWriter")
        return as_farproc(&create_writer);
    if (entry == "WMCreateProfileManager")
        return as_farproc(&create_profile_manager);
    return nullptr;
}

BOOL free_library(HMODULE module) {
    // Logged with injection turned off, as in the other releasing calls here, so the result of the
    // prologue can be ignored.
    enter(nullptr, "FreeLibrary", args(static_cast<const void *>(module)), false);
    state &s = the_state();
    if (module != module_handle() || s.held == 0) {
        record_error("FreeLibrary of a module that is not loaded");
        return FALSE;
    }
    s.held--;
    s.frees++;
    return TRUE;
}

// ---- COM --------------------------------------------------------------------

HRESULT co_initialize(LPVOID reserved) {
    state &s = the_state();
    // Counted before the outcome is known, so failed calls are included in the total.
    s.co_initializes++;
    auto injected = enter(nullptr, "CoInitialize", args(reserved));
    // An injected result wins over everything; next comes the refusal of a non-null reserved
    // argument, then the configured result.
    HRESULT result = injected ? *injected : s.co_initialize_result;
    if (!injected && reserved)
        result = E_INVALIDARG;
    // S_FALSE is a success code too, so it raises the depth and needs its own CoUninitialize. A
    // failed call must not be balanced.
    if (SUCCEEDED(result))
        s.com_depth++;
    return result;
}

void co_uninitialize() {
    state &s = the_state();
    enter(nullptr, "CoUninitialize", "", false);
    s.co_uninitializes++;
    // The depth is kept from going below 0; an unmatched call is recorded as an error, though it
    // has already been counted.
    if (s.com_depth == 0) {
        record_error("CoUninitialize without a CoInitialize");
        return;
    }
    s.com_depth--;
}

HRESULT co_create_instance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID iid,
                           LPVOID *object) {
    if (object)
        *object = nullptr;
    if (auto injected = enter(nullptr, "CoCreateInstance", args(clsid, outer, context, iid)))
        return *injected;
    state &s = the_state();
    if (!object)
        return E_POINTER;
    // The checks run in a fixed order, and the first that fails decides the code: an unknown class
    // asked for before CoInitialize gives CO_E_NOTINITIALIZED, not REGDB_E_CLASSNOTREG.
    if (s.com_depth == 0)
        return CO_E_NOTINITIALIZED;
    // The context is a set of flags, so it is enough that the in-process server bit is among them.
    if (clsid != CLSID_MediaDet || !s.detector_registered || !(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // Both accepted interfaces are served by the same pointer, as IMediaDet begins with IUnknown.
    // Its initial reference passes to the caller.
    if (iid != IID_IMediaDet && iid != IID_IUnknown)
        return E_NOINTERFACE;
    *object = make_detector();
    return S_OK;
}

void co_task_mem_free(LPVOID block) {
    enter(nullptr, "CoTaskMemFree", args(static_cast<const void *>(block)), false);
    // Freeing null is allowed and does nothing beyond the log entry.
    if (!block)
        return;
    state &s = the_state();
    auto found = s.co_task_blocks.find(block);
    if (found == s.co_task_blocks.end()) {
        // The set of freed addresses tells a double free from a pointer that did not come from the
        // sim. Either way the block is left alone.
        record_error(s.freed_co_task_blocks.count(block) ? "CoTaskMemFree of a freed block"
                                                         : "CoTaskMemFree of an unknown block");
        return;
    }
    s.co_task_blocks.erase(found);
    s.freed_co_task_blocks.insert(block);
    std::free(block);
}

BSTR sys_alloc_string(const OLECHAR *text) {
    if (enter(nullptr, "SysAllocString", args(text)))
        return nullptr;
    if (!text)
        return nullptr;
    // The text is copied, so the caller's string need not outlive the call.
    std::u16string copy = utf16_of(text);
    BSTR result = wmsdk::bstr_alloc(copy.c_str());
    if (!result)
        return nullptr;
    state &s = the_state();
    // Registered by address, which is how put_Filename and SysFreeString recognise a live BSTR.
    s.bstrs[result] = copy;
    // The allocator may hand out an address that was freed before; it must stop counting as freed.
    s.freed_bstrs.erase(result);
    return result;
}

void sys_free_string(BSTR text) {
    enter(nullptr, "SysFreeString", args(static_cast<const void *>(text)), false);
    if (!text)
        return;
    state &s = the_state();
    auto found = s.bstrs.find(text);
    if (found == s.bstrs.end()) {
        record_error(s.freed_bstrs.count(text) ? "SysFreeString of a freed BSTR"
                                               : "SysFreeString of an unknown BSTR");
        return;
    }
    s.bstrs.erase(found);
    s.freed_bstrs.insert(text);
    wmsdk::bstr_free(text);
}

// ---- heap -------------------------------------------------------------------

HANDLE get_process_heap() {
    return &the_heap;
}

LPVOID heap_alloc(HANDLE heap, DWORD flags, SIZE_T size) {
    if (enter(nullptr, "HeapAlloc", args(flags, size)))
        return nullptr;
    if (heap != &the_heap) {
        record_error("HeapAlloc on an unknown heap");
        return nullptr;
    }
    // A request for 0 bytes still gets a distinct block of one byte, while the size registered
    // below stays 0.
    void *block = std::malloc(size ? size : 1);
    // Bytes not asked to be zero are not: a reader of unwritten memory sees 0xCD.
    std::memset(block, (flags & HEAP_ZERO_MEMORY) ? 0 : 0xCD, size ? size : 1);
    state &s = the_state();
    s.heap_blocks[block] = size;
    s.freed_heap_blocks.erase(block);
    // If the address belonged to a block from before a reset, it now names a new one. Left in that
    // set, it would blur the two meanings.
    forgotten_heap_blocks().erase(block);
    return block;
}

BOOL heap_free(HANDLE heap, DWORD flags, LPVOID block) {
    enter(nullptr, "HeapFree", args(flags, static_cast<const void *>(block)), false);
    if (heap != &the_heap) {
        record_error("HeapFree on an unknown heap");
        return FALSE;
    }
    if (!block)
        return TRUE;
    state &s = the_state();
    auto found = s.heap_blocks.find(block);
    // Such a block was already freed at the reset, so giving it back succeeds without another
    // free. The erase lets this happen once; a second attempt is reported as an error.
    if (found == s.heap_blocks.end() && forgotten_heap_blocks().erase(block))
        return TRUE;
    if (found == s.heap_blocks.end()) {
        record_error(s.freed_heap_blocks.count(block) ? "HeapFree of a freed block"
                                                      : "HeapFree of an unknown block");
        return FALSE;
    }
    s.heap_blocks.erase(found);
    s.freed_heap_blocks.insert(block);
    std::free(block);
    return TRUE;
}

// ---- files ------------------------------------------------------------------

DWORD get_temp_path(DWORD length, char *buffer) {
    if (enter(nullptr, "GetTempPathA", args(length)))
        return 0;
    const std::string &path = the_state().temp_path;
    // Counts the terminator, while the result on success does not. For "/sim/tmp/" this is 10: a
    // buffer of 10 bytes returns 9, one of 9 bytes returns 10.
    DWORD needed = static_cast<DWORD>(path.size() + 1);
    // Too small: the size needed, terminator included, and nothing written.
    if (length < needed || !buffer)
        return needed;
    std::memcpy(buffer, path.c_str(), needed);
    return needed - 1;
}

// Works on the sim's registry, not on the disk. A null or unregistered path fails with -1, as does
// any injected result.
int unlink_file(const char *path) {
    if (enter(nullptr, "_unlink", args(path)))
        return -1;
    if (!path || !file_exists(path))
        return -1;
    remove_file(path);
    return 0;
}

// Filled by position, so the order must follow the members of wmrt_process; two entries of the
// same type could be swapped without a compile error.
const wmrt_process runtime_table = {
    load_library,       get_proc_address, free_library,     co_initialize,   co_uninitialize,
    co_create_instance, co_task_mem_free, sys_alloc_string, sys_free_string, get_process_heap,
    heap_alloc,         heap_free,        get_temp_path,    unlink_file,
};

} // namespace

// The counterpart of co_task_mem_free: the block comes from malloc and is registered here, or its
// later free would be reported as unknown.
void *co_task_alloc(size_t size) {
    void *block = std::malloc(size ? size : 1);
    state &s = the_state();
    s.co_task_blocks[block] = size;
    s.freed_co_task_blocks.erase(block);
    return block;
}

} // namespace sim::detail

// C linkage gives the function a plain link name. The table is static, so the caller does not own
// or free it.
extern "C" const wmrt_process *wmrt_process_runtime(void) {
    return &sim::detail::runtime_table;
}

namespace sim {

using namespace detail;

// Affects later loads. A module already held still answers GetProcAddress.
void set_module_present(bool present) {
    the_state().module_present = present;
}

// Affects later lookups; a pointer obtained earlier goes on working.
void remove_entry_point(const std::string &name) {
    the_state().removed_entry_points.insert(name);
}

// Counts successful loads, not attempts.
int load_library_count() {
    return the_state().loads;
}

int free_library_count() {
    return the_state().frees;
}

int modules_held() {
    return the_state().held;
}

// Used when no result is injected and the reserved argument is null.
void set_co_initialize_result(HRESULT result) {
    the_state().co_initialize_result = result;
}

int co_initialize_count() {
    return the_state().co_initializes;
}

// Includes calls that had no matching CoInitialize.
int co_uninitialize_count() {
    return the_state().co_uninitializes;
}

void set_media_detector_registered(bool registered) {
    the_state().detector_registered = registered;
}

// Handed out exactly as given, so a path needs its own trailing separator if callers append file
// names to it.
void set_temp_path(const std::string &path) {
    the_state().temp_path = path;
}

} // namespace sim

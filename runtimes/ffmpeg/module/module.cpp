// The module "wmvcore.dll": always present, loaded by name (any case, as
// Windows compares module names), resolving its four entry points. Loads
// are counted so that each FreeLibrary matches one.
#include "module/process.h"

#include <atomic>
#include <cstring>
#include <strings.h>

namespace ffrt {
namespace {

char the_module;
std::atomic<int> loads{0};

HMODULE module_handle() {
    return reinterpret_cast<HMODULE>(&the_module);
}

template <typename F> FARPROC as_farproc(F function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(function));
}

} // namespace

HMODULE load_library(LPCSTR name) {
    if (!name || strcasecmp(name, "wmvcore.dll") != 0)
        return nullptr;
    loads++;
    return module_handle();
}

FARPROC get_proc_address(HMODULE module, LPCSTR name) {
    if (module != module_handle() || loads.load() <= 0 || !name)
        return nullptr;
    if (std::strcmp(name, "WMCreateSyncReader") == 0)
        return as_farproc(&create_sync_reader);
    if (std::strcmp(name, "WMCreateIndexer") == 0)
        return as_farproc(&create_indexer);
    if (std::strcmp(name, "WMCreateWriter") == 0)
        return as_farproc(&create_writer);
    if (std::strcmp(name, "WMCreateProfileManager") == 0)
        return as_farproc(&create_profile_manager);
    return nullptr;
}

BOOL free_library(HMODULE module) {
    if (module != module_handle())
        return FALSE;
    int held = loads.load();
    while (held > 0 && !loads.compare_exchange_weak(held, held - 1)) {
    }
    return held > 0 ? TRUE : FALSE;
}

} // namespace ffrt

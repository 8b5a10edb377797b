#include "lifecycle/attach.h"

#include "lifecycle/module_state.h"

namespace {

// FARPROC is a generic function pointer; the detour through void (*)(void)
// says that the cast to the entry point's real type is meant.
template <typename T> T resolve(HMODULE module, const char *name) {
    return reinterpret_cast<T>(reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)));
}

} // namespace

int32_t platform_bind() {
    platform_binding.module = LoadLibraryA("wmvcore.dll");
    if (!platform_binding.module)
        return 0;
    HMODULE module = platform_binding.module;
    platform_binding.create_sync_reader =
        resolve<WMCreateSyncReader_fn>(module, "WMCreateSyncReader");
    platform_binding.create_indexer = resolve<WMCreateIndexer_fn>(module, "WMCreateIndexer");
    platform_binding.create_writer = resolve<WMCreateWriter_fn>(module, "WMCreateWriter");
    platform_binding.create_profile_manager =
        resolve<WMCreateProfileManager_fn>(module, "WMCreateProfileManager");
    // The indexer is never called, but a runtime without it is not one we bind to.
    return platform_binding.create_sync_reader && platform_binding.create_indexer &&
           platform_binding.create_writer && platform_binding.create_profile_manager;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        library_attached = platform_bind();
        return library_attached ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
        // Only the module is given back: COM, open handles, the codec
        // tables and the entry point references stay as they are.
        if (platform_binding.module)
            FreeLibrary(platform_binding.module);
        platform_binding.module = nullptr;
        library_attached = 0;
        return TRUE;
    default:
        return TRUE;
    }
}

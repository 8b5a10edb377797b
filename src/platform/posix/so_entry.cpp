// A shared library cannot refuse to load here: it runs the attach when the
// loader maps it, and the detach that a failed attach needs, at once.
#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace {

__attribute__((constructor)) void on_load() {
    if (!DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr))
        DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
}

__attribute__((destructor)) void on_unload() {
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
}

} // namespace

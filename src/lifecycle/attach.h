#ifndef TESSRA_LIFECYCLE_ATTACH_H
#define TESSRA_LIFECYCLE_ATTACH_H

#include "platform/platform.h"

// The loader's notification routine: attach binds the runtime, detach
// frees its module.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

// Loads wmvcore.dll and resolves its four entry points; 1 only when all
// four are there. The module stays held on failure, for detach to free.
int32_t platform_bind();

#endif

// The Windows Media SDK as the library and its runtimes meet it: the Windows
// types, the COM-style interfaces of the Windows Media runtime, the media
// detector and COM, and their identifiers. On Windows the toolchain's SDK
// headers; elsewhere declarations of our own with the same layouts and
// signatures.
#ifndef TESSRA_WMSDK_WMSDK_H
#define TESSRA_WMSDK_WMSDK_H

#if defined(_WIN32)
#include "windows/sdk.h"
#define WTEXT(s) L##s
#else
#include "posix/guids.h"
#include "posix/win_types.h"
#include "posix/wm_interfaces.h"
#define WTEXT(s) u##s
#endif

#endif

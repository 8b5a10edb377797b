// The platform surface on Windows: the SDK headers (wmsdk/) and the C
// runtime's file functions.
#ifndef TESSRA_PLATFORM_WINDOWS_PLATFORM_WINDOWS_H
#define TESSRA_PLATFORM_WINDOWS_PLATFORM_WINDOWS_H

#include "wmsdk/wmsdk.h"

#include <io.h>

#endif

// The platform surface on systems without the Windows SDK: our own
// declarations of the SDK (wmsdk/), and the operating system functions,
// which go to a runtime resolved inside the process.
#ifndef TESSRA_PLATFORM_POSIX_PLATFORM_POSIX_H
#define TESSRA_PLATFORM_POSIX_PLATFORM_POSIX_H

#include "platform/posix/os.h"
#include "wmsdk/wmsdk.h"

#endif

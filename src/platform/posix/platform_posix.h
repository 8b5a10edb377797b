// The platform surface on systems without the Windows SDK: declarations of
// our own with the Windows types, layouts and signatures, and a runtime
// resolved inside the process.
#ifndef TESSRA_PLATFORM_POSIX_PLATFORM_POSIX_H
#define TESSRA_PLATFORM_POSIX_PLATFORM_POSIX_H

#include "guids.h"
#include "os.h"
#include "win_types.h"
#include "wm_interfaces.h"

#define WTEXT(s) u##s

#endif

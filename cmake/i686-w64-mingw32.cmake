# Cross-building the 32-bit Windows DLL with Debian's g++-mingw-w64-i686.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Doubles in SSE2 registers, so that every double operation is an IEEE
# double operation whatever precision the host leaves the x87 unit at
# (programs built with MinGW run it at 64 bits, which turns frame 3 at
# 24000/1001 fps into 1251249 instead of 1251250). Every processor that
# runs the Windows versions the DLL is for has SSE2. Hosts may call with
# the stack aligned to 4 bytes only: functions that need more realign it
# themselves (this toolchain's default with SSE, stated here so that it
# does not depend on it).
set(TESSRA_I686_FLAGS "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_C_FLAGS_INIT "${TESSRA_I686_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${TESSRA_I686_FLAGS}")
